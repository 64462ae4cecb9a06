#pragma once

// The settings table: the user's settings (read leniently, one row per key),
// the library roots, the run stamps and the saved playback session.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "models/playback.hpp"
#include "models/settings.hpp"
#include "db/sqlite.hpp"
#include "platform/error.hpp"
#include "platform/secret/secret_store.hpp"

namespace dusklane::db {

// Assembles the settings from their rows, the password of the saved server
// and user from `secrets` (none without a server address) and the library
// roots. Every row that is missing or unreadable gives its
// key's default; only an unopenable database or unreadable roots fail.
Result<AppSettings> load_settings(const std::filesystem::path& db_path,
                                  secret::SecretStore& secrets = secret::session_secret_store());

// Only the saved theme (its default when the row is missing or unreadable),
// for drawing the window in it before the rest of the start-up is done.
Result<ThemeMode> load_theme(const std::filesystem::path& db_path);

// Writes every setting, the roots and the password (to `secrets`, under the
// saved server and user; not kept without a server address) all or nothing,
// then returns load_settings(). The run stamps are never written
// here. A blank root is refused before anything is written.
Result<AppSettings> save_settings(const std::filesystem::path& db_path, const AppSettings& settings,
                                  secret::SecretStore& secrets = secret::session_secret_store());

// The saved server and user alone, without asking the secret store.
Result<std::optional<BackendAccount>> load_backend_account(const std::filesystem::path& db_path);
std::optional<BackendAccount> configured_backend_account(Connection& connection);

// "#" and six lower-case hexadecimal digits, from a text with or without the
// "#" and with white space around it; none for anything else.
std::optional<std::string> normalize_hex_color(std::string_view color);

// Stamp the current UTC time under "last_maintenance_at",
// "last_bpm_analysis_at" or "last_loudness_analysis_at".
Status record_maintenance_run(const std::filesystem::path& db_path);
Status record_bpm_analysis_run(const std::filesystem::path& db_path);
Status record_loudness_analysis_run(const std::filesystem::path& db_path);

// The stored session; no row or text that does not read gives the empty
// session (not paused). Fails only when the database cannot be opened.
Result<PlaybackSession> load_playback_session(const std::filesystem::path& db_path);
// Stores the session (a position that is not a finite number as 0) and
// returns it as load_playback_session() reads it back.
Result<PlaybackSession> save_playback_session(const std::filesystem::path& db_path, const PlaybackSession& session);

}  // namespace dusklane::db
