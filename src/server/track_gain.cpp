/*
 * Asks the library server for one track's gain in a single authorised request, with route, origin
 * and credentials worked out beforehand from the reference and the settings.
 */
#include "server/track_gain.hpp"

#include "net/http/backend_clients.hpp"
#include "net/http/backend_requests.hpp"
#include "server/backend_url.hpp"
#include "server/credentials.hpp"
#include "server/library_records.hpp"
#include "server/routes.hpp"

namespace dusklane::server {

Result<std::optional<float>> get_backend_track_gain(const AppSettings& settings, std::string_view reference) {
  // The inner TRY takes the id out of the reference, the outer builds the route; either failure
  // returns before a client exists.
  const std::string route = TRY(track_gain_route(TRY(backend_track_id(reference))));
  const std::string origin = TRY(configured_backend_origin(settings));
  const net::http::Client client = TRY(net::http::make_client(net::http::ClientKind::standard));
  const net::http::Credentials credentials = backend_credentials(settings);
  const net::http::BackendTarget target{client, credentials, origin};
  const auto gain = TRY(net::http::get_json_optional<RawTrackGain>(target, route));
  if (!gain) return std::optional<float>();
  return std::optional<float>(gain->gain_db);
}

}  // namespace dusklane::server
