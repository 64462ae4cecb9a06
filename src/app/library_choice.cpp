/*
 * Reads the saved settings and builds the library source they name, for one command or for the
 * page's first state. That first state can be begun early through the prefetch;
 * load_first_bootstrap_state() takes it from there, or else chooses a source afresh. Both early
 * starts pass through load_local_bootstrap_state(), which turns server mode down.
 */
#include "app/library_choice.hpp"

#include "app/bootstrap_commands.hpp"
#include "db/settings.hpp"
#include "library/local_access.hpp"
#include "platform/secret/no_password_store.hpp"
#include "server/backend_access.hpp"
#include "server/backend_catalog.hpp"
#include "server/library_load.hpp"
#include "server/session_sync.hpp"

namespace dusklane {

TextResult<std::unique_ptr<LibraryAccess>> choose_library_access(AppState& state) {
  AppSettings settings = TRY(as_text(db::load_settings(state.db_path)));
  const SharedPlaybackSessionSyncSlot& sync = state.playback_session_sync;
  if (settings.library_source == LibrarySource::local_folders) {
    // These two objects outlast the command, so what server-mode loads left in them is dropped
    // here.
    server::forget_shared_session_read(sync);
    state.library_reuse->forget();
    return std::make_unique<library::LocalLibraryAccess>(state.db_path, std::move(settings));
  }
  return std::make_unique<server::BackendLibraryAccess>(
      state.db_path, std::move(settings),
      [sync, launch = state.launch_session_sync](const PlaybackSession& session) {
        // The callbacks hold copies of the slot and the launch value, not a reference to `state`.
        server::schedule_backend_playback_session_sync(sync, session, launch);
      },
      server::LoadCoordination{state.library_loads, [sync] { return server::session_change_waiting(sync); },
                               [sync](const AppSettings& read) { server::note_shared_session_read(sync, read); },
                               state.library_reuse});
}

CatalogChoice catalog_choice(std::filesystem::path db_path, secret::SecretStore& secrets, PasswordRead password) {
  // Settings are read at each call, not when the choice is made. `secrets` is held by reference
  // and must outlive the returned function.
  return [db_path = std::move(db_path), &secrets, password]() -> TextResult<std::unique_ptr<LibraryCatalog>> {
    secret::NoPasswordStore no_password;
    AppSettings settings = TRY(as_text(db::load_settings(db_path, no_password)));
    // A null catalogue is a success meaning there is none; a failed settings read returns an error
    // instead.
    if (!uses_backend(settings)) return nullptr;
    if (password == PasswordRead::now) settings = TRY(as_text(db::load_settings(db_path, secrets)));
    return std::make_unique<server::BackendCatalog>(db_path, std::move(settings), secrets);
  };
}

TextResult<AppBootstrapState> load_first_bootstrap_state(AppState& state) {
  if (auto prefetched = state.bootstrap_prefetch->take()) return std::move(*prefetched);
  auto library = TRY(choose_library_access(state));
  if (uses_backend(library->settings())) {
    if (auto cached = server::load_cached_backend_bootstrap_state(state.db_path, library->settings())) return *cached;
  }
  return load_cached_bootstrap_state(*library);
}

namespace {

TextResult<AppBootstrapState> load_local_bootstrap_state(LibraryAccess& library) {
  // Returning an error here ends an early start before the library is asked for anything.
  if (uses_backend(library.settings())) return std::unexpected("the library server's state is loaded when asked for");
  return load_cached_bootstrap_state(library);
}

}  // namespace

void begin_first_bootstrap_state(std::shared_ptr<AppState> state) {
  const auto& db_path = state->db_path;
  // The job shares ownership of `state`, which keeps it alive until the job is gone.
  state->bootstrap_prefetch->begin(db_path, [state]() -> TextResult<AppBootstrapState> {
    auto library = TRY(choose_library_access(*state));
    return load_local_bootstrap_state(*library);
  });
}

void begin_first_bootstrap_state(BootstrapPrefetch& prefetch, const std::filesystem::path& db_path) {
  prefetch.begin(db_path, [db_path]() -> TextResult<AppBootstrapState> {
    // Nothing of this run's state is there yet to forget or reuse.
    library::LocalLibraryAccess library(db_path, TRY(as_text(db::load_settings(db_path))));
    // The access is a local one even in server mode; the check on its settings then refuses it.
    return load_local_bootstrap_state(library);
  });
}

}  // namespace dusklane
