/*
 * Builds the Basic Authorization header from a user name and password, refusing credentials that
 * could not be sent properly. Each failure is a fixed text that repeats neither value.
 */
#include "net/http/backend_auth.hpp"

#include <algorithm>

#include "platform/encoding.hpp"
#include "platform/text.hpp"

namespace dusklane::net::http {

Result<std::string> backend_basic_authorization_header(const Credentials& credentials) {
  const std::string_view username = credentials.username ? text::trim(*credentials.username) : std::string_view();
  if (username.empty()) return fail("Tessan backend username is required");
  if (username.find(':') != std::string_view::npos) {
    return fail(
        "Tessan backend username must not contain ':' because HTTP Basic Auth separates the username and "
        "password at the first colon");
  }
  // Blankness is only tested here: the password goes in untrimmed and may hold colons, since the
  // first colon ends the user name. User " ann " with password "pw" encodes "ann:pw" and gives
  // "Basic YW5uOnB3".
  if (!credentials.password || text::is_blank(*credentials.password)) {
    return fail("Tessan backend password is required");
  }
  std::string pair(username);
  pair += ':';
  pair += *credentials.password;
  return "Basic " + encoding::base64_encode(pair);
}

Result<Header> backend_authorization(const Credentials& credentials) {
  std::string value = TRY(backend_basic_authorization_header(credentials));
  // Base64 never yields these; the check keeps the header line whole whatever
  // the value is made of.
  const bool has_control = std::any_of(value.begin(), value.end(), [](char c) {
    // Where char is signed, bytes from 0x80 up would be negative and wrongly count as control
    // characters without this cast.
    const auto byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && byte != '\t') || byte == 0x7F;
  });
  if (has_control) return fail("Tessan backend authorization contains invalid HTTP header characters");
  return Header{"Authorization", std::move(value)};
}

}  // namespace dusklane::net::http
