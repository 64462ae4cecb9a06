#pragma once

#include <filesystem>

#include "app/app_state.hpp"
#include "app/command_args.hpp"
#include "models/settings.hpp"

namespace dusklane {

// The stored settings, read afresh (they are never cached); a store error
// becomes its text.
TextResult<AppSettings> load_settings_for_current_mode(const std::filesystem::path& db_path);

// Whether saving `next` over `previous` must drop the player's server
// authorization: it stays only while both are in server mode with the same
// address, user name and password (compared exactly) and the new user name
// and password are not blank.
bool player_authorization_must_be_dropped(const AppSettings& previous, const AppSettings& next);

// Stores the settings, then brings the player in line with them. Answers the
// settings as given.
TextResult<AppSettings> save_settings(const AppSettings& settings, AppState& state);

}  // namespace dusklane
