/*
 * Text helpers that work on UTF-8 and turn to ICU for decoding, white space and case rules.
 * Utf8Reader is the shared base: validation, trimming, splitting, counting and cutting all step
 * through it, so they agree on where a character ends. Full lower-casing goes through UTF-16,
 * because ICU's string functions work on that, and comes back through append_utf8(). Functions
 * that return a string_view point into the caller's text, which must outlive the result.
 */
#include "platform/text.hpp"

#include <algorithm>

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <cstdint>

namespace dusklane::text {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Walks a UTF-8 text one code point at a time. Each maximal invalid subpart
// is one step and decodes as U+FFFD (ICU's U8_NEXT follows that practice).
class Utf8Reader {
 public:
  // Offsets are signed 32-bit, as used with ICU's macros, so the text length must fit in that
  // type.
  explicit Utf8Reader(std::string_view text)
      : bytes_(reinterpret_cast<const std::uint8_t*>(text.data())), length_(static_cast<std::int32_t>(text.size())) {}

  bool done() const { return offset_ >= length_; }
  std::size_t offset() const { return static_cast<std::size_t>(offset_); }

  // Decodes the next code point; `valid` tells whether it was well formed.
  char32_t next(bool* valid = nullptr) {
    UChar32 c;
    // U8_NEXT moves offset_ past what it read, and sets c negative for an ill-formed sequence.
    U8_NEXT(bytes_, offset_, length_, c);
    // The flag is needed because a genuine U+FFFD in the text decodes to the same value as an
    // error.
    if (valid) *valid = c >= 0;
    return c >= 0 ? static_cast<char32_t>(c) : kReplacement;
  }

 private:
  const std::uint8_t* bytes_;
  std::int32_t offset_ = 0;
  std::int32_t length_;
};

void append_utf16_code_point(std::u16string& out, char32_t c) {
  if (U_IS_BMP(c)) {
    out.push_back(static_cast<char16_t>(c));
  } else {
    // Code points above U+FFFF need a surrogate pair: U+1F600 becomes D83D DE00.
    out.push_back(static_cast<char16_t>(U16_LEAD(c)));
    out.push_back(static_cast<char16_t>(U16_TRAIL(c)));
  }
}

std::u16string to_utf16(std::string_view text) {
  std::u16string out;
  // UTF-16 never needs more units than the UTF-8 source has bytes, so this reserve is enough.
  out.reserve(text.size());
  Utf8Reader reader(text);
  while (!reader.done()) {
    append_utf16_code_point(out, reader.next());
  }
  return out;
}

void append_utf16(std::string& out, const char16_t* units, std::int32_t length) {
  std::int32_t i = 0;
  while (i < length) {
    UChar32 c;
    // An unpaired surrogate comes out as its own value, which append_utf8() then replaces with
    // U+FFFD.
    U16_NEXT(units, i, length, c);
    append_utf8(out, static_cast<char32_t>(c));
  }
}

// Full lower-casing of a UTF-16 text in the root locale.
std::u16string lower_utf16(const std::u16string& source) {
  // Lower-casing can lengthen a text, hence the spare units. If they are too few, ICU reports the
  // length it needs and the second attempt uses exactly that.
  std::u16string lowered(source.size() + 8, u'\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    std::int32_t length = u_strToLower(lowered.data(), static_cast<std::int32_t>(lowered.size()), source.data(),
                                       static_cast<std::int32_t>(source.size()), "", &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      lowered.assign(static_cast<std::size_t>(length), u'\0');
      continue;
    }
    // A result that exactly fills the buffer only raises a warning, which U_SUCCESS accepts. Other
    // failures give an empty text.
    lowered.resize(U_SUCCESS(status) ? static_cast<std::size_t>(length) : 0);
    return lowered;
  }
  return {};
}

char ascii_lower_char(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }
char ascii_upper_char(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  Utf8Reader reader(bytes);
  while (!reader.done()) {
    bool valid;
    reader.next(&valid);
    if (!valid) return false;
  }
  return true;
}

