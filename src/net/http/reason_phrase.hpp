#pragma once

// Standard reason phrases of HTTP status codes, from our own fixed table
// (libcurl gives none, and a server's own phrase is not trusted for texts the
// user reads).

#include <optional>
#include <string_view>

namespace dusklane::net::http {

// "Not Found" for 404, "Non Authoritative Information" for 203; none for a
// code the table does not name (599, 299, ...).
std::optional<std::string_view> reason_phrase(int status);

}  // namespace dusklane::net::http
