#pragma once

// URLs parsed and written by the rules of the WHATWG URL Standard: every
// scheme, special (http, https, ws, wss, ftp, file) or not, absolute or
// resolved against a base URL.
//
//   auto url = TRY(Url::parse("HTTP://Example.COM:80/a/../b"));
//   url.href();    // "http://example.com/b"
//   url.origin();  // "http://example.com"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "net/url_host.hpp"
#include "platform/error.hpp"

namespace dusklane::net {

namespace detail {
class UrlParser;
}

// The port a special scheme uses when a URL names none (ws 80, wss 443, ...).
std::optional<std::uint16_t> default_port(std::string_view scheme);

// http, https, ws, wss, ftp and file.
bool is_special_scheme(std::string_view scheme);

class Url {
 public:
  // Parses an absolute URL. Fails with the reason the text is not one.
  static Result<Url> parse(std::string_view input);
  // Parses `input` as a reference relative to `base` (an absolute `input`
  // ignores the base).
  static Result<Url> parse(std::string_view input, const Url& base);

  // --- The URL's parts as stored ---------------------------------------------

  // Lower-case, without the ":".
  const std::string& scheme() const { return scheme_; }
  bool is_special() const { return is_special_scheme(scheme_); }
  // Percent-encoded; empty when absent.
  const std::string& username() const { return username_; }
  const std::string& password() const { return password_; }
  // None for URLs without an authority ("mailto:x", "sc:/p").
  const std::optional<Host>& host() const { return host_; }
  // None when absent or equal to the scheme's default port.
  std::optional<std::uint16_t> port() const { return port_; }
  // A path that is one opaque string ("mailto:a@b", "data:,x") rather than a
  // list of segments.
  bool has_opaque_path() const { return std::holds_alternative<std::string>(path_); }
  // Without the "?" / "#"; none when absent, empty when present but empty.
  const std::optional<std::string>& query() const { return query_; }
  const std::optional<std::string>& fragment() const { return fragment_; }

  // --- Serializations, as the URL interface of browsers names them ------------

  std::string href() const;
  // "https:"
  std::string protocol() const;
  // "example.com:8080": the host and, when present, the port.
  std::string host_and_port() const;
  // The host alone; empty when there is none.
  std::string hostname() const;
  // The port as decimal text; empty when there is none.
  std::string port_text() const;
  std::string pathname() const;
  // "?q" / "#f"; empty when the query or fragment is absent or empty.
  std::string search() const;
  std::string hash() const;
  // The ASCII serialization of the URL's origin: "scheme://host[:port]" for
  // http, https, ws, wss and ftp (and blob URLs that wrap one of the first
  // two), "null" for every other, opaque, origin.
  std::string origin() const;

  // Changes the scheme as the URL interface's protocol setter does, with the
  // refusal as an error: special and non-special schemes cannot be swapped,
  // a URL with credentials or a port cannot become "file", and a file URL
  // with an empty host keeps its scheme. A port equal to the new scheme's
  // default is dropped.
  Status set_scheme(std::string_view scheme);

 private:
  friend class detail::UrlParser;

  std::string path_text() const;
  bool includes_credentials() const { return !username_.empty() || !password_.empty(); }

  std::string scheme_;
  std::string username_;
  std::string password_;
  std::optional<Host> host_;
  std::optional<std::uint16_t> port_;
  std::variant<std::vector<std::string>, std::string> path_;
  std::optional<std::string> query_;
  std::optional<std::string> fragment_;
};

}  // namespace dusklane::net
