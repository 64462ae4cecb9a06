/*
 * Finds out why a server track did not play by requesting its stream once more and turning the
 * status into a message. Both overloads first ask worth_probing, so a track that cannot come from
 * the server costs neither a client nor a request. The result has three outcomes: an error when
 * the question could not be answered, an empty optional when there is nothing to explain, and
 * otherwise a text.
 */
#include "server/stream_diagnosis.hpp"

#include "net/http/backend_clients.hpp"
#include "net/http/backend_requests.hpp"
#include "server/credentials.hpp"
#include "server/routes.hpp"
#include "server/stream_sources.hpp"

namespace dusklane::server {
namespace {

// Given as the route name for error texts in place of the real path with its track id.
constexpr const char* kStreamRouteLabel = "/api/stream/:id";

bool worth_probing(const AppSettings& settings, const std::string& track) {
  return settings.library_source == LibrarySource::tessan_backend && track.starts_with(kBackendTrackPrefix);
}

Result<std::optional<std::string>> probe(const AppSettings& settings, const std::string& track,
                                         const net::http::Client& client) {
  net::http::Request request;
  // Asks for the quality set for playback, so that the answer concerns the same stream the player
  // would request.
  request.url = TRY(backend_track_stream_url(settings, track, settings.playback_quality));
  // Both ends of a byte range are inclusive, so 0-0 is exactly one byte. A server that honours it
  // answers 206, one that ignores it 200; the 2xx test below takes both.
  request.headers.push_back({"Range", "bytes=0-0"});
  request.headers.push_back(TRY(net::http::backend_authorization(backend_credentials(settings))));
  auto response = TRY(with_context(client.send(request), "Unable to diagnose the failed Tessan backend stream"));
  const int status = response.status();
  if (status >= 200 && status <= 299) return std::optional<std::string>();
  if (status == 409) return std::optional<std::string>(kStreamingFileUnavailable);
  return std::optional<std::string>(
      error_text(net::http::backend_response_error(std::move(response), kStreamRouteLabel)));
}

}  // namespace

Result<std::optional<std::string>> diagnose_backend_stream_failure(const AppSettings& settings,
                                                                   const std::string& track) {
  if (!worth_probing(settings, track)) return std::optional<std::string>();
  const net::http::Client client = TRY(net::http::make_client(net::http::ClientKind::status_probe));
  return probe(settings, track, client);
}

Result<std::optional<std::string>> diagnose_backend_stream_failure(const AppSettings& settings,
                                                                   const std::string& track,
                                                                   const net::http::Client& client) {
  if (!worth_probing(settings, track)) return std::optional<std::string>();
  return probe(settings, track, client);
}

}  // namespace dusklane::server
