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
// "operation timed out", "dns error: failed to lookup address information: ...".
// `os_errno` is CURLINFO_OS_ERRNO; `detail` is curl's error buffer.
std::string transport_failure_cause(CURLcode code, long os_errno, std::string_view detail);

// True when the failure at the bottom of `error` is a time-out.
bool timed_out(const Error& error);

// A failure before the answer's head arrived:
// "error sending request for url (URL): cause".
Error send_failure(std::string_view url, std::string_view cause);

// A failure while the body was being read: "error reading response body: cause".
Error body_failure(std::string_view cause, ErrorCause kind = ErrorCause::other);

// `url` without the user information of its authority, so that an address
// can be quoted without its password.
std::string without_userinfo(std::string_view url);

}  // namespace dusklane::net::http
