#pragma once

// Pieces every library command shares: the settings read at each call, the
// mode test and the turning of store errors into page texts.

#include <filesystem>
#include <string>

#include "library/commands.hpp"
#include "models/settings.hpp"
#include "platform/error.hpp"

namespace dusklane::library {

// The answer of an edit whose backend-mode branch is not part of this build.
inline constexpr std::string_view kBackendEditUnavailable =
    "This edit is not available in backend mode yet";

CommandResult<AppSettings> load_settings_for_current_mode(const std::filesystem::path& db_path);

inline bool is_server_mode(const AppSettings& settings) {
  return settings.library_source == LibrarySource::tessan_backend;
}

CommandResult<BootstrapPayload> load_local_bootstrap(const std::filesystem::path& db_path);

// A store result as a command result: errors become their outermost text.
template <class T>
CommandResult<T> answer(Result<T> result) {
  if (!result) return std::unexpected(error_text(result.error()));
  if constexpr (std::is_void_v<T>) {
    return {};
  } else {
    return std::move(*result);
  }
}

// Runs a local store edit, then answers the fresh bootstrap.
template <class Edit>
CommandResult<BootstrapPayload> edit_then_bootstrap(const std::filesystem::path& db_path, Edit&& edit) {
  auto settings = load_settings_for_current_mode(db_path);
  if (!settings) return std::unexpected(std::move(settings.error()));
  if (is_server_mode(*settings)) return std::unexpected(std::string(kBackendEditUnavailable));
  auto edited = edit();
  if (!edited) return std::unexpected(error_text(edited.error()));
  return load_local_bootstrap(db_path);
}

}  // namespace dusklane::library
