#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <utility>

#include "app/bootstrap_prefetch.hpp"
#include "models/playback.hpp"
#include "mpv/controller.hpp"
#include "platform/poison_mutex.hpp"
#include "server/library_load.hpp"
#include "server/session_sync.hpp"

namespace dusklane {

using server::PlaybackSessionSyncSlot;
using server::SharedPlaybackSessionSyncSlot;

// The one shared application state, created by the setup step and handed to
// commands by reference for the rest of the run.
struct AppState {
  AppState(std::filesystem::path db_path_in, SharedPlaybackSessionSyncSlot sync_slot, mpv::MpvController controller,
           server::SessionSyncLauncher launch_sync = {},
           std::shared_ptr<BootstrapPrefetch> prefetch = std::make_shared<BootstrapPrefetch>())
      : db_path(std::move(db_path_in)),
        playback_session_sync(std::move(sync_slot)),
        launch_session_sync(std::move(launch_sync)),
        mpv(std::move(controller)),
        bootstrap_prefetch(std::move(prefetch)) {}

  const std::filesystem::path db_path;  // "library.sqlite" in the app data directory
  // Sessions saved in server mode wait here for the background upload, which
  // `launch_session_sync` starts (without it they only wait).
  const SharedPlaybackSessionSyncSlot playback_session_sync;
  const server::SessionSyncLauncher launch_session_sync;
  // Server library loads of this run, so the later request wins.
  const std::shared_ptr<server::LibraryLoadOrder> library_loads = std::make_shared<server::LibraryLoadOrder>();
  // The records of the newest of them, which the next one takes where unchanged.
  const std::shared_ptr<server::TrackReuse> library_reuse = std::make_shared<server::TrackReuse>();
  PoisonMutex<mpv::MpvController> mpv;  // the player lock
  // The page's first library state, begun as soon as the store is ready and
  // again when the page starts loading.
  const std::shared_ptr<BootstrapPrefetch> bootstrap_prefetch;
};

}  // namespace dusklane
