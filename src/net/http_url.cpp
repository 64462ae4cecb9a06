/*
 * Parses text with Url::parse, refuses schemes other than http and https, and copies the parts
 * into a plain struct.
 */
#include "net/http_url.hpp"

#include "net/url.hpp"

namespace dusklane::net {

std::string HttpUrl::origin() const {
  std::string text = scheme + "://" + host;
  if (port) text += ":" + std::to_string(*port);
  return text;
}

Result<HttpUrl> parse_http_url(std::string_view text) {
  const Url url = TRY(Url::parse(text));
  if (url.scheme() != "http" && url.scheme() != "https") return fail("not an http or https URL");
  return HttpUrl{
      .scheme = url.scheme(),
      .username = url.username(),
      .password = url.password().empty() ? std::nullopt : std::optional(url.password()),
      .host = url.hostname(),
      .port = url.port(),
      .path = url.pathname(),
      .query = url.query(),
      .fragment = url.fragment(),
  };
}

}  // namespace dusklane::net