std::string from_utf8_lossy(std::string_view bytes) {
  if (is_valid_utf8(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() + 8);
  Utf8Reader reader(bytes);
  while (!reader.done()) append_utf8(out, reader.next());
  return out;
}

std::u32string to_code_points(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  Utf8Reader reader(text);
  while (!reader.done()) out.push_back(reader.next());
  return out;
}

void append_utf8(std::string& out, char32_t code_point) {
  // Surrogates and values past U+10FFFF have no UTF-8 form.
  if (code_point > 0x10FFFF || (code_point >= 0xD800 && code_point <= 0xDFFF)) {
    code_point = kReplacement;
  }
  if (code_point < 0x80) {
    out.push_back(static_cast<char>(code_point));
  } else if (code_point < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code_point >> 6)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else if (code_point < 0x10000) {
    // U+20AC takes this branch and becomes E2 82 AC.
    out.push_back(static_cast<char>(0xE0 | (code_point >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code_point >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  }
}

bool is_white_space(char32_t code_point) {
  // The ASCII white space, without a call into ICU for every character of
  // the mostly ASCII texts that are trimmed.
  if (code_point < 0x80) return code_point == ' ' || (code_point >= '\t' && code_point <= '\r');
  return u_hasBinaryProperty(static_cast<UChar32>(code_point), UCHAR_WHITE_SPACE);
}

std::string_view trim_start(std::string_view text) {
  Utf8Reader reader(text);
  std::size_t start = 0;
  while (!reader.done()) {
    bool valid;
    char32_t c = reader.next(&valid);
    // An ill-formed byte counts as content and stops the trimming.
    if (!valid || !is_white_space(c)) break;
    start = reader.offset();
  }
  return text.substr(start);
}

// Walks forward and remembers the end of the last character that is not white space. For " a b "
// that is offset 4; a blank text leaves it at 0.
std::string_view trim_end(std::string_view text) {
  Utf8Reader reader(text);
  std::size_t end = 0;
  while (!reader.done()) {
    bool valid;
    char32_t c = reader.next(&valid);
    if (!valid || !is_white_space(c)) end = reader.offset();
  }
  return text.substr(0, end);
}

std::string_view trim(std::string_view text) { return trim_end(trim_start(text)); }

bool is_blank(std::string_view text) { return trim_start(text).empty(); }

std::vector<std::string_view> split_white_space(std::string_view text) {
  std::vector<std::string_view> pieces;
  Utf8Reader reader(text);
  std::size_t piece_start = 0;
  bool in_piece = false;
  while (!reader.done()) {
    std::size_t at = reader.offset();
    bool valid;
    char32_t c = reader.next(&valid);
    bool space = valid && is_white_space(c);
    if (space && in_piece) {
      pieces.push_back(text.substr(piece_start, at - piece_start));
      in_piece = false;
    } else if (!space && !in_piece) {
      piece_start = at;
      in_piece = true;
    }
  }
  // A piece that runs to the end of the text has no space after it to close it.
  if (in_piece) pieces.push_back(text.substr(piece_start));
  return pieces;
}

std::string collapse_white_space(std::string_view text) {
  std::string joined;
  for (std::string_view piece : split_white_space(text)) {
    // Pieces are never empty, so an empty `joined` means the first piece.
    if (!joined.empty()) joined.push_back(' ');
    joined.append(piece);
  }
  return joined;
}

std::string to_lower(std::string_view text) {
  // ASCII text lower-cases the same without ICU, and most text is ASCII.
  if (std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    return ascii_lower(text);
  }
  // The whole text is converted at once so that ICU sees the context: a capital sigma at the end
  // of a word becomes the final form, which to_lower_each_char() does not produce.
  std::u16string lowered = lower_utf16(to_utf16(text));
  std::string out;
  out.reserve(text.size());
  append_utf16(out, lowered.data(), static_cast<std::int32_t>(lowered.size()));
  return out;
}

std::string to_lower_each_char(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  Utf8Reader reader(text);
  while (!reader.done()) {
    char32_t c = reader.next();
    if (c < 0x80) {
      out.push_back(ascii_lower_char(static_cast<char>(c)));
      continue;
    }
    // Lower-casing a lone character applies no context rule.
    std::u16string single;
    append_utf16_code_point(single, c);
    // One character may become several: U+0130 gives "i" followed by U+0307.
    std::u16string lowered = lower_utf16(single);
    append_utf16(out, lowered.data(), static_cast<std::int32_t>(lowered.size()));
  }
  return out;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_lower_char(c);
  return out;
}

std::string ascii_upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_upper_char(c);
  return out;
}

// Bytes outside ASCII must match exactly, so "É" and "é" differ.
bool ascii_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower_char(a[i]) != ascii_lower_char(b[i])) return false;
  }
  return true;
}

std::size_t code_point_count(std::string_view text) {
  std::size_t count = 0;
  for (Utf8Reader reader(text); !reader.done(); reader.next()) ++count;
  return count;
}

std::string_view take_code_points(std::string_view text, std::size_t count) {
  Utf8Reader reader(text);
  for (std::size_t taken = 0; taken < count && !reader.done(); ++taken) reader.next();
  // The cut falls between characters: two code points of "héy" are three bytes. A count beyond the
  // end gives the whole text.
  return text.substr(0, reader.offset());
}

}  // namespace dusklane::text
