/*
 * Turns a failed answer into one line of text: advice chosen by the server's error code or else by
 * the status, then the bracketed details, then the server's own words. The body is decoded as JSON
 * where possible, and a body that does not decode is quoted as plain text instead, so a proxy's
 * error page still gives a usable message. A separate check searches finished error texts for
 * phrases that mean the server was not reached.
 */
#include "net/http/backend_error.hpp"

#include <array>
#include <cstdint>
#include <utility>

#include "json/json.hpp"
#include "json/record.hpp"
#include "net/http/reason_phrase.hpp"
#include "platform/text.hpp"

namespace dusklane::net::http {
namespace {

// What a server says about a failure, as far as we use it.
struct RawBackendErrorResponse {
  std::optional<std::string> error;
  std::optional<std::string> code;
  std::optional<std::uint64_t> retry_after_seconds;
};

}  // namespace
}  // namespace dusklane::net::http

namespace dusklane::json {

// The specialisations have to stand in the json namespace and ahead of the first from_json_text
// call for this type, which is why the other namespace is closed and reopened around them.
template <>
struct RecordTraits<net::http::RawBackendErrorResponse> {
  using R = net::http::RawBackendErrorResponse;
  static constexpr std::string_view name = "RawBackendErrorResponse";
  static constexpr auto members = std::tuple{
      optional("error", &R::error),
      optional("code", &R::code),
      optional("retryAfterSeconds", &R::retry_after_seconds).or_key("retry_after_seconds"),
  };
};
template <>
struct Codec<net::http::RawBackendErrorResponse> : RecordCodec<net::http::RawBackendErrorResponse> {};

}  // namespace dusklane::json

