#pragma once

// The user name and password of the server settings, as the request layer
// takes them. The Authorization value is made from these per request.

#include "models/settings.hpp"
#include "net/http/backend_auth.hpp"

namespace dusklane::server {

inline net::http::Credentials backend_credentials(const AppSettings& settings) {
  return {settings.tessan_backend_username, settings.tessan_backend_password};
}

}  // namespace dusklane::server
