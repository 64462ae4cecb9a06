#pragma once

// The request helpers every library-server operation is written with. An
// operation builds its client (backend_clients.hpp), resolves the server
// origin, and then names only a route and its records:
//
//   auto client = TRY(make_client(ClientKind::standard));
//   const BackendTarget server{client, credentials, origin};
//   auto albums = TRY(get_json<std::vector<RawSubsonicAlbum>>(server, "/api/albums"));
//
// A helper fails with one of four outermost texts: the credential error
// (nothing sent), "Unable to reach Tessan backend route {route}" over the
// transport error, the server error text of a status outside 200-299 (an
// Error with the HTTP-status cause), or "Tessan backend returned unreadable
// JSON for {route}" over the decoding error. Where the first line alone would
// hide what happened (a time-out, an answer that broke off, what the reader
// disliked and where), the reason follows it on the next line. Nothing is
// retried except the single PUT after a PATCH answered 404 or 405.

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "json/json.hpp"
#include "net/http/backend_auth.hpp"
#include "net/http/client.hpp"
#include "platform/error.hpp"

namespace dusklane::net::http {

// Where one operation's requests go: the origin is the server's exact origin
// ("https://host:port", no trailing "/"); a route ("/api/...", with its query)
// is appended unchanged and names the request in every message.
struct BackendTarget {
  const Client& client;
  const Credentials& credentials;
  const std::string& origin;
};

// --- Sending -----------------------------------------------------------------------

// Sends one authorized request (a body goes as application/json) and waits
// for the answer's head.
Result<Response> send_backend_request(const BackendTarget& target, Method method, std::string_view route,
                                      std::optional<std::string> json_body = std::nullopt);

// --- Checking answers ------------------------------------------------------------------

// The error a failed answer becomes: its Retry-After header (when only
// visible ASCII and tabs) and its body, read as lossy UTF-8 (empty when it
// cannot be read), made into the server error text.
Error backend_response_error(Response response, std::string_view route);

// The answer itself when its status is 200-299; otherwise its error.
Result<Response> ensure_backend_success(Response response, std::string_view route);

// ensure_backend_success, then the answer is dropped with its body unread.
Status expect_empty_success(Response response, std::string_view route);

// ensure_backend_success, then the whole body; a body that cannot be read
// to its end fails as an unreachable route, with the reason beneath.
Result<std::string> read_success_body(Response response, std::string_view route);

std::string unreadable_json_message(std::string_view route);

// `message` with the whole chain of `error` on the line beneath it, so that
// the page and the log show the reason as well; of the kind `error` is.
Error with_reason(const Error& error, std::string_view message);
Error with_reason(const Error& error, std::string_view message, ErrorCause kind);

// A successful answer's body decoded by `decode` (string_view -> Result<T>); a
// decoding failure is the unreadable-JSON text with the reader's own message
// (and its place) beneath it.
template <class Decode>
auto decode_json_response(Response response, std::string_view route, Decode&& decode)
    -> decltype(decode(std::string_view())) {
  const std::string body = TRY(read_success_body(std::move(response), route));
  auto decoded = decode(std::string_view(body));
  if (!decoded) return std::unexpected(with_reason(decoded.error(), unreadable_json_message(route)));
  return decoded;
}

// The same with T's own JSON reader.
template <class T>
Result<T> decode_json_response(Response response, std::string_view route) {
  return decode_json_response(std::move(response), route,
                              [](std::string_view body) { return json::from_json_text<T>(body); });
}

// --- Request helpers ---------------------------------------------------------------------

template <class T>
Result<T> get_json(const BackendTarget& target, std::string_view route) {
  Response response = TRY(send_backend_request(target, Method::get, route));
  return decode_json_response<T>(std::move(response), route);
}

// None for a 404 answer, whatever its body says.
template <class T>
Result<std::optional<T>> get_json_optional(const BackendTarget& target, std::string_view route) {
  Response response = TRY(send_backend_request(target, Method::get, route));
  if (response.status() == 404) return std::optional<T>();
  return std::optional<T>(TRY(decode_json_response<T>(std::move(response), route)));
}

template <class T, class Body>
Result<T> post_json(const BackendTarget& target, std::string_view route, const Body& body) {
  Response response = TRY(send_backend_request(target, Method::post, route, json::to_json(body)));
  return decode_json_response<T>(std::move(response), route);
}

namespace detail {
Status post_expect_empty(const BackendTarget& target, std::string_view route, std::string json_body);
Status patch_expect_empty(const BackendTarget& target, std::string_view route, std::string json_body);
}  // namespace detail

template <class Body>
Status post_json_expect_empty(const BackendTarget& target, std::string_view route, const Body& body) {
  return detail::post_expect_empty(target, route, json::to_json(body));
}

// PATCH; when answered 404 or 405, the same body once more with PUT.
template <class Body>
Status patch_json_expect_empty(const BackendTarget& target, std::string_view route, const Body& body) {
  return detail::patch_expect_empty(target, route, json::to_json(body));
}

Status delete_expect_empty(const BackendTarget& target, std::string_view route);

}  // namespace dusklane::net::http
