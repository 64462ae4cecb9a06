/*
 * Turns the host text of a URL into one of the Host alternatives and writes it back. parse_host
 * picks the path: brackets lead to the IPv6 reader, opaque rules to plain percent-encoding, and
 * the rest is decoded, mapped to ASCII and then read as IPv4 or kept as a domain. The order
 * matters, because the character and number checks must see the decoded, mapped form.
 */
#include "net/url_host.hpp"

#include <algorithm>
#include <charconv>
#include <optional>
#include <vector>

#include "platform/encoding.hpp"
#include "platform/text.hpp"

namespace dusklane::net {
namespace {

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

int hex_digit_value(char c) {
  if (is_ascii_digit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Characters no host may contain, opaque or not.
bool is_forbidden_host_char(char c) {
  // The explicit length keeps the leading NUL in the set; read as a C string, the literal would
  // end there and be empty.
  static constexpr std::string_view kForbidden{"\0\t\n\r #/:<>?@[\\]^|", 17};
  return kForbidden.find(c) != std::string_view::npos;
}

// Characters a domain may not contain once it is in ASCII form.
bool is_forbidden_domain_char(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return is_forbidden_host_char(c) || byte <= 0x1F || c == '%' || byte == 0x7F;
}

// Returns at least one part, so callers may use back() freely: "" gives one empty part and "a."
// gives "a" and "".
std::vector<std::string_view> split_at_dots(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t dot; (dot = text.find('.', start)) != std::string_view::npos; start = dot + 1) {
    parts.push_back(text.substr(start, dot - start));
  }
  parts.push_back(text.substr(start));
  return parts;
}

// One part of an IPv4 address: decimal, "0x" hexadecimal or leading-zero
// octal. Values past 2^32 saturate; every such value is out of range anyway.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view part) {
  if (part.empty()) return std::nullopt;
  unsigned radix = 10;
  // "0x" with nothing after it reads as 0, since the digit loop then has no work. A lone "0" stays
  // decimal.
  if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
    radix = 16;
    part.remove_prefix(2);
  } else if (part.size() >= 2 && part[0] == '0') {
    radix = 8;
    part.remove_prefix(1);
  }
  // Capping at 2^33 on each step keeps the next multiplication by up to 16 inside 64 bits however
  // long the text is, and the cap is still too large for any address.
  constexpr std::uint64_t kSaturated = std::uint64_t{1} << 33;
  std::uint64_t value = 0;
  for (char c : part) {
    const int digit = hex_digit_value(c);
    if (digit < 0 || static_cast<unsigned>(digit) >= radix) return std::nullopt;
    value = std::min(value * radix + static_cast<unsigned>(digit), kSaturated);
  }
  return value;
}

// A domain whose last label is a number is an IPv4 address (or nothing).
bool ends_in_a_number(std::string_view domain) {
  auto parts = split_at_dots(domain);
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  const std::string_view last = parts.back();
  // The digit test is needed beside the parser: "09" is not valid octal, yet "a.09" must go to
  // parse_ipv4 and be refused there rather than pass as a domain.
  if (!last.empty() && std::all_of(last.begin(), last.end(), is_ascii_digit)) return true;
  return parse_ipv4_number(last).has_value();
}

Result<Host> parse_opaque_host(std::string_view input) {
  if (std::any_of(input.begin(), input.end(), is_forbidden_host_char)) {
    return fail("forbidden code point in host");
  }
  if (input.empty()) return EmptyHost{};
  return OpaqueHost{encoding::percent_encode(input, encoding::kUrlC0Control)};
}

Result<Host> parse_domain_or_ipv4(std::string_view input) {
  const std::string domain = text::from_utf8_lossy(encoding::percent_decode(input));
  std::string ascii = TRY(domain_to_ascii(domain));
  // Decoding has already happened, so "a%2Fb" is refused for its "/".
  if (std::any_of(ascii.begin(), ascii.end(), is_forbidden_domain_char)) {
    return fail("forbidden code point in host");
  }
  if (ends_in_a_number(ascii)) return TRY(parse_ipv4(ascii));
  return DomainHost{std::move(ascii)};
}

// The IPv6 parser keeps a cursor over the text between the brackets.
class Ipv6Reader {
 public:
  explicit Ipv6Reader(std::string_view input) : input_(input) {}

