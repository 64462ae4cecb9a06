/*
 * Performs the authorized GET for one track and sorts each failure by whether it should end the
 * whole run. The context is validated and built once; each fetch then checks the address, copies
 * the client options, shortens the time-out to what the track has left and sends. Any error kind
 * other than track becomes stops_run when it is converted to RemoteTrackFailure, so the kind
 * chosen here decides whether the remaining tracks are tried. The two activity checks differ in
 * just that kind.
 */
#include "analysis/remote_fetch.hpp"

#include <algorithm>
#include <charconv>

#include "net/http/backend_clients.hpp"
#include "net/url.hpp"
#include "platform/text.hpp"

namespace dusklane::analysis {
namespace {

using std::chrono::milliseconds;

// Takes an unsigned char so that bytes from 0x80 up are not negative and mistaken for controls.
// Carriage return and line feed are refused because they would end the header line.
bool is_header_control(unsigned char c) { return (c < 32 && c != '\t') || c == 127; }

// Looked for before parsing, so that an address the parser would refuse
// still never has its password quoted back.
bool authority_has_credentials(std::string_view address) {
  const std::size_t scheme_end = address.find("://");
  std::string_view rest = scheme_end == std::string_view::npos ? address : address.substr(scheme_end + 3);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  return rest.find('@') != std::string_view::npos;
}

// Empty when the address may be requested; else why not.
std::string address_refusal(std::string_view address) {
  constexpr std::string_view credentials = "Backend BPM source URLs must not contain credentials";
  if (authority_has_credentials(address)) return std::string(credentials);
  auto url = net::Url::parse(address);
  if (!url) return "Backend BPM source is not a valid URL";
  if (url->scheme() != "http" && url->scheme() != "https") return "Backend BPM sources must use HTTP or HTTPS";
  // Catches credentials that the parser recognises but the plain text search did not.
  if (!url->username().empty() || !url->password().empty()) return std::string(credentials);
  return {};
}

RemoteFetchError configuration_error(std::string_view label, std::string_view what) {
  return {
      "Backend configuration error: stream request for " + std::string(label) + " was invalid: " + std::string(what),
      RemoteFetchFailureKind::configuration};
}

// The client's text names the address; the message names the track instead.
std::string without_address(std::string text, std::string_view address) {
  const std::string quoted = " for url (" + std::string(address) + ")";
  // Removes the exact suffix once; text without it is returned unchanged.
  if (const std::size_t at = text.find(quoted); at != std::string::npos) text.erase(at, quoted.size());
  return text;
}

RemoteFetchError status_error(const net::http::Response& response, std::string_view label) {
  const int status = response.status();
  const std::string track(label);
  // Redirects arrive here as ordinary responses because the context sets max_redirects to 0, so
  // the Authorization value is not sent on to another address.
  if (status >= 300 && status < 400) {
    return {"Backend configuration error: stream request for " + track + " returned HTTP " + std::to_string(status) +
                " redirect, which was refused to protect its authorization credentials",
            RemoteFetchFailureKind::configuration};
  }
  // Statuses not listed below, such as 404 or 500, fail this track alone and the run continues.
  // The listed ones would probably repeat for every track, so their kinds stop the run.
  RemoteFetchFailureKind kind = RemoteFetchFailureKind::track;
  std::string configuration_suffix;
  switch (status) {
    case 400:
    case 403:
    case 407:
    case 421:
      kind = RemoteFetchFailureKind::configuration;
      configuration_suffix = " (backend configuration)";
      break;
    case 401: kind = RemoteFetchFailureKind::authentication; break;
    case 429: kind = RemoteFetchFailureKind::throttled; break;
    default: break;
  }
  return {"Backend stream request for " + track + " failed with HTTP " + std::to_string(status) + configuration_suffix +
              retry_after_suffix(response.header("Retry-After")),
          kind};
}

}  // namespace

Result<RemoteHttpContext> remote_http_context(std::string authorization) {
  if (text::trim(authorization).empty()) return fail("Tessan backend authorization is required for BPM analysis");
  // Checks the untrimmed value, since that is what is stored and sent; a trailing newline is
  // therefore refused.
  if (std::any_of(authorization.begin(), authorization.end(),
                  [](char c) { return is_header_control(static_cast<unsigned char>(c)); })) {
    return fail("Tessan backend authorization contains invalid HTTP header characters");
  }
  RemoteHttpContext context;
  context.options.user_agent = std::string(kRemoteUserAgent);
  context.options.connect_timeout = std::chrono::seconds(5);
  context.options.total_timeout = std::chrono::seconds(180);
  context.options.max_redirects = 0;
  // Bodies go to a sink; this bounds what arrives together with the head.
  context.options.max_body_bytes = net::http::kAnswerBodyCap;
  // This client is dropped at once. Creating it shows that the options are usable before any track
  // is fetched; each request later makes its own.
  if (!net::http::Client::create(context.options)) {
    return fail("Unable to create the Tessan backend BPM streaming client");
  }
  context.authorization = std::move(authorization);
  return context;
}

RemoteFetchError remote_timed_out(std::string_view label, RemoteFetchFailureKind kind) {
  return {"Backend stream request for " + std::string(label) + " timed out", kind};
}

RemoteTrackFailure remote_cancelled() { return {std::string(kRemoteCancelled), false}; }

// The stop flag is tested first, so a run that is already ending reports a cancellation, which
// does not set stops_run. A passed deadline here uses the default transport kind, which does.
RemoteResult<void> ensure_remote_analysis_active(const std::atomic<bool>& stop, Clock::time_point deadline,
                                                 std::string_view label) {
  if (stop.load()) return std::unexpected(remote_cancelled());
  if (Clock::now() >= deadline) return std::unexpected(RemoteTrackFailure(remote_timed_out(label)));
  return {};
}

RemoteResult<void> ensure_remote_body_active(const std::atomic<bool>& stop, Clock::time_point deadline,
                                             std::string_view label) {
  if (stop.load()) return std::unexpected(remote_cancelled());
  if (Clock::now() >= deadline) {
    return std::unexpected(RemoteTrackFailure(remote_timed_out(label, RemoteFetchFailureKind::track)));
  }
  return {};
}

std::string retry_after_suffix(std::optional<std::string_view> header) {
  if (!header) return {};
  const bool printable = std::all_of(header->begin(), header->end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte == '\t' || (byte >= 0x20 && byte < 0x7f);
  });
  const std::string_view digits = text::trim(*header);
  // An empty value needs its own test because all_of is true for an empty range. A Retry-After
  // given as an HTTP date fails the digit test and yields no suffix.
  if (!printable || digits.empty() ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return {};
  }
  std::uint64_t seconds = 0;
  if (std::from_chars(digits.data(), digits.data() + digits.size(), seconds).ec != std::errc()) {
    seconds = UINT64_MAX;  // only digits, so too large a number: saturate
  }
  // "0" becomes 1, "120" stays 120, and "7200" or a saturated value becomes 3600.
  return " (Retry-After=" + std::to_string(std::clamp<std::uint64_t>(seconds, 1, 3600)) + ")";
}

