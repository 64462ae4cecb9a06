#include "net/http_url.hpp"

#include <unicode/uidna.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <vector>

#include "platform/encoding.hpp"
#include "platform/text.hpp"

namespace dusklane::net {
namespace {

bool is_c0_or_space(char c) { return static_cast<unsigned char>(c) <= 0x20; }

bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// The URL Standard's forbidden domain code points (ASCII ones).
bool is_forbidden_domain_byte(unsigned char c) {
  static constexpr std::string_view kForbidden = " #%/:<>?@[\\]^|";
  return c <= 0x1F || c == 0x7F || kForbidden.find(static_cast<char>(c)) != std::string_view::npos;
}

Result<std::string> domain_to_ascii(const std::string& domain) {
  UErrorCode status = U_ZERO_ERROR;
  UIDNA* idna = uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII |
                                    UIDNA_NONTRANSITIONAL_TO_UNICODE,
                                &status);
  if (U_FAILURE(status)) return fail("IDNA processing is unavailable");
  std::string out(domain.size() * 4 + 64, '\0');
  UIDNAInfo info = UIDNA_INFO_INITIALIZER;
  int32_t length = uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()), out.data(),
                                          static_cast<int32_t>(out.size()), &info, &status);
  uidna_close(idna);
  // Errors about label and name lengths and hyphens are not URL errors.
  constexpr uint32_t kIgnored = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;
  if (U_FAILURE(status) || (info.errors & ~kIgnored) != 0) return fail("invalid international domain name");
  out.resize(static_cast<std::size_t>(length));
  if (out.empty()) return fail("empty host");
  return out;
}

// One IPv4 part: decimal, "0x" hexadecimal or leading-zero octal.
std::optional<std::uint64_t> ipv4_number(std::string_view part) {
  if (part.empty()) return std::nullopt;
  int base = 10;
  if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
    base = 16;
    part.remove_prefix(2);
  } else if (part.size() >= 2 && part[0] == '0') {
    base = 8;
    part.remove_prefix(1);
  }
  if (part.empty()) return 0;
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value, base);
  if (ec != std::errc() || end != part.data() + part.size()) return std::nullopt;
  return value;
}

bool ends_in_number(std::string_view host) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t dot; (dot = host.find('.', start)) != std::string_view::npos; start = dot + 1) {
    parts.push_back(host.substr(start, dot - start));
  }
  parts.push_back(host.substr(start));
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  std::string_view last = parts.back();
  if (!last.empty() && std::all_of(last.begin(), last.end(), is_ascii_digit)) return true;
  return ipv4_number(last).has_value();
}

Result<std::string> parse_ipv4(std::string_view host) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t dot; (dot = host.find('.', start)) != std::string_view::npos; start = dot + 1) {
    parts.push_back(host.substr(start, dot - start));
  }
  parts.push_back(host.substr(start));
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return fail("invalid IPv4 address");
  std::vector<std::uint64_t> numbers;
  for (auto part : parts) {
    auto number = ipv4_number(part);
    if (!number) return fail("invalid IPv4 address");
    numbers.push_back(*number);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return fail("invalid IPv4 address");
  }
  const std::uint64_t limit = std::uint64_t{1} << (8 * (5 - numbers.size()));
  if (numbers.back() >= limit) return fail("invalid IPv4 address");
  std::uint64_t address = numbers.back();
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
  std::string text;
  for (int shift = 24; shift >= 0; shift -= 8) {
    if (!text.empty()) text += '.';
    text += std::to_string((address >> shift) & 0xFF);
  }
  return text;
}

