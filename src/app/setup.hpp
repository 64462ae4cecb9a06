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

// Where the store lives, and the secret store its set-up may move a password to.
struct StoreInput {
  // The per-user data folder the app data directory lives in; empty when the
  // platform could not tell.
  std::filesystem::path user_data_dir;
  std::string identifier;
  std::span<const std::string_view> legacy_identifiers;
  secret::SecretStore* secrets = nullptr;  // the session's store when null
};

// The library file in the app data directory; empty when the data folder is
// unknown.
std::filesystem::path library_file(const StoreInput& input);

// The store's part of the setup step, which needs no window: prepares the
// app data directory (created 0700), carries over an earlier release's
// database and opens the store, creating or upgrading its tables. Answers
// the library file. A failure's outermost message names the step.
Result<std::filesystem::path> prepare_store(const StoreInput& input);

struct SetupInput {
  StoreInput store;
  AppHandle app;
  // The page's first library state when it was begun over the prepared
  // store ahead of the rest of the setup; a new one when null.
  std::shared_ptr<BootstrapPrefetch> bootstrap_prefetch;
};

// The rest of the setup step, over the store prepare_store() answered: reads
// the settings and creates the player controller. Creates no window and
// starts no player. A failure is fatal; its outermost message names the step.
Result<std::shared_ptr<AppState>> initialize_app(const SetupInput& input, const std::filesystem::path& db_path);

// Creates `dir` (mode 0700) and any missing parents; an existing directory
// is fine.
Status create_private_directory(const std::filesystem::path& dir);

}  // namespace dusklane
