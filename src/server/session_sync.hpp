#pragma once

// Sharing the playback session with the library server. The page saves its
// session often; each save in server mode is handed to one background task
// through a slot that holds only the newest session, so a burst of saves
// costs at most one further upload. The server's answer (its view of the
// session) is stored locally unless a newer session is already waiting.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "models/playback.hpp"
#include "models/settings.hpp"
#include "platform/error.hpp"
#include "platform/poison_mutex.hpp"
#include "platform/secret/secret_store.hpp"

namespace dusklane::server {

// The newest session saved in server mode that the task has not taken yet.
// A writer puts its session into `pending` (replacing an older one) and
// starts a task only when none is in flight; the task takes sessions until
// it finds the slot empty, then clears `in_flight`. The lock is held only
// for these field updates.
struct PlaybackSessionSyncSlot {
  std::optional<PlaybackSession> pending;
  bool in_flight = false;
  // The server and user whose own shared session this run has read since
  // the library source last came to the server. Nothing is uploaded before
  // that: the upload would replace another device's queue with one the
  // user never saw here.
  std::optional<BackendAccount> read_from;
};

using SharedPlaybackSessionSyncSlot = std::shared_ptr<PoisonMutex<PlaybackSessionSyncSlot>>;

// Starts the task that drains the slot, handing it a share of the slot.
using SessionSyncLauncher = std::function<void(SharedPlaybackSessionSyncSlot)>;

// Puts `session` into the slot and starts the task through `launch` when
// none is in flight. Without a launcher the session only waits in the slot.
void schedule_backend_playback_session_sync(const SharedPlaybackSessionSyncSlot& slot, const PlaybackSession& session,
                                            const SessionSyncLauncher& launch);

// The shared session of the server in `settings` was read (a library load
// or a session refresh answered): from now on sessions saved for that
// server and user are uploaded.
void note_shared_session_read(const SharedPlaybackSessionSyncSlot& slot, const AppSettings& settings);

// The library source left the server: its session is read again before
// anything is uploaded to it.
void forget_shared_session_read(const SharedPlaybackSessionSyncSlot& slot);

// Whether a saved session is waiting for, or on, its way to the server.
bool session_change_waiting(const SharedPlaybackSessionSyncSlot& slot);

// The task's body: uploads sessions from the slot until it is empty (a
// session for a server whose own session was not read is dropped). A
// failed pass is reported on stderr (connectivity failures silently) and
// the task goes on; nothing a pass does can leave `in_flight` set.
// The settings (with the password from `secrets`) are loaded afresh for
// every session.
void drain_backend_playback_session_sync(const std::filesystem::path& db_path,
                                         const SharedPlaybackSessionSyncSlot& slot,
                                         secret::SecretStore& secrets = secret::session_secret_store());

// Runs each drain on a detached thread of its own.
SessionSyncLauncher detached_session_sync(std::filesystem::path db_path);

// PUT /api/tessan/playback-session, then the session to keep locally: the
// server's view of it, or the sent session normalised when the answer is
// blank or holds no readable session.
Result<PlaybackSession> save_backend_playback_session(const AppSettings& settings, const PlaybackSession& session);

// GET /api/tessan/playback-session?id=shared; none when the server holds no
// shared session (404).
Result<std::optional<PlaybackSessionSnapshot>> load_backend_playback_session(const AppSettings& settings);

}  // namespace dusklane::server
