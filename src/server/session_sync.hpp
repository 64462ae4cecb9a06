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
};

using SharedPlaybackSessionSyncSlot = std::shared_ptr<PoisonMutex<PlaybackSessionSyncSlot>>;

// Starts the task that drains the slot, handing it a share of the slot.
using SessionSyncLauncher = std::function<void(SharedPlaybackSessionSyncSlot)>;

// Puts `session` into the slot and starts the task through `launch` when
// none is in flight. Without a launcher the session only waits in the slot.
void schedule_backend_playback_session_sync(const SharedPlaybackSessionSyncSlot& slot,
                                            const PlaybackSession& session, const SessionSyncLauncher& launch);

// Whether a saved session is waiting for, or on, its way to the server.
bool session_change_waiting(const SharedPlaybackSessionSyncSlot& slot);

// The task's body: uploads sessions from the slot until it is empty. A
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
