/*
 * Asks the library server for its status and reshapes the answer into the record the page
 * receives. Both fetch_backend_status overloads resolve the origin first, so an unusable address
 * fails before a request is made; they differ only in who supplies the client. They meet in probe,
 * which sends the request and passes the parsed answer to status_from_response.
 */
#include "server/status_probe.hpp"

#include "net/http/backend_clients.hpp"
#include "net/http/backend_requests.hpp"
#include "server/backend_url.hpp"
#include "server/credentials.hpp"
#include "server/routes.hpp"

namespace dusklane::server {
namespace {

Result<TessanBackendStatus> probe(const net::http::Client& client, const std::string& origin,
                                  const AppSettings& settings) {
  const net::http::Credentials credentials = backend_credentials(settings);
  const net::http::BackendTarget target{client, credentials, origin};
  auto response = TRY(net::http::get_json<RawTessanStatusResponse>(target, routes::status));
  return status_from_response(origin, std::move(response));
}

}  // namespace

TessanBackendStatus status_from_response(std::string origin, RawTessanStatusResponse response) {
  TessanBackendStatus status;
  status.url = std::move(origin);
  // Can be set without a test: probe gets here only with a parsed answer, as a failed request or
  // decode has already returned through TRY.
  status.reachable = true;
  status.enabled = response.enabled;
  status.mode = std::move(response.mode);
  status.scanning = response.scanning;
  status.roots_configured = response.roots_configured;
  status.configured_roots.reserve(response.roots.size());
  // Keeps the server's order; the paths are moved out, which is fine because `response` is this
  // function's own copy.
  for (RawTessanRoot& root : response.roots) status.configured_roots.push_back(std::move(root.path));
  status.track_count = response.track_count;
  status.album_count = response.album_count;
  status.artist_count = response.artist_count;
  // An answer without a last scan and one whose scan has no status give the same result here.
  if (response.last_scan) status.last_scan_status = std::move(response.last_scan->status);
  status.library_change = std::move(response.library_change);
  return status;
}

Result<TessanBackendStatus> fetch_backend_status(const std::optional<std::string>& override_address,
                                                 const AppSettings& settings) {
  const std::string origin = TRY(backend_url_from_settings(settings, override_address));
  const net::http::Client client = TRY(net::http::make_client(net::http::ClientKind::status_probe));
  return probe(client, origin, settings);
}

Result<TessanBackendStatus> fetch_backend_status(const std::optional<std::string>& override_address,
                                                 const AppSettings& settings, const net::http::Client& client) {
  const std::string origin = TRY(backend_url_from_settings(settings, override_address));
  return probe(client, origin, settings);
}

}  // namespace dusklane::server
