/*
 * Loads the page's first library state and turns errors into text. When a load at start fails for
 * a server library, the failure becomes a usable state carrying the saved settings and a notice.
 */
#include "app/bootstrap_commands.hpp"

#include "app/library_choice.hpp"

namespace dusklane {

AppBootstrapState degraded_bootstrap_state(const AppSettings& settings, const std::string& failure) {
  AppBootstrapState state;
  state.bootstrap.settings = settings;  // everything else stays empty or default
  state.startup_notice =
      "Backend connection needs attention. Open Settings to correct the address, credentials, or proxy "
      "configuration. Details: " +
      failure;
  return state;
}

TextResult<AppBootstrapState> load_bootstrap_state(LibraryAccess& library) {
  return as_text(library.load_library_state());
}

TextResult<BootstrapPayload> load_bootstrap(LibraryAccess& library) { return as_text(library.load_library()); }

TextResult<AppBootstrapState> load_cached_bootstrap_state(LibraryAccess& library) {
  auto live = library.load_library_state();
  // A local library's failure goes back as an error, since the notice speaks of an address and
  // credentials; the settings are asked only after a failure.
  if (live || !uses_backend(library.settings())) return as_text(std::move(live));
  return degraded_bootstrap_state(library.settings(), error_text(live.error()));
}

}  // namespace dusklane
