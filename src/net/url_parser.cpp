// The URL parser. Each part of the URL is cut out of the input by its
// delimiters and handed to the function for that part; the functions follow
// the standard's state machine one group of states at a time (scheme,
// relative references, authority, file URLs, path, query and fragment).

#include <algorithm>
#include <iterator>

#include "net/url.hpp"
#include "platform/encoding.hpp"
#include "platform/text.hpp"

namespace dusklane::net {
namespace {

namespace enc = encoding;

// The path set of the URL Standard, which also encodes "^".
constexpr auto kPathSet = enc::ByteSet::controls_and_non_ascii_plus(" \"#<>?^`{}");

constexpr auto npos = std::string_view::npos;

bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool is_scheme_char(char c) { return is_ascii_alpha(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'; }

bool is_slash(char c) { return c == '/' || c == '\\'; }

bool starts_with_slash(std::string_view text) { return !text.empty() && is_slash(text.front()); }

std::string_view drop_leading_slashes(std::string_view text) {
  while (starts_with_slash(text)) text.remove_prefix(1);
  return text;
}

// Splits `text` at `pos` (npos: all of it goes to the head).
std::pair<std::string_view, std::string_view> split_at(std::string_view text, std::size_t pos) {
  if (pos == npos) return {text, {}};
  return {text.substr(0, pos), text.substr(pos)};
}

// Leading and trailing C0 controls and spaces go, and so do tabs and newlines
// anywhere; invalid UTF-8 reads as U+FFFD.
std::string clean_input(std::string_view input) {
  auto is_c0_or_space = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
  while (!input.empty() && is_c0_or_space(input.front())) input.remove_prefix(1);
  while (!input.empty() && is_c0_or_space(input.back())) input.remove_suffix(1);
  std::string text;
  text.reserve(input.size());
  std::copy_if(input.begin(), input.end(), std::back_inserter(text),
               [](char c) { return c != '\t' && c != '\n' && c != '\r'; });
  return text::is_valid_utf8(text) ? text : text::from_utf8_lossy(text);
}

bool is_scheme(std::string_view text) {
  return !text.empty() && is_ascii_alpha(text.front()) && std::all_of(text.begin(), text.end(), is_scheme_char);
}

// The length of the scheme in "scheme:rest", or npos when `text` has none.
std::size_t scheme_length(std::string_view text) {
  const std::size_t colon = text.find(':');
  return colon != npos && is_scheme(text.substr(0, colon)) ? colon : npos;
}

// "C:" or "C|"
bool is_windows_drive_letter(std::string_view text) {
  return text.size() == 2 && is_ascii_alpha(text[0]) && (text[1] == ':' || text[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view text) {
  return is_windows_drive_letter(text) && text[1] == ':';
}

bool starts_with_windows_drive_letter(std::string_view text) {
  if (text.size() < 2 || !is_windows_drive_letter(text.substr(0, 2))) return false;
  return text.size() == 2 || std::string_view("/\\?#").find(text[2]) != npos;
}

bool is_single_dot_segment(std::string_view segment) { return segment == "." || text::ascii_iequals(segment, "%2e"); }

bool is_double_dot_segment(std::string_view segment) {
  return segment == ".." || text::ascii_iequals(segment, ".%2e") || text::ascii_iequals(segment, "%2e.") ||
         text::ascii_iequals(segment, "%2e%2e");
}

}  // namespace

namespace detail {

class UrlParser {
 public:
  explicit UrlParser(const Url* base) : base_(base) {}

  Result<Url> parse(std::string_view input) {
    const std::string cleaned = clean_input(input);
    const std::string_view view = cleaned;
    if (const std::size_t length = scheme_length(view); length != npos) {
      TRY(parse_with_scheme(text::ascii_lower(view.substr(0, length)), view.substr(length + 1)));
    } else {
      TRY(parse_without_scheme(view));
    }
    return std::move(url_);
  }

 private:
  bool special() const { return url_.is_special(); }
  bool base_has_scheme(std::string_view scheme) const { return base_ && base_->scheme_ == scheme; }
  std::vector<std::string>& segments() { return std::get<std::vector<std::string>>(url_.path_); }

  // --- Scheme ----------------------------------------------------------------

  Status parse_with_scheme(std::string scheme, std::string_view rest) {
    url_.scheme_ = std::move(scheme);
    if (url_.scheme_ == "file") return parse_file(rest);
    if (special()) {
      // "http:x" against an http base is relative; "http://x" never is.
      if (base_has_scheme(url_.scheme_) && !rest.starts_with("//")) return parse_relative(rest);
      return parse_authority_and_rest(drop_leading_slashes(rest));
    }
    if (rest.starts_with("//")) return parse_authority_and_rest(rest.substr(2));
    if (rest.starts_with('/')) {
      parse_path_and_rest(rest.substr(1));
    } else {
      parse_opaque_path_and_rest(rest);
    }
    return {};
  }

  Status parse_without_scheme(std::string_view rest) {
    if (!base_) return fail("relative URL without a base URL");
    if (base_->has_opaque_path()) {
      if (!rest.starts_with('#')) return fail("relative URL against a base URL with an opaque path");
      url_.scheme_ = base_->scheme_;
      url_.path_ = base_->path_;
      url_.query_ = base_->query_;
      parse_query_and_fragment(rest);
      return {};
    }
    if (base_->scheme_ == "file") return parse_file(rest);
    url_.scheme_ = base_->scheme_;
    return parse_relative(rest);
  }

  // --- Relative references (the URL has the base's scheme) --------------------

  Status parse_relative(std::string_view rest) {
    if (rest.starts_with('/') || (special() && rest.starts_with('\\'))) return parse_relative_slash(rest.substr(1));
    copy_authority_from_base();
    url_.path_ = base_->path_;
    url_.query_ = base_->query_;
    if (rest.empty()) return {};
    if (rest.starts_with('?') || rest.starts_with('#')) {
      parse_query_and_fragment(rest);
      return {};
    }
    url_.query_.reset();
    shorten_path();
    parse_path_and_rest(rest);
    return {};
  }

  // After the first slash of a relative reference: "//host/..." names a new
  // authority, "/path" keeps the base's.
  Status parse_relative_slash(std::string_view rest) {
    if (special() && starts_with_slash(rest)) return parse_authority_and_rest(drop_leading_slashes(rest));
    if (!special() && rest.starts_with('/')) return parse_authority_and_rest(rest.substr(1));
    copy_authority_from_base();
    parse_path_and_rest(rest);
    return {};
  }

  void copy_authority_from_base() {
    url_.username_ = base_->username_;
    url_.password_ = base_->password_;
    url_.host_ = base_->host_;
    url_.port_ = base_->port_;
  }

  // --- Authority: userinfo, host and port ------------------------------------------

  Status parse_authority_and_rest(std::string_view rest) {
    auto [authority, tail] = split_at(rest, rest.find_first_of(special() ? "/\\?#" : "/?#"));
    // Only the last "@" ends the userinfo; earlier ones are part of it.
    if (const std::size_t at = authority.rfind('@'); at != npos) {
      parse_userinfo(authority.substr(0, at));
      authority.remove_prefix(at + 1);
      if (authority.empty()) return fail("URL has credentials but no host");
    }
    TRY(parse_host_and_port(authority));
    parse_path_start(tail);
    return {};
  }

  void parse_userinfo(std::string_view userinfo) {
    auto [username, password] = split_at(userinfo, userinfo.find(':'));
    url_.username_ = enc::percent_encode(username, enc::kUrlUserinfo);
    if (!password.empty()) url_.password_ = enc::percent_encode(password.substr(1), enc::kUrlUserinfo);
  }

  Status parse_host_and_port(std::string_view authority) {
    const std::size_t colon = find_port_colon(authority);
    const std::string_view host = authority.substr(0, colon);
    if (host.empty() && (colon != npos || special())) return fail("URL has no host");
    url_.host_ = TRY(parse_host(host, special() ? HostRules::special : HostRules::opaque));
    if (colon != npos) TRY(parse_port(authority.substr(colon + 1)));
    return {};
  }

  // The ":" before the port, which may not be one inside an IPv6 address.
  static std::size_t find_port_colon(std::string_view authority) {
    bool in_brackets = false;
    for (std::size_t i = 0; i < authority.size(); ++i) {
      const char c = authority[i];
      if (c == '[') in_brackets = true;
      if (c == ']') in_brackets = false;
      if (c == ':' && !in_brackets) return i;
    }
    return npos;
  }

  Status parse_port(std::string_view digits) {
    if (digits.empty()) return {};
    unsigned long value = 0;
    for (char c : digits) {
      if (c < '0' || c > '9') return fail("URL port is not a number");
      value = std::min(value * 10 + static_cast<unsigned>(c - '0'), 65536ul);
    }
    if (value > 65535) return fail("URL port is out of range");
    const auto port = static_cast<std::uint16_t>(value);
    if (port != default_port(url_.scheme_)) url_.port_ = port;
    return {};
  }

  // --- File URLs -------------------------------------------------------------

  // A file URL always has a host; without an authority it is the empty host
  // (or the base's host).
  Status parse_file(std::string_view rest) {
    url_.scheme_ = "file";
    url_.host_ = EmptyHost{};
    if (starts_with_slash(rest)) return parse_file_slash(rest.substr(1));
    if (base_has_scheme("file")) {
      url_.host_ = base_->host_;
      url_.path_ = base_->path_;
      url_.query_ = base_->query_;
      if (rest.empty()) return {};
      if (rest.starts_with('?') || rest.starts_with('#')) {
        parse_query_and_fragment(rest);
        return {};
      }
      url_.query_.reset();
      if (starts_with_windows_drive_letter(rest)) {
        segments().clear();
      } else {
        shorten_path();
      }
    }
    parse_path_and_rest(rest);
    return {};
  }

  Status parse_file_slash(std::string_view rest) {
    if (starts_with_slash(rest)) return parse_file_host(rest.substr(1));
    if (base_has_scheme("file")) {
      url_.host_ = base_->host_;
      // "/x" against "file:///C:/y" stays on drive C:.
      const auto* base_segments = std::get_if<std::vector<std::string>>(&base_->path_);
      if (!starts_with_windows_drive_letter(rest) && base_segments && !base_segments->empty() &&
          is_normalized_windows_drive_letter(base_segments->front())) {
        segments().push_back(base_segments->front());
      }
    }
    parse_path_and_rest(rest);
    return {};
  }

  Status parse_file_host(std::string_view rest) {
    auto [host, tail] = split_at(rest, rest.find_first_of("/\\?#"));
    // "file://C:/x" names a drive, not a host.
    if (is_windows_drive_letter(host)) {
      parse_path_and_rest(rest);
      return {};
    }
    if (!host.empty()) {
      Host parsed = TRY(parse_host(host, HostRules::special));
      url_.host_ = parsed == Host(DomainHost{"localhost"}) ? Host(EmptyHost{}) : std::move(parsed);
    }
    parse_path_start(tail);
    return {};
  }

  // --- Path ----------------------------------------------------------------------

  // What follows the authority: a special URL always has a path, at least "/".
  void parse_path_start(std::string_view rest) {
    if (special()) {
      if (starts_with_slash(rest)) rest.remove_prefix(1);
      parse_path_and_rest(rest);
    } else if (rest.starts_with('?') || rest.starts_with('#')) {
      parse_query_and_fragment(rest);
    } else if (!rest.empty()) {
      parse_path_and_rest(rest.substr(1));
    }
  }

  // `rest` starts at the first segment, after its "/".
  void parse_path_and_rest(std::string_view rest) {
    auto [path, tail] = split_at(rest, rest.find_first_of("?#"));
    append_segments(path);
    parse_query_and_fragment(tail);
  }

  void append_segments(std::string_view path) {
    const std::string_view separators = special() ? "/\\" : "/";
    while (true) {
      const std::size_t end = path.find_first_of(separators);
      const std::string_view segment = path.substr(0, end);
      const bool last = end == npos;
      if (is_double_dot_segment(segment)) {
        shorten_path();
        if (last) segments().emplace_back();
      } else if (is_single_dot_segment(segment)) {
        if (last) segments().emplace_back();
      } else {
        append_segment(segment);
      }
      if (last) return;
      path.remove_prefix(end + 1);
    }
  }

  void append_segment(std::string_view segment) {
    std::string encoded = enc::percent_encode(segment, kPathSet);
    if (url_.scheme_ == "file" && segments().empty() && is_windows_drive_letter(encoded)) encoded[1] = ':';
    segments().push_back(std::move(encoded));
  }

  // Drops the last segment, but never a file URL's drive letter.
  void shorten_path() {
    auto& path = segments();
    if (url_.scheme_ == "file" && path.size() == 1 && is_normalized_windows_drive_letter(path.front())) return;
    if (!path.empty()) path.pop_back();
  }

  // "mailto:x", "data:,x": the rest up to "?" or "#" is the path as is.
  void parse_opaque_path_and_rest(std::string_view rest) {
    auto [path, tail] = split_at(rest, rest.find_first_of("?#"));
    std::string encoded = enc::percent_encode(path, enc::kUrlC0Control);
    // A space before "?" or "#" is encoded so that it survives when the query
    // or fragment is later removed and the URL is parsed again.
    if (!tail.empty() && encoded.ends_with(' ')) encoded.replace(encoded.size() - 1, 1, "%20");
    url_.path_ = std::move(encoded);
    parse_query_and_fragment(tail);
  }

  // --- Query and fragment ---------------------------------------------------------

  // `rest` is empty or starts with "?" or "#".
  void parse_query_and_fragment(std::string_view rest) {
    if (rest.starts_with('?')) {
      rest.remove_prefix(1);
      auto [query, tail] = split_at(rest, rest.find('#'));
      url_.query_ = enc::percent_encode(query, special() ? enc::kUrlSpecialQuery : enc::kUrlQuery);
      rest = tail;
    }
    if (rest.starts_with('#')) url_.fragment_ = enc::percent_encode(rest.substr(1), enc::kUrlFragment);
  }

  const Url* base_;
  Url url_;
};

}  // namespace detail

// The scheme state when the protocol setter drives it.
Status Url::set_scheme(std::string_view scheme) {
  if (!is_scheme(scheme)) return fail("invalid URL scheme");
  std::string lowered = text::ascii_lower(scheme);
  if (lowered == scheme_) return {};
  if (is_special() != is_special_scheme(lowered)) {
    return fail("a URL cannot change between a special and a non-special scheme");
  }
  if (lowered == "file" && (includes_credentials() || port_)) {
    return fail("a URL with credentials or a port cannot become a file URL");
  }
  if (scheme_ == "file" && host_ == Host(EmptyHost{})) {
    return fail("a file URL with an empty host cannot change its scheme");
  }
  scheme_ = std::move(lowered);
  if (port_ && port_ == default_port(scheme_)) port_.reset();
  return {};
}

Result<Url> Url::parse(std::string_view input) { return detail::UrlParser(nullptr).parse(input); }

Result<Url> Url::parse(std::string_view input, const Url& base) { return detail::UrlParser(&base).parse(input); }

}  // namespace dusklane::net