Result<std::string> parse_ipv6(std::string_view input) {
  std::array<std::uint16_t, 8> pieces{};
  int piece = 0;
  std::optional<int> compress;
  std::size_t i = 0;
  auto at = [&](std::size_t k) { return k < input.size() ? input[k] : '\0'; };
  if (at(0) == ':') {
    if (at(1) != ':') return fail("invalid IPv6 address");
    i = 2;
    compress = ++piece;
  }
  while (i < input.size()) {
    if (piece == 8) return fail("invalid IPv6 address");
    if (at(i) == ':') {
      if (compress) return fail("invalid IPv6 address");
      ++i;
      compress = ++piece;
      continue;
    }
    unsigned value = 0;
    int length = 0;
    while (length < 4 && std::isxdigit(static_cast<unsigned char>(at(i)))) {
      char c = at(i);
      value = value * 16 + static_cast<unsigned>(is_ascii_digit(c) ? c - '0' : (c | 0x20) - 'a' + 10);
      ++i;
      ++length;
    }
    if (at(i) == '.') {
      if (length == 0 || piece > 6) return fail("invalid IPv6 address");
      i -= static_cast<std::size_t>(length);
      auto v4 = parse_ipv4(input.substr(i));
      int seen = 0;
      for (char c : input.substr(i)) seen += c == '.';
      if (!v4 || seen != 3) return fail("invalid IPv6 address");
      std::array<unsigned, 4> bytes{};
      std::sscanf(v4->c_str(), "%u.%u.%u.%u", &bytes[0], &bytes[1], &bytes[2], &bytes[3]);
      pieces[piece++] = static_cast<std::uint16_t>(bytes[0] << 8 | bytes[1]);
      pieces[piece++] = static_cast<std::uint16_t>(bytes[2] << 8 | bytes[3]);
      i = input.size();
      break;
    }
    if (at(i) == ':') {
      ++i;
      if (i >= input.size()) return fail("invalid IPv6 address");
    } else if (i < input.size()) {
      return fail("invalid IPv6 address");
    }
    if (length == 0) return fail("invalid IPv6 address");
    pieces[piece++] = static_cast<std::uint16_t>(value);
  }
  if (compress) {
    int swaps = piece - *compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(pieces[piece], pieces[*compress + swaps - 1]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    return fail("invalid IPv6 address");
  }
  // Serialise with the longest run (two or more) of zero pieces compressed.
  int best_start = -1, best_length = 1;
  for (int start = 0; start < 8;) {
    int end = start;
    while (end < 8 && pieces[end] == 0) ++end;
    if (end - start > best_length) {
      best_start = start;
      best_length = end - start;
    }
    start = end == start ? start + 1 : end;
  }
  std::string text = "[";
  bool ignore_zero = false;
  for (int k = 0; k < 8; ++k) {
    if (ignore_zero && pieces[k] == 0) continue;
    ignore_zero = false;
    if (k == best_start) {
      text += k == 0 ? "::" : ":";
      ignore_zero = true;
      continue;
    }
    char buffer[8];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, pieces[k], 16);
    text.append(buffer, end);
    if (k != 7) text += ':';
  }
  return text + "]";
}

Result<std::string> parse_host(std::string_view input) {
  if (input.empty()) return fail("empty host");
  if (input.front() == '[') {
    if (input.back() != ']') return fail("invalid IPv6 address");
    return parse_ipv6(input.substr(1, input.size() - 2));
  }
  std::string domain = encoding::percent_decode(input);
  if (!text::is_valid_utf8(domain)) return fail("invalid host");
  std::string ascii;
  if (std::all_of(domain.begin(), domain.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }) &&
      domain.find("xn--") == std::string::npos) {
    ascii = text::ascii_lower(domain);
  } else {
    auto converted = domain_to_ascii(domain);
    if (!converted) return converted;
    ascii = std::move(*converted);
  }
  for (unsigned char c : ascii) {
    if (is_forbidden_domain_byte(c)) return fail("invalid host");
  }
  if (ends_in_number(ascii)) return parse_ipv4(ascii);
  return ascii;
}