  // Pieces are stored from the front, with piece_ as the next free index and compress_ as the
  // index just after a "::"; finish() then moves what followed it to the end. The state is not
  // reset, so a reader serves one call.
  Result<Ipv6Host> read() {
    if (peek() == ':') {
      if (peek(1) != ':') return fail("invalid IPv6 address: a leading \":\" must be doubled");
      pos_ += 2;
      // The "::" takes up one zero piece itself. For "::1" both counters become 1, and the 1 is
      // stored at index 1 until finish() swaps it to index 7.
      compress_ = ++piece_;
    }
    while (!at_end()) {
      if (piece_ == 8) return fail("invalid IPv6 address: more than eight pieces");
      // read_piece() has consumed the first colon after a piece, so one seen here is the second of
      // a "::".
      if (peek() == ':') {
        if (compress_) return fail("invalid IPv6 address: more than one \"::\"");
        ++pos_;
        compress_ = ++piece_;
        continue;
      }
      TRY(read_piece());
      if (ended_with_ipv4_) break;
    }
    return finish();
  }

 private:
  char peek(std::size_t ahead = 0) const { return pos_ + ahead < input_.size() ? input_[pos_ + ahead] : '\0'; }
  bool at_end() const { return pos_ >= input_.size(); }

  // One hexadecimal piece and the ":" after it, or the embedded IPv4 tail.
  Status read_piece() {
    unsigned value = 0;
    std::size_t length = 0;
    // Stops after four digits; a fifth is left in place and refused below as an unexpected
    // character.
    for (int digit; length < 4 && (digit = hex_digit_value(peek())) >= 0; ++length, ++pos_) {
      value = value * 16 + static_cast<unsigned>(digit);
    }
    if (peek() == '.') {
      if (length == 0) return fail("invalid IPv6 address: an IPv4 part must start with a digit");
      // The digits were read as hexadecimal, so step back and let the tail read them again as
      // decimal.
      pos_ -= length;
      return read_ipv4_tail();
    }
    if (peek() == ':') {
      ++pos_;
      // "1:" fails here, but "1::" does not, because its second colon is still unread.
      if (at_end()) return fail("invalid IPv6 address: it ends with a single \":\"");
    } else if (!at_end()) {
      return fail("invalid IPv6 address: unexpected character");
    }
    pieces_[piece_++] = static_cast<std::uint16_t>(value);
    return {};
  }

  // "::ffff:192.0.2.1": four decimal numbers fill the last two pieces.
  Status read_ipv4_tail() {
    // The tail fills two pieces, so it can start at index 6 at the latest.
    if (piece_ > 6) return fail("invalid IPv6 address: no room for an IPv4 part");
    int numbers_seen = 0;
    while (!at_end()) {
      if (numbers_seen > 0) {
        if (peek() != '.' || numbers_seen >= 4) return fail("invalid IPv6 address: malformed IPv4 part");
        ++pos_;
      }
      if (!is_ascii_digit(peek())) return fail("invalid IPv6 address: malformed IPv4 part");
      std::optional<unsigned> number;
      while (is_ascii_digit(peek())) {
        const unsigned digit = static_cast<unsigned>(peek() - '0');
        // The comparison is false while no digit has been read, so "0" is accepted and "01" is
        // refused at its second digit.
        if (number == 0u) return fail("invalid IPv6 address: an IPv4 number has a leading zero");
        number = number.value_or(0) * 10 + digit;
        if (*number > 255) return fail("invalid IPv6 address: an IPv4 number is out of range");
        ++pos_;
      }
      pieces_[piece_] = static_cast<std::uint16_t>(pieces_[piece_] * 0x100 + *number);
      ++numbers_seen;
      if (numbers_seen == 2 || numbers_seen == 4) ++piece_;
    }
    if (numbers_seen != 4) return fail("invalid IPv6 address: an IPv4 part needs four numbers");
    ended_with_ipv4_ = true;
    return {};
  }

  // Moves the pieces after "::" to the end.
  Result<Ipv6Host> finish() {
    if (compress_) {
      // For "1::2:3", compress_ is 2 and piece_ is 4, so two swaps follow: index 3 with 7, then 2
      // with 6. Going from the last piece backwards keeps their order, and the zeros swapped in
      // fill the gap.
      int swaps = piece_ - *compress_;
      for (int index = 7; index != 0 && swaps > 0; --index, --swaps) {
        std::swap(pieces_[index], pieces_[*compress_ + swaps - 1]);
      }
    } else if (piece_ != 8) {
      return fail("invalid IPv6 address: too few pieces");
    }
    return Ipv6Host{pieces_};
  }

