/*
 * Turns libcurl result codes into the short causes and error kinds the client reports.
 * transport_failure() classifies a code; send_failure() then wraps the cause for an exchange that
 * got no answer, naming the URL without its user information, and body_failure() wraps it for an
 * answer that broke off. Callers can later ask is_connectivity_failure() about the kind, without
 * reading the text.
 */
#include "net/http/transport_error.hpp"

#include <cerrno>

namespace dusklane::net::http {
namespace {

std::string with_detail(std::string cause, std::string_view detail) {
  if (!detail.empty()) {
    cause += ": ";
    cause += detail;
  }
  return cause;
}

// Covers certificate, cipher, engine and handshake codes, so that they share one opening text and
// differ only in the detail.
bool is_tls_failure(CURLcode code) {
  switch (code) {
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_USE_SSL_FAILED: return true;
    default: return false;
  }
}

}  // namespace

// A result that names no kind keeps TransportFailure's default. Where the errno identifies the
// cause, a fixed text is used; curl's own detail is added only when it does not.
TransportFailure transport_failure(CURLcode code, long os_errno, std::string_view detail) {
  using enum ErrorCause;
  if (is_tls_failure(code)) return {with_detail("TLS handshake failed", detail)};
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return {with_detail("dns error: failed to lookup address information", detail), unreachable};
    case CURLE_COULDNT_CONNECT:
      if (os_errno == ECONNREFUSED) return {"connection refused", unreachable};
      if (os_errno == ENETUNREACH || os_errno == EHOSTUNREACH) return {"network is unreachable", unreachable};
      return {with_detail("failed to connect", detail), unreachable};
    // Also reached for the read, send and answer time-outs, which the client's loop reports with
    // this same code.
    case CURLE_OPERATION_TIMEDOUT: return {"operation timed out", timed_out};
    case CURLE_SEND_ERROR:
      if (os_errno == EPIPE) return {"broken pipe", unreachable};
      if (os_errno == ECONNRESET) return {"connection reset by peer", unreachable};
      return {with_detail("failed sending data to the peer", detail)};
    case CURLE_RECV_ERROR:
      if (os_errno == ECONNRESET) return {"connection reset by peer", unreachable};
      if (os_errno == EPIPE) return {"broken pipe", unreachable};
      return {with_detail("failure receiving data from the peer", detail)};
    case CURLE_GOT_NOTHING: return {"unexpected eof: the connection closed before an answer arrived", unreachable};
    case CURLE_PARTIAL_FILE: return {"unexpected eof: the connection closed before the end of the body", unreachable};
    case CURLE_TOO_MANY_REDIRECTS: return {"too many redirects"};
    case CURLE_UNSUPPORTED_PROTOCOL: return {"URL scheme is not allowed"};
    case CURLE_URL_MALFORMAT: return {"invalid URL"};
    case CURLE_OUT_OF_MEMORY: return {"out of memory"};
    case CURLE_WEIRD_SERVER_REPLY: return {with_detail("invalid HTTP answer", detail)};
    default: return {with_detail(curl_easy_strerror(code), detail)};
  }
}

Error send_failure(std::string_view url, const TransportFailure& failure) {
  std::string message = "error sending request for url (";
  message += without_userinfo(url);
  message += "): ";
  message += failure.cause;
  return Error(std::move(message), unanswered_kind(failure.kind));
}

// Without an answer only two kinds remain: a time-out stays one, and everything else, a TLS
// failure or a bad URL included, becomes unreachable.
ErrorCause unanswered_kind(ErrorCause kind) {
  return kind == ErrorCause::timed_out ? ErrorCause::timed_out : ErrorCause::unreachable;
}

// Keeps the kind as it is, since an answer did arrive: a body over the limit stays too_large.
Error body_failure(const TransportFailure& failure) {
  return Error("error reading response body: " + failure.cause, failure.kind);
}

bool is_connectivity_failure(const Error& error) {
  return error.cause() == ErrorCause::unreachable || error.cause() == ErrorCause::timed_out;
}

std::string without_userinfo(std::string_view url) {
  const std::size_t scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) return std::string(url);
  const std::size_t authority_start = scheme_end + 3;
  const std::size_t authority_end = url.find_first_of("/?#", authority_start);
  // Ends at the first "/", "?" or "#", so an "@" in the path or query is left alone. When there is
  // none, substr clamps the huge length to the end of the text.
  const std::string_view authority = url.substr(authority_start, authority_end - authority_start);
  // The last "@" is the separator: "a@b@host:80" becomes "host:80", so no part of a password
  // containing "@" remains.
  const std::size_t at = authority.rfind('@');
  if (at == std::string_view::npos) return std::string(url);
  std::string out(url.substr(0, authority_start));
  out += url.substr(authority_start + at + 1);
  return out;
}

}  // namespace dusklane::net::http
