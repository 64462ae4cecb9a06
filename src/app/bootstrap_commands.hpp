#pragma once

#include <filesystem>

#include "app/command_args.hpp"
#include "models/bootstrap.hpp"

namespace dusklane {

// The live initial state for the current library mode.
CommandResult<AppBootstrapState> load_bootstrap_state_for_current_mode(const std::filesystem::path& db_path);
// The same, without the notice and the offline flag.
CommandResult<BootstrapPayload> load_bootstrap_for_current_mode(const std::filesystem::path& db_path);
// The first state at start: in server mode a matching cached server library
// is answered without contacting the server, and a failed live load still
// answers, with an empty library and a notice.
CommandResult<AppBootstrapState> load_cached_bootstrap_state_for_current_mode(
    const std::filesystem::path& db_path);

// The state answered when the server library cannot be loaded at start.
AppBootstrapState degraded_bootstrap_state(const AppSettings& settings, const std::string& failure);

}  // namespace dusklane
