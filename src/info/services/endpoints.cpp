/*
 * Supplies the public service addresses and builds HTTP clients that carry the shared user agent,
 * body cap and the endpoints' own time-out.
 */
#include "info/services/endpoints.hpp"

namespace dusklane::info {

ServiceEndpoints public_services() {
  return ServiceEndpoints{
      .musicbrainz = "https://musicbrainz.org",
      .musicbrainz_site = "https://musicbrainz.org",
      .wikipedia = "https://{lang}.wikipedia.org",
      .wikidata = "https://www.wikidata.org",
      .commons = "https://commons.wikimedia.org",
      .timeout = std::chrono::seconds(10),
  };
}

Result<net::http::Client> make_service_client(const ServiceEndpoints& endpoints) {
  net::http::ClientOptions options;
  options.user_agent = kServiceUserAgent;
  options.total_timeout = endpoints.timeout;
  options.max_redirects = 5;
  options.max_body_bytes = kServiceBodyCap;
  return with_context(net::http::Client::create(std::move(options)), "Failed to build HTTP client");
}

std::string wikipedia_origin(const ServiceEndpoints& endpoints, std::string_view language) {
  std::string origin = endpoints.wikipedia;
  const std::size_t at = origin.find("{lang}");
  if (at != std::string::npos) origin.replace(at, 6, language);
  return origin;
}

}  // namespace dusklane::info