std::expected<net::http::Response, RemoteFetchError> fetch_remote_audio(const RemoteHttpContext& context,
                                                                        std::string_view address,
                                                                        std::string_view label,
                                                                        Clock::time_point deadline) {
  if (std::string refusal = address_refusal(address); !refusal.empty()) {
    return std::unexpected(configuration_error(label, refusal));
  }
  // The cast drops fractions, so 0.4 ms left becomes 0 and counts as timed out instead of giving
  // the client a zero time-out.
  const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
  if (left <= milliseconds(0)) return std::unexpected(remote_timed_out(label));

  // Failing to create the client or to get an answer is a transport failure and stops the run.
  auto unreachable = [&](const Error& error) {
    return RemoteFetchError{
        "Unable to load backend audio for " + std::string(label) + ": " + without_address(error_text(error), address),
        RemoteFetchFailureKind::transport};
  };
  net::http::ClientOptions options = context.options;
  // The smaller bound wins: with 180 s configured and 20 s left, the request gets 20 s. The
  // dereference relies on remote_http_context having set the value.
  options.total_timeout = std::min(*options.total_timeout, left);
  auto client = net::http::Client::create(std::move(options));
  if (!client) return std::unexpected(unreachable(client.error()));
  net::http::Request request{.url = std::string(address), .headers = {{"Authorization", context.authorization}}};
  auto response = client->send(request);
  if (!response) return std::unexpected(unreachable(response.error()));
  // The body is still unread here, so the caller must apply its own checks while reading it.
  if (response->status() >= 200 && response->status() < 300) return std::move(*response);
  return std::unexpected(status_error(*response, label));
}

}  // namespace dusklane::analysis
