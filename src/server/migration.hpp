#pragma once

// Moving the desktop's own state to the library server: the status probe,
// the root mappings, the upload and the server's account of its import. It
// runs on request and may run again: each run sends the whole state, every
// row keyed so that the server replaces what an earlier run left (playlists
// by their "desktop-playlist-<id>", track rows by path, caches by name or
// key, the one session). A run that failed part-way, even after the server
// had imported, is simply run again.
//
// The upload of a large library is big (about 32 MB of JSON for 50,000
// tracks with loudness rows, 10,000 overrides and 100 playlists) and the
// server's import of it takes a while, so the exchange has its own time-outs
// instead of the standard client's 30 s.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "models/backend.hpp"
#include "models/settings.hpp"
#include "net/http/client.hpp"
#include "platform/error.hpp"
#include "platform/secret/secret_store.hpp"

namespace dusklane::server {

inline constexpr const char* kBackendNotEnabled = "The configured Tessan backend is not enabled for local library mode";
inline constexpr const char* kUnreadableImportSummary = "Tessan backend returned an unreadable import summary";

struct MigrationTimeouts {
  // Sending the whole body: 32 MB at 0.9 Mbit/s, a slow home uplink.
  std::chrono::milliseconds upload{std::chrono::minutes(5)};
  // The server's import of 50,000 tracks' rows and its answer.
  std::chrono::milliseconds import{std::chrono::minutes(5)};
};

// The client of the upload: the standard server client's user agent,
// connect bound and redirect policy; sending the state and the server's
// import each have their own bound.
net::http::ClientOptions migration_client_options(const MigrationTimeouts& timeouts);

// The server's answer (camelCase keys, `sourceDatabasePath` may be left
// out, unknown keys ignored), as the report carries it.
Result<TessanBackendImportSummary> parse_import_summary(std::string_view body);

// Probe, map, build and upload. `status_client` asks for the status,
// `upload_client` sends the state.
Result<TessanBackendMigrationReport> migrate_desktop_state_to_backend(const std::filesystem::path& db_path,
                                                                      const AppSettings& settings,
                                                                      const std::optional<std::string>& backend_url,
                                                                      const net::http::Client& status_client,
                                                                      const net::http::Client& upload_client);

// The command: the saved settings, the address the page gives (or, when
// blank, the saved one in server mode), the production clients.
TextResult<TessanBackendMigrationReport> migrate_desktop_state_to_tessan_backend(
    const std::filesystem::path& db_path, secret::SecretStore& secrets, const std::optional<std::string>& backend_url);

}  // namespace dusklane::server
