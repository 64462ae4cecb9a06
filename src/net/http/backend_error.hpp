#pragma once

// The one text a failed answer of the library server becomes, and the test
// for "the server could not be reached". The web UI sorts these texts by the
// phrases they carry (route, status with reason phrase, code, Retry-After,
// retryAfterSeconds, the server's own message), so their shape is fixed:
//
//   "{message} [route={route}; status={n} {phrase}; code=..; Retry-After=..;
//    retryAfterSeconds=..] Server message: {text}"

#include <optional>
#include <string>
#include <string_view>

namespace dusklane::net::http {

// The text's white-space runs collapsed to one space; none when nothing is
// left; cut to 400 characters followed by "…" when longer.
std::optional<std::string> compact_backend_error_message(std::string_view text);

// `body` is the answer's body as text; `retry_after` its Retry-After header,
// already checked to hold only visible ASCII and tabs.
std::string format_backend_response_error(int status, std::string_view route, std::string_view body,
                                          std::optional<std::string_view> retry_after);

// True when an error's text says the server could not be reached, by the
// words the program's own failure texts use. The program decides by an
// error's kind (is_connectivity_failure); this reads a text alone.
bool backend_connectivity_error(std::string_view text);

}  // namespace dusklane::net::http
