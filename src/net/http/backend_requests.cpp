/*
 * Sends requests to the library server and sorts the outcome into a usable response or an Error.
 * Each request gets its authorization first and then goes out through the target's client; a
 * transport failure is reported against the route. The answer then passes the status check, and
 * only after that is its body read or dropped. Responses are moved from step to step, so a caller
 * must not use one it has handed on.
 */
#include "net/http/backend_requests.hpp"

#include <algorithm>

#include "net/http/backend_error.hpp"
#include "net/http/transport_error.hpp"
#include "platform/text.hpp"

namespace dusklane::net::http {
namespace {

bool is_success(int status) { return status >= 200 && status <= 299; }

bool is_visible_ascii_or_tab(std::string_view value) {
  return std::all_of(value.begin(), value.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte == '\t' || (byte >= 0x20 && byte <= 0x7E);
  });
}

std::string unreachable_message(std::string_view route) {
  return "Unable to reach Tessan backend route " + std::string(route);
}

}  // namespace

// Folds the whole error into a single message, with the new text on the first line and the old
// full text below it, so the reason is part of the message itself. The result carries the cause
// given as `kind`.
Error with_reason(const Error& error, std::string_view message, ErrorCause kind) {
  std::string told(message);
  told += '\n';
  told += error.full_text();
  return Error(std::move(told), kind);
}

Error with_reason(const Error& error, std::string_view message) { return with_reason(error, message, error.cause()); }

Result<Response> send_backend_request(const BackendTarget& target, Method method, std::string_view route,
                                      std::optional<std::string> json_body) {
  Request request;
  request.method = method;
  request.url = target.origin + std::string(route);
  // Missing or unusable credentials return here, before anything is sent.
  request.headers.push_back(TRY(backend_authorization(target.credentials)));
  if (json_body) request.headers.push_back({"Content-Type", "application/json"});
  request.body = std::move(json_body);
  auto response = target.client.send(request);
  if (!response) {
    // Waiting in vain says so: the user should know the server was slow, not gone.
    Error& error = response.error();
    // A timeout puts its reason into the message itself; other failures keep their error and gain
    // the route as context.
    return fail(error.cause() == ErrorCause::timed_out ? with_reason(error, unreachable_message(route))
                                                       : std::move(error).context(unreachable_message(route)));
  }
  return response;
}

Error backend_response_error(Response response, std::string_view route) {
  const int status = response.status();
  std::optional<std::string> retry_after;
  // A header value with other bytes is left out of the message rather than failing the report.
  if (const auto value = response.header("Retry-After"); value && is_visible_ascii_or_tab(*value)) {
    retry_after = std::string(*value);
  }
  // Reading the body consumes the response, so the status and a copy of the header are taken
  // first. If the read fails, the text is built from an empty body and the status is still
  // reported.
  auto body = std::move(response).read_body();
  const std::string body_text = body ? text::from_utf8_lossy(*body) : std::string();
  return Error::http(status, format_backend_response_error(status, route, body_text, retry_after));
}

Result<Response> ensure_backend_success(Response response, std::string_view route) {
  // Anything outside 200 to 299 is an error here, including a 304 or a redirect that was not
  // followed.
  if (is_success(response.status())) return response;
  return fail(backend_response_error(std::move(response), route));
}

Status expect_empty_success(Response response, std::string_view route) {
  // Only the status matters: a body sent with a success is dropped unread.
  TRY(ensure_backend_success(std::move(response), route));
  return {};
}

std::string unreadable_json_message(std::string_view route) {
  return "Tessan backend returned unreadable JSON for " + std::string(route);
}

Result<std::string> read_success_body(Response response, std::string_view route) {
  Response success = TRY(ensure_backend_success(std::move(response), route));
  auto body = std::move(success).read_body();
  // An answer that broke off is a failed transfer, whatever JSON it started
  // with: the server went away, unless it was too slow.
  if (!body) return fail(with_reason(body.error(), unreachable_message(route), unanswered_kind(body.error().cause())));
  return body;
}

namespace detail {

Status post_expect_empty(const BackendTarget& target, std::string_view route, std::string json_body) {
  Response response = TRY(send_backend_request(target, Method::post, route, std::move(json_body)));
  return expect_empty_success(std::move(response), route);
}

Status patch_expect_empty(const BackendTarget& target, std::string_view route, std::string json_body) {
  // The body is copied here because the PUT below may need it again; that second request can then
  // take it by move.
  Response response = TRY(send_backend_request(target, Method::patch, route, json_body));
  // Only these two answers lead to a PUT. Any other status, and a failure to reach the server, is
  // reported from the PATCH; after a PUT, its answer alone decides.
  if (response.status() == 404 || response.status() == 405) {
    // Servers without PATCH on this route take the whole record with PUT.
    response = TRY(send_backend_request(target, Method::put, route, std::move(json_body)));
  }
  return expect_empty_success(std::move(response), route);
}

}  // namespace detail

Status delete_expect_empty(const BackendTarget& target, std::string_view route) {
  Response response = TRY(send_backend_request(target, Method::delete_, route));
  return expect_empty_success(std::move(response), route);
}

}  // namespace dusklane::net::http
