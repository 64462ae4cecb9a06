#include "app/bootstrap_commands.hpp"

#include "db/library.hpp"
#include "db/settings.hpp"

namespace dusklane {
namespace fs = std::filesystem;
namespace {

CommandResult<AppBootstrapState> load_local_bootstrap_state(const fs::path& db_path) {
  auto payload = db::load_bootstrap(db_path);
  if (!payload) return std::unexpected(error_text(payload.error()));
  return AppBootstrapState{std::move(*payload), std::nullopt, false};
}

// Server mode needs the library server client, which this build does not
// carry yet; its loads fail as a backend that cannot be initialised.
CommandResult<AppBootstrapState> load_backend_bootstrap_state(const fs::path&, const AppSettings&) {
  return std::unexpected(
      "Dusklane Audio Library couldn't initialize backend mode. Reconnect the backend or review the "
      "backend settings, then try again. Details: the library server client is not available in this build");
}

}  // namespace

AppBootstrapState degraded_bootstrap_state(const AppSettings& settings, const std::string& failure) {
  AppBootstrapState state;
  state.bootstrap.settings = settings;  // everything else stays empty or default
  state.startup_notice =
      "Backend connection needs attention. Open Settings to correct the address, credentials, or proxy "
      "configuration. Details: " + failure;
  return state;
}

CommandResult<AppBootstrapState> load_bootstrap_state_for_current_mode(const fs::path& db_path) {
  auto settings = db::load_settings(db_path);
  if (!settings) return std::unexpected(error_text(settings.error()));
  if (settings->library_source == LibrarySource::local_folders) return load_local_bootstrap_state(db_path);
  return load_backend_bootstrap_state(db_path, *settings);
}

CommandResult<BootstrapPayload> load_bootstrap_for_current_mode(const fs::path& db_path) {
  auto state = load_bootstrap_state_for_current_mode(db_path);
  if (!state) return std::unexpected(std::move(state.error()));
  return std::move(state->bootstrap);
}

CommandResult<AppBootstrapState> load_cached_bootstrap_state_for_current_mode(const fs::path& db_path) {
  auto settings = db::load_settings(db_path);
  if (!settings) return std::unexpected(error_text(settings.error()));
  if (settings->library_source == LibrarySource::local_folders) return load_local_bootstrap_state(db_path);
  auto live = load_bootstrap_state_for_current_mode(db_path);
  if (live) return live;
  return degraded_bootstrap_state(*settings, live.error());
}

}  // namespace dusklane
