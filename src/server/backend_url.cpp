/*
 * Turns a typed server address into a bare origin and decides where plain HTTP is allowed.
 * normalize_backend_url checks the raw text, then the parsed URL, and last asks
 * is_local_backend_host about the host. Both settings readers end in it, but only
 * backend_url_from_settings passes its specific error on. resolve_backend_asset_url stands apart:
 * it has no error result and falls back to the trimmed text.
 */
#include "server/backend_url.hpp"

#include <array>
#include <cstdint>
#include <variant>

#include "net/url.hpp"
#include "platform/text.hpp"

namespace dusklane::server {
namespace {

constexpr const char* kRequired = "Tessan backend URL is required";
constexpr const char* kSchemeRefused = "Tessan backend URL must use http:// or https://";
constexpr const char* kHasPath = "Tessan backend URL must be an exact origin without a path";
constexpr const char* kHasUserinfo = "Tessan backend URL must not include a username or password";
constexpr const char* kHasQuery = "Tessan backend URL must be an exact origin without a query or fragment";
constexpr const char* kNoHost = "Tessan backend URL must include a hostname";
constexpr const char* kNoHttps = "Unable to select HTTPS for Tessan backend URL";
constexpr const char* kPublicHttp =
    "Public Tessan backend origins must use HTTPS; HTTP is allowed only for local or private-network hosts";

constexpr std::string_view kSeparator = "://";

// Strict dotted decimal: four parts of 1-3 digits, no leading zeros, each
// at most 255.
std::optional<std::uint32_t> dotted_ipv4(std::string_view text) {
  std::uint32_t address = 0;
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      if (text.empty() || text.front() != '.') return std::nullopt;
      text.remove_prefix(1);
    }
    std::size_t digits = 0;
    unsigned value = 0;
    // Reads up to four digits so that an overlong part is seen and refused below, while value
    // stays at 9999 or less and cannot overflow.
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9' && digits < 4) {
      value = value * 10 + static_cast<unsigned>(text[digits] - '0');
      ++digits;
    }
    if (digits == 0 || digits > 3 || value > 255 || (digits > 1 && text.front() == '0')) return std::nullopt;
    text.remove_prefix(digits);
    address = (address << 8) | value;
  }
  if (!text.empty()) return std::nullopt;
  return address;
}

bool in_block(std::uint32_t address, std::uint32_t block, int prefix) {
  const std::uint32_t mask = prefix == 0 ? 0 : ~std::uint32_t{0} << (32 - prefix);
  return (address & mask) == block;
}

bool is_local_ipv4(std::uint32_t a) {
  return a == 0 || in_block(a, 0x0A000000, 8) || in_block(a, 0x7F000000, 8) || in_block(a, 0xAC100000, 12) ||
         in_block(a, 0xC0A80000, 16) || in_block(a, 0xA9FE0000, 16) || in_block(a, 0x64400000, 10);
}

bool is_local_ipv6(const std::array<std::uint16_t, 8>& pieces) {
  bool leading_zero = true;
  for (std::size_t i = 0; i < 7; ++i) leading_zero = leading_zero && pieces[i] == 0;
  if (leading_zero && pieces[7] <= 1) return true;  // :: and ::1
  // The masks keep the top 10 and 7 bits: link-local fe80::/10 and unique-local fc00::/7, so a
  // piece of 0xFD12 matches the second.
  return (pieces[0] & 0xFFC0) == 0xFE80 || (pieces[0] & 0xFE00) == 0xFC00;
}

bool is_local_name(std::string_view name) {
  if (name == "localhost" || name.ends_with(".localhost")) return true;
  // A single label such as "nas" counts as local. So does an empty name, which is why
  // normalize_backend_url refuses a missing host first.
  if (name.find('.') == std::string_view::npos) return true;
  return name.ends_with(".local") || name.ends_with(".home.arpa") || name.ends_with(".lan") ||
         name.ends_with(".internal");
}

// The typed address for an error text: whatever stands between the scheme
// separator and the last "@" may hold a password, so it is masked. The last
// "@" of the whole text is taken, since a password may itself hold "@", "?"
// or "/" that the parser reads as something else.
std::string quoted_address(std::string_view trimmed) {
  const std::size_t separator = trimmed.find(kSeparator);
  const std::size_t start = separator == std::string_view::npos ? 0 : separator + kSeparator.size();
  const std::size_t at = trimmed.rfind('@');
  if (at == std::string_view::npos || at < start) return std::string(trimmed);
  std::string quoted(trimmed.substr(0, start));
  quoted += "***";
  quoted += trimmed.substr(at);
  return quoted;
}

}  // namespace

