#pragma once

// The program's own words for a failed transfer. libcurl's texts are not the
// ones the connectivity checks look for ("error sending request", "operation
// timed out", "connection refused", "dns error", ...), so each failure we can
// meet is named here from curl's code and the socket's errno.

#include <curl/curl.h>

#include <string>
#include <string_view>

#include "platform/error.hpp"

namespace dusklane::net::http {

// What went wrong, without saying when: "connection refused",
// "operation timed out", "dns error: failed to lookup address information: ...";
// and its kind: a time-out, a peer not reached or gone away, or another
// failure (TLS, redirects, a refused address).
struct TransportFailure {
  std::string cause;
  ErrorCause kind = ErrorCause::other;
};

// `os_errno` is CURLINFO_OS_ERRNO; `detail` is curl's error buffer.
TransportFailure transport_failure(CURLcode code, long os_errno, std::string_view detail);

// The kind of a failure that kept the server's answer from arriving: a
// time-out stays one, anything else means the server was not reached.
ErrorCause unanswered_kind(ErrorCause kind);

// A failure before the answer's head arrived:
// "error sending request for url (URL): cause". The server was not reached,
// whatever stopped it: its kind is unreachable unless it was a time-out.
Error send_failure(std::string_view url, const TransportFailure& failure);

// A failure while the body was being read: "error reading response body: cause".
Error body_failure(const TransportFailure& failure);

// Whether `error` means the server could not be reached (or not in time):
// what makes server mode go offline.
bool is_connectivity_failure(const Error& error);

// `url` without the user information of its authority, so that an address
// can be quoted without its password.
std::string without_userinfo(std::string_view url);

}  // namespace dusklane::net::http
