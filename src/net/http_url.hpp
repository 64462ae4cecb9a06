#pragma once

// An http or https URL reduced to plain parts, for callers that only deal
// with web addresses. Parsed by net::Url.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/error.hpp"

namespace dusklane::net {

struct HttpUrl {
  std::string scheme;  // "http" or "https"
  std::string username;
  std::optional<std::string> password;  // none when empty
  std::string host;                     // serialized: lower-case, IDNA, canonical IP forms
  std::optional<std::uint16_t> port;    // none for the scheme's default port
  std::string path;                     // at least "/"
  std::optional<std::string> query;
  std::optional<std::string> fragment;

  // "scheme://host[:port]"
  std::string origin() const;
};

// Fails with the parser's reason for anything that is not a valid absolute
// http or https URL.
Result<HttpUrl> parse_http_url(std::string_view text);

}  // namespace dusklane::net