bool is_local_backend_host(std::string_view host) {
  while (host.starts_with('[')) host.remove_prefix(1);
  while (host.ends_with(']')) host.remove_suffix(1);
  while (host.ends_with('.')) host.remove_suffix(1);
  // The suffix tests are case-sensitive, so the name is lowered first. Brackets and final dots are
  // already gone: "[::1]" is tested as "::1" and "NAS.local." as "nas.local".
  const std::string prepared = text::ascii_lower(host);
  if (const auto ipv4 = dotted_ipv4(prepared)) return is_local_ipv4(*ipv4);
  if (prepared.find(':') != std::string::npos) {
    if (auto ipv6 = net::parse_ipv6(prepared)) return is_local_ipv6(ipv6->pieces);
  }
  return is_local_name(prepared);
}

Result<std::string> normalize_backend_url(std::string_view address) {
  const std::string_view trimmed = text::trim(address);
  if (trimmed.empty()) return fail(kRequired);

  std::string candidate;
  std::optional<std::string> typed_scheme;
  if (const std::size_t separator = trimmed.find(kSeparator); separator != std::string_view::npos) {
    typed_scheme = text::ascii_lower(trimmed.substr(0, separator));
    if (typed_scheme != "http" && typed_scheme != "https") return fail(kSchemeRefused);
    candidate = trimmed;
  } else {
    // The http scheme is provisional, needed for parsing; a public host is moved to https further
    // down.
    candidate = "http://" + std::string(trimmed);
  }

  // The raw text is tested before parsing, since the parser would resolve
  // "/a/.." into a bare "/".
  const std::string_view after_scheme = std::string_view(candidate).substr(candidate.find(kSeparator) + 3);
  // Cut at the query first, so a slash inside a query is reported as a query and not as a path. A
  // single final slash is allowed, but "host//" is refused.
  const std::string_view before_query = after_scheme.substr(0, after_scheme.find_first_of("?#"));
  if (const std::size_t slash = before_query.find('/');
      slash != std::string_view::npos && slash + 1 != before_query.size()) {
    return fail(kHasPath);
  }

  auto parsed = net::Url::parse(candidate);
  if (!parsed) {
    return fail(std::move(parsed.error()).context("Invalid Tessan backend URL: " + quoted_address(trimmed)));
  }
  net::Url url = std::move(*parsed);

  if (url.scheme() != "http" && url.scheme() != "https") return fail(kSchemeRefused);
  const std::string_view authority = after_scheme.substr(0, after_scheme.find_first_of("/?#"));
  if (authority.find('@') != std::string_view::npos || !url.username().empty() || !url.password().empty()) {
    return fail(kHasUserinfo);
  }
  if (url.query() || url.fragment()) return fail(kHasQuery);
  // Catches a path that the raw test, which looks for "/" alone, did not recognise.
  if (url.pathname() != "/") return fail(kHasPath);
  if (!url.host() || std::holds_alternative<net::EmptyHost>(*url.host())) return fail(kNoHost);

  const bool local = is_local_backend_host(url.hostname());
  // An untyped "music.example.com" becomes https and an untyped "nas" stays http. A typed http is
  // never upgraded, only refused for a public host.
  if (!typed_scheme) {
    if (!local && !url.set_scheme("https")) return fail(kNoHttps);
  } else if (*typed_scheme == "http" && !local) {
    return fail(kPublicHttp);
  }
  return url.origin();
}

Result<std::string> backend_url_from_settings(const AppSettings& settings,
                                              const std::optional<std::string>& explicit_address) {
  // A blank explicit address counts as absent. One that is filled in but invalid is an error and
  // does not fall back to the saved address.
  if (explicit_address && !text::is_blank(*explicit_address)) {
    return normalize_backend_url(text::trim(*explicit_address));
  }
  if (settings.library_source == LibrarySource::tessan_backend && settings.tessan_backend_url &&
      !text::is_blank(*settings.tessan_backend_url)) {
    return normalize_backend_url(*settings.tessan_backend_url);
  }
  return fail(kBackendUrlNotConfigured);
}

std::string resolve_backend_asset_url(std::string_view origin, std::string_view asset) {
  const std::string_view trimmed = text::trim(asset);
  if (trimmed.empty() || net::Url::parse(trimmed)) return std::string(trimmed);
  const auto base = net::Url::parse(origin);
  if (!base) return std::string(trimmed);
  const auto resolved = net::Url::parse(trimmed, *base);
  return resolved ? resolved->href() : std::string(trimmed);
}

Result<std::string> configured_backend_origin(const AppSettings& settings) {
  if (settings.library_source != LibrarySource::tessan_backend || !settings.tessan_backend_url) {
    return fail(kBackendUrlNotConfigured);
  }
  auto origin = normalize_backend_url(*settings.tessan_backend_url);
  // The specific reason is dropped: callers see an invalid saved address as not configured.
  if (!origin) return fail(kBackendUrlNotConfigured);
  return origin;
}

}  // namespace dusklane::server