// Resolves "." and ".." segments of a path that starts with "/".
std::string normalize_path(std::string_view path) {
  std::vector<std::string> segments;
  std::size_t start = 1;
  while (true) {
    std::size_t slash = path.find('/', start);
    std::string segment(path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
    std::string lowered = text::ascii_lower(segment);
    const bool last = slash == std::string_view::npos;
    if (lowered == ".." || lowered == ".%2e" || lowered == "%2e." || lowered == "%2e%2e") {
      if (!segments.empty()) segments.pop_back();
      if (last) segments.emplace_back();
    } else if (lowered == "." || lowered == "%2e") {
      if (last) segments.emplace_back();
    } else {
      segments.push_back(encoding::percent_encode(segment, encoding::kUrlPath));
    }
    if (last) break;
    start = slash + 1;
  }
  std::string out;
  for (const auto& segment : segments) out += "/" + segment;
  return out.empty() ? "/" : out;
}

}  // namespace

std::string HttpUrl::origin() const {
  std::string text = scheme + "://" + host;
  if (port) text += ":" + std::to_string(*port);
  return text;
}

Result<HttpUrl> parse_http_url(std::string_view input) {
  // Leading and trailing C0 controls and spaces are dropped, tabs and
  // newlines anywhere are removed.
  while (!input.empty() && is_c0_or_space(input.front())) input.remove_prefix(1);
  while (!input.empty() && is_c0_or_space(input.back())) input.remove_suffix(1);
  std::string text;
  std::copy_if(input.begin(), input.end(), std::back_inserter(text),
               [](char c) { return c != '\t' && c != '\n' && c != '\r'; });

  auto colon = text.find(':');
  if (colon == std::string::npos || colon == 0 || !is_ascii_alpha(text[0])) return fail("relative URL without a base");
  HttpUrl url;
  url.scheme = text::ascii_lower(text.substr(0, colon));
  if (url.scheme != "http" && url.scheme != "https") return fail("not an http or https URL");

  std::string_view rest = std::string_view(text).substr(colon + 1);
  while (!rest.empty() && (rest.front() == '/' || rest.front() == '\\')) rest.remove_prefix(1);
  std::size_t authority_end = rest.find_first_of("/\\?#");
  std::string_view authority = rest.substr(0, authority_end);
  rest = authority_end == std::string_view::npos ? std::string_view() : rest.substr(authority_end);

  if (auto at = authority.rfind('@'); at != std::string_view::npos) {
    std::string_view userinfo = authority.substr(0, at);
    authority.remove_prefix(at + 1);
    auto separator = userinfo.find(':');
    url.username = encoding::percent_encode(userinfo.substr(0, separator), encoding::kUrlUserinfo);
    if (separator != std::string_view::npos) {
      url.password = encoding::percent_encode(userinfo.substr(separator + 1), encoding::kUrlUserinfo);
      if (url.password->empty()) url.password.reset();
    }
  }
  std::string_view host = authority;
  auto port_colon = authority.rfind(':');
  if (port_colon != std::string_view::npos && authority.find(']', port_colon) == std::string_view::npos) {
    host = authority.substr(0, port_colon);
    std::string_view port = authority.substr(port_colon + 1);
    if (!port.empty()) {
      unsigned value = 0;
      auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
      if (ec != std::errc() || end != port.data() + port.size() || value > 65535) return fail("invalid port number");
      const unsigned default_port = url.scheme == "http" ? 80 : 443;
      if (value != default_port) url.port = static_cast<std::uint16_t>(value);
    }
  }
  auto parsed_host = parse_host(host);
  if (!parsed_host) return std::unexpected(std::move(parsed_host.error()));
  url.host = std::move(*parsed_host);

  std::string rest_text(rest);
  if (auto hash = rest_text.find('#'); hash != std::string::npos) {
    url.fragment = encoding::percent_encode(rest_text.substr(hash + 1), encoding::kUrlFragment);
    rest_text.resize(hash);
  }
  if (auto question = rest_text.find('?'); question != std::string::npos) {
    url.query = encoding::percent_encode(rest_text.substr(question + 1), encoding::kUrlSpecialQuery);
    rest_text.resize(question);
  }
  std::replace(rest_text.begin(), rest_text.end(), '\\', '/');
  url.path = normalize_path(rest_text.empty() ? "/" : rest_text);
  return url;
}

}  // namespace dusklane::net
