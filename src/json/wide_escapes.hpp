#pragma once

// JSON text whose characters all fit in one byte. A web engine keeps a text
// of characters up to U+00FF (ASCII and Latin-1) in one byte a character,
// but a text holding one character past U+00FF in two bytes a character
// throughout, and every string read from it as well: for a large answer that
// is tens of megabytes more.

#include <array>
#include <string>
#include <string_view>

namespace dusklane::json {

bool is_ascii(std::string_view text);

// `unit` as the six characters of a JSON \u escape.
inline std::array<char, 6> unicode_escape(char16_t unit) {
  static constexpr char kHex[] = "0123456789abcdef";
  return {'\\', 'u', kHex[(unit >> 12) & 0xF], kHex[(unit >> 8) & 0xF], kHex[(unit >> 4) & 0xF], kHex[unit & 0xF]};
}

// Appends `json` to `out` with every character past U+00FF written as a \u
// escape (a pair of them past U+FFFF): the same value, which the page reads
// into a text of one byte a character. Outside strings JSON text is ASCII,
// so only strings change, and a text cut where no character is split can be
// escaped a part at a time. Characters up to U+00FF, and bytes that are not
// well-formed UTF-8, are kept as they are.
void append_wide_escaped(std::string& out, std::string_view json);

}  // namespace dusklane::json
