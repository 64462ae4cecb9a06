#pragma once

// Where the public metadata services are reached. The program builds the real
// addresses once at start (public_services()) and hands the value down to
// every lookup; tests hand down the addresses of their fake services. No
// setting, variable or option changes them.

#include <chrono>
#include <string>
#include <string_view>

#include "net/http/client.hpp"
#include "platform/error.hpp"

namespace dusklane::info {

struct ServiceEndpoints {
  std::string musicbrainz;       // web service origin, "/ws/2/..." is appended
  std::string musicbrainz_site;  // web site origin, for release-group pages
  // Wikipedia origin with "{lang}" standing for the language code.
  std::string wikipedia;
  std::string wikidata;
  std::string commons;  // only used to build image addresses, never asked
  std::chrono::milliseconds timeout{10'000};
};

ServiceEndpoints public_services();

// "Tessan/0.1 (contact)": sent with every request to the services.
inline constexpr const char* kServiceUserAgent = "Tessan/0.1 (https://dusklane.app/contact)";

// The largest JSON answer read from a service.
inline constexpr std::size_t kServiceBodyCap = std::size_t{4} << 20;

// One client per lookup: the user agent, the total time-out, redirects
// followed; fails with "Failed to build HTTP client".
Result<net::http::Client> make_service_client(const ServiceEndpoints& endpoints);

// The Wikipedia origin of a language code ("en", "de", "zh-min-nan").
std::string wikipedia_origin(const ServiceEndpoints& endpoints, std::string_view language);

}  // namespace dusklane::info
