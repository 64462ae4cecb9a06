#pragma once

#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "app/app_handle.hpp"
#include "app/app_state.hpp"
#include "platform/error.hpp"
#include "platform/secret/secret_store.hpp"

namespace dusklane {

struct SetupInput {
  // The per-user data folder the app data directory lives in; empty when the
  // platform could not tell.
  std::filesystem::path user_data_dir;
  std::string identifier;
  std::span<const std::string_view> legacy_identifiers;
  AppHandle app;
  secret::SecretStore* secrets = nullptr;  // the session's store when null
};

// The setup step: prepares the app data directory (created 0700), carries
// over an earlier release's database, opens the store, reads the settings
// and creates the player controller. Creates no window and starts no
// player. A failure is fatal; its outermost message names the step.
Result<std::shared_ptr<AppState>> initialize_app(const SetupInput& input);

// Creates `dir` (mode 0700) and any missing parents; an existing directory
// is fine.
Status create_private_directory(const std::filesystem::path& dir);

}  // namespace dusklane
