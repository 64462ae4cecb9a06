#pragma once

// Chooses the library source for one command from the settings as they are
// when the command runs.

#include <memory>

#include "app/app_state.hpp"
#include "models/bootstrap.hpp"
#include "models/library_access.hpp"

namespace dusklane {

TextResult<std::unique_ptr<LibraryAccess>> choose_library_access(AppState& state);

// Whether the settings choose the library server as the library source.
inline bool uses_library_server(const AppSettings& settings) {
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

}  // namespace dusklane
