#include "app/library_choice.hpp"

#include "db/settings.hpp"
#include "library/local_access.hpp"
#include "server/server_access.hpp"

namespace dusklane {
namespace {

// Hands a session saved in server mode to the background sync; the newest
// one waits in the slot.
void queue_session_for_server(const SharedPlaybackSessionSyncSlot& sync, const PlaybackSession& session) {
  auto slot = sync->lock();
  if (!slot) return;  // a poisoned slot is left alone
  (*slot)->pending = session;
}

}  // namespace

TextResult<std::unique_ptr<LibraryAccess>> choose_library_access(AppState& state) {
  AppSettings settings = TRY(as_text(db::load_settings(state.db_path)));
  if (settings.library_source == LibrarySource::local_folders) {
    return std::make_unique<library::LocalLibraryAccess>(state.db_path, std::move(settings));
  }
  return std::make_unique<server::ServerLibraryAccess>(
      state.db_path, std::move(settings),
      [sync = state.playback_session_sync](const PlaybackSession& session) { queue_session_for_server(sync, session); });
}

}  // namespace dusklane
