/*
 * Rewrites UTF-8 JSON so that characters past U+00FF become ASCII escapes, and tests whether text
 * is pure ASCII. Runs of ASCII are copied whole; at any other byte the sequence found there is
 * copied, written as one escape or split into a surrogate pair. Output is appended, so what the
 * string already holds stays.
 */
#include "json/wide_escapes.hpp"

#include <cstdint>
#include <cstring>

#include "json/utf8.hpp"

namespace dusklane::json {
namespace {

constexpr std::uint64_t kHighBits = 0x8080808080808080ull;

// The code point of the well-formed sequence of `length` bytes at `s`.
char32_t decode(const char* s, std::size_t length) {
  const auto byte = [&](std::size_t k) { return static_cast<char32_t>(static_cast<unsigned char>(s[k])); };
  static constexpr char32_t kLeadBits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  char32_t code = byte(0) & kLeadBits[length];
  for (std::size_t k = 1; k < length; ++k) code = (code << 6) | (byte(k) & 0x3F);
  return code;
}

void append_escape(std::string& out, char32_t unit) {
  const auto escape = unicode_escape(static_cast<char16_t>(unit));
  out.append(escape.data(), escape.size());
}

}  // namespace

bool is_ascii(std::string_view text) {
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + i, sizeof word);
    // A set top bit in any of the eight bytes means non-ASCII, whatever the machine's byte order.
    if (word & kHighBits) return false;
  }
  for (; i < text.size(); ++i) {
    if (static_cast<unsigned char>(text[i]) >= 0x80) return false;
  }
  return true;
}

void append_wide_escaped(std::string& out, std::string_view json) {
  std::size_t i = 0;
  while (i < json.size()) {
    std::size_t plain = i;
    while (plain < json.size() && static_cast<unsigned char>(json[plain]) < 0x80) ++plain;
    out.append(json.substr(i, plain - i));
    if (plain == json.size()) break;
    i = plain;
    const std::size_t length = utf8::sequence_length(json, i);
    if (length == 0) {
      // Steps over one byte only, so a valid sequence starting right after it is still recognised.
      out.push_back(json[i++]);
      continue;
    }
    const char32_t code = decode(json.data() + i, length);
    if (code <= 0xFF) {
      out.append(json.substr(i, length));
    } else if (code > 0xFFFF) {
      // For U+1F600 the subtraction leaves 0xF600: its upper bits give 0xD83D, its low ten bits
      // 0xDE00.
      append_escape(out, 0xD800 + ((code - 0x10000) >> 10));
      append_escape(out, 0xDC00 + ((code - 0x10000) & 0x3FF));
    } else {
      append_escape(out, code);
    }
    i += length;
  }
}

}  // namespace dusklane::json
