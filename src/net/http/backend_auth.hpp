#pragma once

// Basic authorization for the library server. The value is made afresh for
// each request from the user name and password the caller passes; nothing
// here keeps it, and it never appears in an error text.

#include <optional>
#include <string>

#include "net/http/client.hpp"
#include "platform/error.hpp"

namespace dusklane::net::http {

struct Credentials {
  std::optional<std::string> username;
  std::optional<std::string> password;
};

// "Basic " + base64(trimmed user name + ":" + password as stored). Fails,
// checked in this order, when the user name is missing or blank, when it
// holds a ":", or when the password is missing or blank.
Result<std::string> backend_basic_authorization_header(const Credentials& credentials);

// The Authorization header of a server request, or the reason none can be
// made (then nothing is sent).
Result<Header> backend_authorization(const Credentials& credentials);

}  // namespace dusklane::net::http