  std::string_view input_;
  std::size_t pos_ = 0;
  std::array<std::uint16_t, 8> pieces_{};
  int piece_ = 0;
  std::optional<int> compress_;
  bool ended_with_ipv4_ = false;
};

std::string serialize_ipv4(Ipv4Host host) {
  std::string text;
  for (int shift = 24; shift >= 0; shift -= 8) {
    if (!text.empty()) text += '.';
    text += std::to_string((host.address >> shift) & 0xFF);
  }
  return text;
}

// The first longest run of two or more zero pieces is written as "::".
std::optional<std::size_t> compressed_run_start(const std::array<std::uint16_t, 8>& pieces) {
  std::optional<std::size_t> best;
  // Starting at 1 with a strict comparison leaves a lone zero uncompressed and lets the first of
  // equal runs win: 1:0:0:2:0:0:3:4 gives index 1.
  std::size_t best_length = 1;
  for (std::size_t start = 0; start < pieces.size();) {
    std::size_t end = start;
    while (end < pieces.size() && pieces[end] == 0) ++end;
    if (end - start > best_length) {
      best = start;
      best_length = end - start;
    }
    // A nonzero piece leaves end at start, so step by one or the loop would never advance.
    start = end == start ? start + 1 : end;
  }
  return best;
}

std::string serialize_ipv6(const Ipv6Host& host) {
  const auto compress = compressed_run_start(host.pieces);
  std::string text = "[";
  bool skipping_zeros = false;
  for (std::size_t index = 0; index < host.pieces.size(); ++index) {
    const std::uint16_t piece = host.pieces[index];
    if (skipping_zeros && piece == 0) continue;
    skipping_zeros = false;
    if (compress == index) {
      // The piece before has already written its own ":", so one more completes the "::"; at index
      // 0 there is none and both are written.
      text += index == 0 ? "::" : ":";
      skipping_zeros = true;
      continue;
    }
    // Four characters hold the largest piece, "ffff", so the conversion cannot run out of room.
    char digits[4];
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, piece, 16);
    text.append(digits, end);
    if (index != 7) text += ':';
  }
  return text + "]";
}

}  // namespace

Result<Ipv4Host> parse_ipv4(std::string_view input) {
  auto parts = split_at_dots(input);
  // One trailing dot is allowed, as in "1.2.3.4."; a second leaves an empty part, which is
  // refused.
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return fail("invalid IPv4 address: more than four parts");
  std::vector<std::uint64_t> numbers;
  for (std::string_view part : parts) {
    auto number = parse_ipv4_number(part);
    if (!number) return fail("invalid IPv4 address: a part is not a number");
    numbers.push_back(*number);
  }
  const std::uint64_t last = numbers.back();
  numbers.pop_back();
  if (std::any_of(numbers.begin(), numbers.end(), [](std::uint64_t n) { return n > 255; })) {
    return fail("invalid IPv4 address: a part is out of range");
  }
  // The last number fills every byte the earlier parts left.
  const std::size_t free_bytes = 4 - numbers.size();
  // At most three numbers precede the last, so one to four bytes are free. "127.1" leaves three,
  // and its last part must stay below 2^24. The 64-bit operand keeps the shift by 32 for a single
  // number valid.
  if (last >= std::uint64_t{1} << (8 * free_bytes)) return fail("invalid IPv4 address: the last part is out of range");
  std::uint64_t address = last;
  // "127.1" becomes (127 << 24) + 1, or 0x7F000001. The ranges checked above keep the fields from
  // overlapping.
  for (std::size_t i = 0; i < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
  return Ipv4Host{static_cast<std::uint32_t>(address)};
}

Result<Ipv6Host> parse_ipv6(std::string_view input) { return Ipv6Reader(input).read(); }

Result<Host> parse_host(std::string_view input, HostRules rules) {
  if (input.starts_with('[')) {
    // Text that passes both bracket tests has at least two characters, so the size below cannot
    // wrap.
    if (!input.ends_with(']')) return fail("invalid IPv6 address: missing \"]\"");
    return TRY(parse_ipv6(input.substr(1, input.size() - 2)));
  }
  if (rules == HostRules::opaque) return parse_opaque_host(input);
  return parse_domain_or_ipv4(input);
}

std::string serialize_host(const Host& host) {
  // std::visit needs a call for every alternative, so a type added to Host fails to compile until
  // it has one here.
  struct Writer {
    std::string operator()(const DomainHost& domain) const { return domain.ascii; }
    std::string operator()(Ipv4Host ipv4) const { return serialize_ipv4(ipv4); }
    std::string operator()(const Ipv6Host& ipv6) const { return serialize_ipv6(ipv6); }
    std::string operator()(const OpaqueHost& opaque) const { return opaque.text; }
    std::string operator()(EmptyHost) const { return {}; }
  };
  return std::visit(Writer{}, host);
}

}  // namespace dusklane::net
