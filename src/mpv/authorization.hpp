#pragma once

// The one server origin the player may stream from, the Authorization value
// it sends there, and the rules every source must pass before it is loaded.

#include <optional>
#include <string>
#include <string_view>

#include "platform/error.hpp"

namespace dusklane::mpv {

struct HttpAuthorizationBinding {
  std::string origin;        // canonical exact origin, no trailing "/"
  std::string header_value;  // the Authorization header's value
  bool operator==(const HttpAuthorizationBinding&) const = default;
};

// Checks a new binding; both absent gives none.
Result<std::optional<HttpAuthorizationBinding>> validate_binding(const std::optional<std::string>& origin,
                                                                 const std::optional<std::string>& header_value);

// A source the player fetches over HTTP: an exact "http://" or "https://"
// prefix.
bool is_remote_source(std::string_view source);

// The rule for every source before anything is written or sent: local paths
// pass (line breaks included: such a path is handed to the player on its own,
// never through the line-based playlist file); a URL must be http(s),
// well-formed, free of credentials, white space and control characters, and
// on the bound origin.
Status validate_source_for_load(std::string_view source, const std::optional<HttpAuthorizationBinding>& binding);

}  // namespace dusklane::mpv
