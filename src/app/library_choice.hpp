#pragma once

// Chooses the library source for one command from the settings as they are
// when the command runs.

#include <filesystem>
#include <memory>

#include "app/app_state.hpp"
#include "models/bootstrap.hpp"
#include "models/library_access.hpp"
#include "models/library_catalog.hpp"
#include "platform/secret/secret_store.hpp"

namespace dusklane {

TextResult<std::unique_ptr<LibraryAccess>> choose_library_access(AppState& state);

// When the information commands read the server password: at once, or only
// when a cover must be asked of the server.
enum class PasswordRead { now, when_needed };

// Chooses the library source's catalogue for an information command: the
// server's in server mode, else none. Pictures and descriptions are asked for
// by the dozen while the page scrolls and each trip to the secret service
// costs, so the settings are read without the password, and with it only in
// server mode as `password` says.
CatalogChoice catalog_choice(std::filesystem::path db_path, secret::SecretStore& secrets, PasswordRead password);

// Whether the settings choose the library server as the library source.
inline bool uses_backend(const AppSettings& settings) {
  return settings.library_source == LibrarySource::tessan_backend;
}

// The page's first state: the one begun by begin_first_bootstrap_state() when
// the store has not changed since; otherwise, in server mode, the cached copy
// of this server's library when there is one (the window fills before the
// server answers), else the first state of the chosen source.
TextResult<AppBootstrapState> load_first_bootstrap_state(AppState& state);

// Begins the page's first state ahead of its request, for a library of local
// folders (a server library is asked for only when the page asks).
void begin_first_bootstrap_state(std::shared_ptr<AppState> state);
// The same for the store at `db_path`, before the program's state is set up.
void begin_first_bootstrap_state(BootstrapPrefetch& prefetch, const std::filesystem::path& db_path);

}  // namespace dusklane
