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

TextResult<AppBootstrapState> load_bootstrap_state(LibraryAccess& library) { return library.load_library_state(); }

TextResult<BootstrapPayload> load_bootstrap(LibraryAccess& library) { return library.load_library(); }

TextResult<AppBootstrapState> load_cached_bootstrap_state(LibraryAccess& library) {
  auto live = load_bootstrap_state(library);
  if (live || !uses_backend(library.settings())) return live;
  return degraded_bootstrap_state(library.settings(), live.error());
}

}  // namespace dusklane
