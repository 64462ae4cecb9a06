#pragma once

#include "models/bootstrap.hpp"
#include "models/library_access.hpp"

namespace dusklane {

// The live initial state from the library source of the settings.
TextResult<AppBootstrapState> load_bootstrap_state(LibraryAccess& library);
// The same, without the notice and the offline flag.
TextResult<BootstrapPayload> load_bootstrap(LibraryAccess& library);
// The first state at start: a failed live load of the server library still
// answers, with an empty library and a notice.
TextResult<AppBootstrapState> load_cached_bootstrap_state(LibraryAccess& library);

// The state answered when the server library cannot be loaded at start.
AppBootstrapState degraded_bootstrap_state(const AppSettings& settings, const std::string& failure);

}  // namespace dusklane