namespace dusklane::net::http {
namespace {

constexpr std::size_t kMaxBackendMessageChars = 400;

constexpr std::string_view kIngressMessage =
    "Tessan backend could not verify the private managed HTTPS ingress connection. Retry or restart the "
    "managed Quorvane ingress and inspect its server logs if the failure persists.";
constexpr std::string_view kForwardingMessage =
    "Tessan backend rejected malformed forwarding headers. For an external reverse proxy, replace rather "
    "than append the X-Forwarded-* values and make the forwarded host exactly match Host; for Managed HTTPS, "
    "restart the managed ingress and inspect its server logs.";
constexpr std::string_view kOversizedMessage =
    "Tessan backend rejected an oversized request. Reduce the amount of data sent in one request.";

// The size must equal the number of entries. A spare slot would hold an empty code, which matches
// an answer without a code and would give it an empty message.
constexpr std::array<std::pair<std::string_view, std::string_view>, 11> kCodeMessages{{
    {"host_not_allowed",
     "Tessan backend rejected this host. Use its configured hostname and verify TESSAN_ALLOWED_HOSTS and "
     "reverse-proxy HTTPS settings."},
    {"payload_too_large", kOversizedMessage},
    {"invalid_forwarded_for", kIngressMessage},
    {"untrusted_managed_ingress", kIngressMessage},
    {"forbidden_forwarding_header", kIngressMessage},
    {"invalid_forwarded_host", kForwardingMessage},
    {"invalid_forwarded_proto", kForwardingMessage},
    {"forwarded_host_mismatch", kForwardingMessage},
    {"untrusted_proxy_headers",
     "Tessan backend rejected forwarding headers from an untrusted proxy. Keep the backend private and "
     "configure TESSAN_TRUSTED_PROXIES for its HTTPS reverse proxy."},
    {"authentication_throttled",
     "Tessan backend authentication is temporarily throttled. Wait for the indicated retry interval before "
     "trying again."},
    {"direct_remote_access_denied",
     "Tessan backend denied direct remote access. Connect through its configured HTTPS hostname instead of "
     "the backend's direct address."},
}};

// This is the route's pattern, not a real path: the streaming advice for 409 appears only when the
// caller passes the route with ":id" still in it.
constexpr std::string_view kStreamRoute = "/api/stream/:id";

// Used when the code decides nothing. A 409 on another route leaves the switch and gets the
// general text, like any status not listed.
std::string_view status_message(int status, std::string_view route) {
  switch (status) {
    case 401: return "Tessan backend authentication failed. Check the configured username and password.";
    case 409:
      if (route == kStreamRoute) {
        return "Streaming quality is not ready for this track. The backend queued derivative generation or "
               "repair; use Original quality for now and check backend Library Management before retrying "
               "Streaming.";
      }
      break;
    case 413: return kOversizedMessage;
    case 421:
      return "Tessan backend rejected this host. Use its configured hostname and verify the backend host "
             "allowlist.";
    case 429:
      return "Tessan backend request is temporarily rate-limited. Wait for the indicated retry interval before "
             "trying again.";
    default: break;
  }
  return "Tessan backend request failed.";
}

// A known code outranks the status: "payload_too_large" sent with status 400 still gives the
// oversized-request text. The comparison is exact, so a code in other letter case falls through to
// the status.
std::string_view message_for(std::string_view code, int status, std::string_view route) {
  for (const auto& [known, message] : kCodeMessages) {
    if (code == known) return message;
  }
  return status_message(status, route);
}

}  // namespace

std::optional<std::string> compact_backend_error_message(std::string_view text) {
  std::string compact = text::collapse_white_space(text);
  if (compact.empty()) return std::nullopt;
  // Counting code points rather than bytes keeps the cut from splitting a UTF-8 character. The
  // ellipsis comes on top of the limit: a text of 401 code points becomes its first 400 plus "…".
  if (text::code_point_count(compact) > kMaxBackendMessageChars) {
    compact = std::string(text::take_code_points(compact, kMaxBackendMessageChars)) + "\u2026";
  }
  return compact;
}

std::string format_backend_response_error(int status, std::string_view route, std::string_view body,
                                          std::optional<std::string_view> retry_after) {
  auto decoded = json::from_json_text<RawBackendErrorResponse>(body);
  // A body that is not the expected JSON counts as a record with no fields, so formatting goes on
  // with the status alone.
  const RawBackendErrorResponse raw = decoded ? std::move(*decoded) : RawBackendErrorResponse{};
  // `code` is a view into `raw`, which therefore has to live until the text is finished.
  const std::string_view code = raw.code ? text::trim(*raw.code) : std::string_view();

  std::string out(message_for(code, status, route));
  out += " [route=";
  out += route;
  out += "; status=";
  out += std::to_string(status);
  out += ' ';
  out += reason_phrase(status).value_or("Unknown Status");
  if (!code.empty()) {
    out += "; code=";
    out += code;
  }
  // The header and the body's own delay are reported separately; both appear when the server sends
  // both, even if they differ.
  if (retry_after && !text::is_blank(*retry_after)) {
    out += "; Retry-After=";
    out += text::trim(*retry_after);
  }
  if (raw.retry_after_seconds) {
    out += "; retryAfterSeconds=";
    out += std::to_string(*raw.retry_after_seconds);
  }
  out += ']';

  // For this case the advice above is already complete, so the server's message is left out.
  if (status == 409 && route == kStreamRoute) return out;
  std::optional<std::string> backend_message;
  if (raw.error) backend_message = compact_backend_error_message(*raw.error);
  // The raw body stands in when the error field is missing or blank. {"error":"db  down"} adds
  // "Server message: db down", a body of plain "oops" adds "Server message: oops", and an empty
  // body adds nothing.
  if (!backend_message) backend_message = compact_backend_error_message(body);
  if (backend_message) {
    out += " Server message: ";
    out += *backend_message;
  }
  return out;
}

bool backend_connectivity_error(std::string_view text) {
  // Markers must be written in lower case, because only the searched text is lowered before the
  // comparison.
  static constexpr std::array<std::string_view, 12> kMarkers{
      "unable to reach tessan backend",
      "error sending request",
      "connection refused",
      "connection reset",
      "operation timed out",
      "timed out",
      "deadline has elapsed",
      "dns error",
      "failed to lookup address",
      "network is unreachable",
      "broken pipe",
      "unexpected eof",
  };
  const std::string lowered = text::ascii_lower(text);
  for (std::string_view marker : kMarkers) {
    if (lowered.find(marker) != std::string::npos) return true;
  }
  return false;
}

}  // namespace dusklane::net::http
