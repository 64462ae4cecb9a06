/*
 * Moves the desktop's state to the library server in one pass: probe the server, map the roots,
 * build the payload, upload it and parse the summary. The command at the end loads the settings
 * and makes the two clients, and migrate_desktop_state_to_backend runs the steps. Each step needs
 * the results of earlier ones, and the first failure ends the run, so the state is sent only after
 * everything before it has succeeded.
 */
#include "server/migration.hpp"

#include "db/library_roots.hpp"
#include "db/settings.hpp"
#include "net/http/backend_clients.hpp"
#include "net/http/backend_requests.hpp"
#include "server/credentials.hpp"
#include "server/migration_payload.hpp"
#include "server/migration_roots.hpp"
#include "server/routes.hpp"
#include "server/status_probe.hpp"
#include "server/status_records.hpp"

namespace dusklane::server {
namespace {

// `origin` is the address the probe reported, so the state goes to the server whose roots were
// used for the mappings.
Result<TessanBackendImportSummary> upload(const DesktopStateImportPayload& payload, const std::string& origin,
                                          const AppSettings& settings, const net::http::Client& client) {
  const net::http::Credentials credentials = backend_credentials(settings);
  const net::http::BackendTarget target{client, credentials, origin};
  net::http::Response response = TRY(
      with_context(net::http::send_backend_request(target, net::http::Method::post, routes::desktop_state_import,
                                                   json::to_json(payload)),
                   "Unable to send desktop state to " + origin));
  // The status is checked before the body is read, so a refusal is reported as such and not as an
  // unreadable summary.
  net::http::Response success = TRY(
      net::http::ensure_backend_success(std::move(response), routes::desktop_state_import));
  const std::string body = TRY(with_context(std::move(success).read_body(), kUnreadableImportSummary));
  return parse_import_summary(body);
}

}  // namespace

net::http::ClientOptions migration_client_options(const MigrationTimeouts& timeouts) {
  net::http::ClientOptions options = net::http::client_options(net::http::ClientKind::standard);
  // A bound on the whole exchange would cut off a long upload whatever the other two allow. With
  // the default five minutes each, sending and waiting for the answer may together take about ten.
  options.total_timeout.reset();
  options.send_timeout = timeouts.upload;
  options.answer_timeout = timeouts.import;
  return options;
}

Result<TessanBackendImportSummary> parse_import_summary(std::string_view body) {
  auto raw = TRY(with_context(json::from_json_text<RawTessanBackendImportSummary>(body), kUnreadableImportSummary));
  return TessanBackendImportSummary(std::move(raw));
}

Result<TessanBackendMigrationReport> migrate_desktop_state_to_backend(const std::filesystem::path& db_path,
                                                                      const AppSettings& settings,
                                                                      const std::optional<std::string>& backend_url,
                                                                      const net::http::Client& status_client,
                                                                      const net::http::Client& upload_client) {
  TessanBackendStatus status = TRY(fetch_backend_status(backend_url, settings, status_client));
  // Stops before the local store is read.
  if (!status.enabled) return fail(kBackendNotEnabled);
  const std::vector<std::string> local_roots = TRY(db::list_library_roots(db_path));
  std::vector<RootPathMapping> mappings = map_library_roots(local_roots, status.configured_roots);
  // A root without a counterpart does not stop the run. With two local roots and one match, the
  // state is still sent with one mapping, and the other root is listed in the report.
  std::vector<std::string> unmapped = unmapped_library_roots(local_roots, mappings);
  // `mappings` is copied into the payload, not moved, because the report below still needs it.
  const DesktopStateImportPayload payload = TRY(build_import_payload(db_path, mappings));
  TessanBackendImportSummary summary = TRY(upload(payload, status.url, settings, upload_client));
  return TessanBackendMigrationReport{std::move(status), std::move(mappings), std::move(unmapped), std::move(summary)};
}

TextResult<TessanBackendMigrationReport> migrate_desktop_state_to_tessan_backend(
    const std::filesystem::path& db_path, secret::SecretStore& secrets, const std::optional<std::string>& backend_url) {
  // TRY returns from the function around it, so the steps sit in a lambda returning Result, which
  // as_text converts to the command's own result type.
  return as_text([&]() -> Result<TessanBackendMigrationReport> {
    const AppSettings settings = TRY(db::load_settings(db_path, secrets));
    const net::http::Client status_client = TRY(net::http::make_client(net::http::ClientKind::status_probe));
    auto upload_client = net::http::Client::create(migration_client_options(MigrationTimeouts{}));
    if (!upload_client) {
      // The cause is copied out before the error is moved from in the next statement.
      const std::string cause = upload_client.error().outermost();
      return fail(std::move(upload_client.error()).context("Unable to create Tessan backend HTTP client: " + cause));
    }
    return migrate_desktop_state_to_backend(db_path, settings, backend_url, status_client, *upload_client);
  }());
}

}  // namespace dusklane::server
