#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <utility>

#include "models/playback.hpp"
#include "mpv/controller.hpp"
#include "platform/poison_mutex.hpp"

namespace dusklane {

// The newest playback session saved in server mode that the background sync
// has not taken yet. A writer puts its session into `pending` (replacing an
// older one) and starts a sync task only when none is in flight; the task
// takes sessions until it finds the slot empty, then clears `in_flight`.
// The lock is held only for these field updates.
struct PlaybackSessionSyncSlot {
  std::optional<PlaybackSession> pending;
  bool in_flight = false;
};

using SharedPlaybackSessionSyncSlot = std::shared_ptr<PoisonMutex<PlaybackSessionSyncSlot>>;

// The one shared application state, created by the setup step and handed to
// commands by reference for the rest of the run.
struct AppState {
  AppState(std::filesystem::path db_path_in, SharedPlaybackSessionSyncSlot sync_slot,
           mpv::MpvController controller)
      : db_path(std::move(db_path_in)),
        playback_session_sync(std::move(sync_slot)),
        mpv(std::move(controller)) {}

  const std::filesystem::path db_path;  // "library.sqlite" in the app data directory
  const SharedPlaybackSessionSyncSlot playback_session_sync;
  PoisonMutex<mpv::MpvController> mpv;  // the player lock
};

}  // namespace dusklane
