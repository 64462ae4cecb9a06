/*
 * Decides whether a source may be loaded, and checks the origin and header value that remote
 * playback is bound to. A binding is validated first and keeps its origin in canonical form; each
 * URL's origin is later compared with it as plain text. Local paths need no binding.
 */
#include "mpv/authorization.hpp"

#include <algorithm>

#include "net/http_url.hpp"
#include "platform/text.hpp"

namespace dusklane::mpv {
namespace {

constexpr std::size_t kMaxHeaderValueBytes = 8192;

bool has_surrounding_white_space(std::string_view text) { return text::trim(text).size() != text.size(); }

bool is_control(unsigned char c) { return c < 0x20 || c == 0x7F; }

Result<std::string> validate_origin(const std::string& origin) {
  if (has_surrounding_white_space(origin)) {
    return fail("mpv HTTP authorization origin must not have surrounding whitespace");
  }
  // The scheme is cut out by hand only to choose the error message when parsing fails; without a
  // colon it is empty and the parse error is reported.
  const auto scheme_end = origin.find(':');
  const auto scheme = text::ascii_lower(origin.substr(0, scheme_end == std::string::npos ? 0 : scheme_end));
  auto url = net::parse_http_url(origin);
  if (!url) {
    // A well-formed URL of another scheme is a scheme error, not a parse error.
    if (scheme_end != std::string::npos && !scheme.empty() && scheme != "http" && scheme != "https") {
      return fail("mpv HTTP authorization origin must use HTTP or HTTPS");
    }
    return fail(std::move(url.error()).context("mpv HTTP authorization origin is invalid"));
  }
  if (!url->username.empty() || url->password) {
    return fail("mpv HTTP authorization origin must not contain credentials");
  }
  if (url->query || url->fragment || url->path != "/") {
    return fail("mpv HTTP authorization origin must be an exact origin without a path, query, or fragment");
  }
  // The text must already be in canonical form. One final "/" is the only difference allowed, and
  // the returned origin drops it, so later comparisons can be exact.
  const std::string canonical = url->origin();
  if (origin != canonical && origin != canonical + "/") {
    return fail("mpv HTTP authorization origin must use its canonical exact-origin form");
  }
  return canonical;
}

// The tests run from general to specific, and the first failure is the one reported: a trailing
// line break counts as a control character, not as surrounding white space. A value of exactly
// 8192 bytes passes.
Status validate_header_value(const std::string& value) {
  if (value.empty()) return fail("mpv HTTP authorization value must not be empty");
  if (value.size() > kMaxHeaderValueBytes) {
    return fail("mpv HTTP authorization value exceeds the 8192-byte limit");
  }
  // The cast matters where char is signed: a byte above 0x7F would be negative there and slip past
  // the comparison.
  if (std::any_of(value.begin(), value.end(), [](char c) { return static_cast<unsigned char>(c) > 0x7F; })) {
    return fail("mpv HTTP authorization value must contain only ASCII characters");
  }
  if (std::any_of(value.begin(), value.end(), [](char c) { return is_control(static_cast<unsigned char>(c)); })) {
    return fail("mpv HTTP authorization value must not contain control characters");
  }
  if (has_surrounding_white_space(value)) {
    return fail("mpv HTTP authorization value must not have surrounding whitespace");
  }
  return {};
}

bool is_scheme(std::string_view text) {
  if (text.empty() || !std::isalpha(static_cast<unsigned char>(text[0]))) return false;
  return std::all_of(text.begin(), text.end(), [](char c) {
    // The range test comes first, so isalnum sees only ASCII and a locale cannot admit other
    // letters.
    return static_cast<unsigned char>(c) < 0x80 &&
           (std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.');
  });
}

// The authority as the player's own URL handling may read it: after the
// scheme and any run of slashes, up to the first delimiter.
std::string_view raw_authority(std::string_view source) {
  std::string_view rest = source.substr(source.find(':') + 1);
  while (!rest.empty() && (rest.front() == '/' || rest.front() == '\\')) rest.remove_prefix(1);
  return rest.substr(0, rest.find_first_of("/\\?#"));
}

Status check_remote_source(std::string_view source, const std::optional<HttpAuthorizationBinding>& binding) {
  // The URL parser would quietly drop or rewrite these; the player might not.
  if (std::any_of(source.begin(), source.end(), [](char c) {
        auto byte = static_cast<unsigned char>(c);
        return c == '\\' || byte <= 0x20 || byte == 0x7F;
      })) {
    return fail("mpv HTTP source URLs must not contain backslashes, whitespace or control characters");
  }
  auto url = net::parse_http_url(source);
  if (!url) return fail(std::move(url.error()).context("mpv HTTP source is not a valid URL"));
  if (raw_authority(source).find('@') != std::string_view::npos || !url->username.empty() || url->password) {
    return fail("mpv HTTP source URLs must not contain credentials");
  }
  if (!binding) return fail("mpv HTTP playback requires a bound Authorization header");
  // Both sides come from the parser's origin(), so equal origins have equal text.
  const std::string origin = url->origin();
  if (origin != binding->origin) {
    return fail("mpv HTTP source origin `" + origin + "` does not match the bound origin `" + binding->origin + "`");
  }
  return {};
}

}  // namespace

Result<std::optional<HttpAuthorizationBinding>> validate_binding(const std::optional<std::string>& origin,
                                                                 const std::optional<std::string>& header_value) {
  if (!origin && !header_value) return std::optional<HttpAuthorizationBinding>();
  if (!origin || !header_value) {
    return fail("mpv HTTP authorization origin and value must be set or cleared together");
  }
  // TRY leaves with the error at once, so a binding is built only when both halves have passed.
  auto canonical = TRY(validate_origin(*origin));
  TRY(validate_header_value(*header_value));
  return std::optional<HttpAuthorizationBinding>(HttpAuthorizationBinding{std::move(canonical), *header_value});
}

bool is_remote_source(std::string_view source) {
  return source.starts_with("http://") || source.starts_with("https://");
}

Status validate_source_for_load(std::string_view source, const std::optional<HttpAuthorizationBinding>& binding) {
  const auto colon = source.find(':');
  // No colon means no scheme, hence a local path. So does a colon after text that cannot be a
  // scheme: in "/music/a: b.flac" the slash rules it out.
  if (colon == std::string_view::npos) return {};
  const std::string_view scheme = source.substr(0, colon);
  if (!is_scheme(scheme)) return {};
  const char after = colon + 1 < source.size() ? source[colon + 1] : '\0';
  // The slash is required: "C:/a.flac" is a path, but "C:a.flac" goes on as scheme "c" and is
  // refused below.
  if (scheme.size() == 1 && (after == '/' || after == '\\')) return {};  // a drive letter
  const std::string lowered = text::ascii_lower(scheme);
  // Every other scheme stops here, "file:" included, before the URL is parsed.
  if (lowered != "http" && lowered != "https") return fail("mpv remote sources must use HTTP or HTTPS");
  return check_remote_source(source, binding);
}

}  // namespace dusklane::mpv
