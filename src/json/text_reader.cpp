/*
 * Reads JSON text with one forward cursor, pos_, over a view of the document, and turns it into
 * scalars, enumerations, Value trees or skipped stretches of text. Typed reads skip white space,
 * look at one byte and either parse the value or name what they found instead. Containers are
 * opened by begin_struct or begin_seq, stepped through with next_key or next_element, and closed
 * by end_struct, which also gives a position to faults raised without one. The reader's state is
 * the cursor, the fault, the remaining nesting depth and a scratch buffer for strings with
 * escapes, so a string view it hands out may be overwritten by a later string.
 */
#include "json/text_reader.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>
#include <utility>
#include <vector>

#include "json/unexpected.hpp"
#include "json/utf8.hpp"
#include "platform/text.hpp"

namespace dusklane::json {
namespace {

// These are bare messages. Line and column are kept apart from them in fault_, filled in by
// set_fault.
constexpr std::string_view kEofValue = "EOF while parsing a value";
constexpr std::string_view kEofList = "EOF while parsing a list";
constexpr std::string_view kEofObject = "EOF while parsing an object";
constexpr std::string_view kEofString = "EOF while parsing a string";
constexpr std::string_view kExpectedColon = "expected `:`";
constexpr std::string_view kExpectedListCommaOrEnd = "expected `,` or `]`";
constexpr std::string_view kExpectedObjectCommaOrEnd = "expected `,` or `}`";
constexpr std::string_view kExpectedIdent = "expected ident";
constexpr std::string_view kExpectedValue = "expected value";
constexpr std::string_view kInvalidEscape = "invalid escape";
constexpr std::string_view kInvalidNumber = "invalid number";
constexpr std::string_view kNumberOutOfRange = "number out of range";
constexpr std::string_view kInvalidCodePoint = "invalid unicode code point";
constexpr std::string_view kControlCharacter = "control character (\\u0000-\\u001F) found while parsing a string";
constexpr std::string_view kKeyMustBeString = "key must be a string";
constexpr std::string_view kLoneLeadingSurrogate = "lone leading surrogate in hex escape";
constexpr std::string_view kLoneTrailingSurrogate = "lone trailing surrogate in hex escape";
constexpr std::string_view kTrailingComma = "trailing comma";
constexpr std::string_view kTrailingCharacters = "trailing characters";
constexpr std::string_view kRecursionLimit = "recursion limit exceeded";

// JSON allows just these four bytes between tokens; a vertical tab or a no-break space is a syntax
// error.
bool is_white_space(unsigned char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }
bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

// Gives -1 for a byte that is no hex digit, which decode_hex_escape turns into a fault.
int hex_value(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// --- faults ---------------------------------------------------------------------

void TextReader::set_fault(std::string message, std::size_t index) {
  fault_.failed = true;
  fault_.positioned = true;
  fault_.message = std::move(message);
  std::size_t line = 1;
  std::size_t column = 0;
  const std::size_t end = std::min(index, text_.size());
  for (std::size_t i = 0; i < end; ++i) {
    if (text_[i] == '\n') {
      ++line;
      column = 0;
    } else {
      ++column;
    }
  }
  fault_.line = line;
  fault_.column = column;
}

// For faults noticed after the offending byte was consumed: the position counts the bytes up to
// the cursor. Returns false, so callers can return the call itself.
bool TextReader::error_here(std::string_view code) {
  set_fault(std::string(code), pos_);
  return false;
}

// For faults about a byte that was looked at but not consumed: it is counted as well, so the
// column points at it. At the end of the text there is no such byte, and the position stays at the
// end.
bool TextReader::error_peek(std::string_view code) {
  set_fault(std::string(code), std::min(text_.size(), pos_ + 1));
  return false;
}

// Records a fault without a position, for callers that judge a value's meaning, such as a record
// with a missing key. The enclosing end_struct supplies the position through fix_position.
bool TextReader::fail(std::string message) {
  fault_.failed = true;
  fault_.positioned = false;
  fault_.message = std::move(message);
  return false;
}

bool TextReader::fail_here(std::string message) {
  set_fault(std::move(message), pos_);
  return false;
}

// Keeps a position that is already set, so that when a fault passes outwards through several
// containers the innermost one decides where it lies. The message is moved into set_fault's
// by-value parameter before fault_.message is assigned again.
void TextReader::fix_position() {
  if (fault_.failed && !fault_.positioned) set_fault(std::move(fault_.message), pos_);
}

// --- lexing -------------------------------------------------------------------------

bool TextReader::skip_white_space() {
  while (pos_ < text_.size() && is_white_space(peek_byte())) ++pos_;
  // True means a byte is waiting at the cursor, so peek_byte may follow; false means the text has
  // ended.
  return pos_ < text_.size();
}

// Matches what is left of null, true or false once the caller has consumed the first letter. It
// does not look past the word: in "nullx" the x is left for whichever step reads next.
bool TextReader::parse_ident(std::string_view rest) {
  for (char expected : rest) {
    if (at_end()) return error_here(kEofValue);
    const char c = text_[pos_++];
    if (c != expected) return error_here(kExpectedIdent);
  }
  return true;
}

bool TextReader::decode_hex_escape(std::uint16_t& out) {
  if (text_.size() - pos_ < 4) {
    pos_ = text_.size();
    return error_here(kEofString);
  }
  unsigned value = 0;
  // A bad digit does not stop the loop; all four bytes are consumed first, so the fault lies after
  // the whole escape.
  bool valid = true;
  for (int k = 0; k < 4; ++k) {
    const int h = hex_value(static_cast<unsigned char>(text_[pos_ + k]));
    if (h < 0) valid = false;
    value = value * 16 + static_cast<unsigned>(h < 0 ? 0 : h);
  }
  pos_ += 4;
  if (!valid) return error_here(kInvalidEscape);
  out = static_cast<std::uint16_t>(value);
  return true;
}

// Appends the character an escape stands for, with the cursor just after the backslash.
bool TextReader::parse_escape(std::string& out) {
  if (at_end()) return error_here(kEofString);
  const char c = text_[pos_++];
  switch (c) {
    case '"': out.push_back('"'); return true;
    case '\\': out.push_back('\\'); return true;
    case '/': out.push_back('/'); return true;
    case 'b': out.push_back('\b'); return true;
    case 'f': out.push_back('\f'); return true;
    case 'n': out.push_back('\n'); return true;
    case 'r': out.push_back('\r'); return true;
    case 't': out.push_back('\t'); return true;
    case 'u': break;
    default: return error_here(kInvalidEscape);
  }
  std::uint16_t n = 0;
  if (!decode_hex_escape(n)) return false;
  // A trailing surrogate means nothing without a leading one before it, and the leading case below
  // consumes its own partner.
  if (n >= 0xDC00 && n <= 0xDFFF) return error_here(kLoneTrailingSurrogate);
  if (n < 0xD800 || n > 0xDBFF) {
    text::append_utf8(out, n);
    return true;
  }
  // A leading surrogate must be followed by an escaped trailing one.
  if (at_end()) return error_here(kEofString);
  if (text_[pos_] != '\\') {
    ++pos_;
    return error_here(kLoneLeadingSurrogate);
  }
  ++pos_;
  if (at_end()) return error_here(kEofString);
  if (text_[pos_] != 'u') {
    ++pos_;
    return error_here(kLoneLeadingSurrogate);
  }
  ++pos_;
  std::uint16_t n2 = 0;
  if (!decode_hex_escape(n2)) return false;
  if (n2 < 0xDC00 || n2 > 0xDFFF) return error_here(kLoneLeadingSurrogate);
  const char32_t code_point = 0x10000 +
                              ((static_cast<char32_t>(n - 0xD800) << 10) | static_cast<char32_t>(n2 - 0xDC00));
  text::append_utf8(out, code_point);
  return true;
}

// The string's text after its opening quote; a view into the document when it
// holds no escape, else into the scratch buffer.
bool TextReader::parse_string_content(std::string_view& out) {
  // Start of the stretch of plain text not yet copied. It moves only after an escape, so a string
  // without escapes is a single run and needs no copy.
  std::size_t run_start = pos_;
  bool copied = false;
  bool valid_utf8 = true;
  for (;;) {
    while (pos_ < text_.size() && !utf8::ends_plain_run[peek_byte()]) ++pos_;
    if (at_end()) return error_here(kEofString);
    const unsigned char c = peek_byte();
    if (c >= 0x80) {
      const std::size_t n = utf8::sequence_length(text_, pos_);
      // A length of 0 marks a malformed sequence. It is only remembered here and one byte is
      // stepped over, so a syntax fault later in the string is reported first and the encoding
      // fault is placed after the closing quote.
      valid_utf8 = valid_utf8 && n != 0;
      pos_ += n == 0 ? 1 : n;
      continue;
    }
    if (c == '"') {
      const std::string_view run = text_.substr(run_start, pos_ - run_start);
      if (copied) {
        scratch_.append(run);
        out = scratch_;
      } else {
        out = run;
      }
      ++pos_;
      return valid_utf8 || error_here(kInvalidCodePoint);
    }
    if (c == '\\') {
      // The first escape switches the string to the scratch buffer. Clearing it ends the life of
      // any earlier view into it, so callers must copy or compare a key before reading on.
      if (!copied) {
        scratch_.clear();
        copied = true;
      }
      scratch_.append(text_.substr(run_start, pos_ - run_start));
      ++pos_;
      if (!parse_escape(scratch_)) return false;
      run_start = pos_;
      continue;
    }
    ++pos_;
    return error_here(kControlCharacter);
  }
}

// Follows the JSON grammar by hand while summing up the integer part, then picks the narrowest
// kind: unsigned, negative integer or floating. On success the cursor stands just after the
// number; what follows it is for the caller to check.
bool TextReader::parse_number(bool positive, ParsedNumber& out) {
  // At the first digit (after a '-' for a negative number).
  const std::size_t start = positive ? pos_ : pos_ - 1;
  if (at_end()) return error_here(kEofValue);
  const unsigned char first = peek_byte();
  ++pos_;
  std::uint64_t significand = 0;
  bool overflow = false;
  if (first == '0') {
    // JSON forbids leading zeros, so "01" is refused, while "0", "0.5" and "0e1" go on.
    if (!at_end() && is_digit(peek_byte())) return error_peek(kInvalidNumber);
  } else if (first >= '1' && first <= '9') {
    significand = first - '0';
    while (!at_end() && is_digit(peek_byte())) {
      const unsigned digit = peek_byte() - '0';
      // Tests for overflow before multiplying. With 1844674407370955161 read so far, a digit 5
      // still fits and gives the largest 64-bit value, but for a 6 the limit drops to
      // 1844674407370955160 and the number overflows.
      if (!overflow && (significand > (std::numeric_limits<std::uint64_t>::max() - digit) / 10)) {
        overflow = true;
      }
      if (!overflow) significand = significand * 10 + digit;
      ++pos_;
    }
  } else {
    return error_here(kInvalidNumber);
  }
  // An integer too large for 64 bits is not an error: 18446744073709551616 goes on as a floating
  // value. The digits are still stepped over above, so the conversion below sees them all.
  bool is_float = overflow;
  if (!at_end() && peek_byte() == '.') {
    is_float = true;
    ++pos_;
    if (at_end()) return error_peek(kEofValue);
    // At least one digit must follow the point, so "1." and "1.e5" are refused.
    if (!is_digit(peek_byte())) return error_peek(kInvalidNumber);
    while (!at_end() && is_digit(peek_byte())) ++pos_;
  }
  if (!at_end() && (peek_byte() == 'e' || peek_byte() == 'E')) {
    is_float = true;
    ++pos_;
    if (!at_end() && (peek_byte() == '+' || peek_byte() == '-')) ++pos_;
    if (at_end()) return error_here(kEofValue);
    const unsigned char d = peek_byte();
    ++pos_;
    if (!is_digit(d)) return error_here(kInvalidNumber);
    while (!at_end() && is_digit(peek_byte())) ++pos_;
  }
  if (!is_float) {
    if (positive) {
      out.kind = Number::unsigned_integer;
      out.u = significand;
      return true;
    }
    // "-0" and values below the i64 range are floats, as in the reference
    // reading of JSON numbers.
    if (significand != 0 && significand <= (std::uint64_t{1} << 63)) {
      out.kind = Number::negative_integer;
      // The magnitude 2^63 does not fit a signed 64-bit integer and so cannot be negated after a
      // cast; the minimum is given directly.
      out.i = significand == (std::uint64_t{1} << 63) ? std::numeric_limits<std::int64_t>::min()
                                                      : -static_cast<std::int64_t>(significand);
      return true;
    }
  }
  out.kind = Number::floating;
  // The conversion works on the original spelling, sign included, rather than on the summed
  // digits, so "-0" keeps its sign and long numbers are rounded once.
  const char* begin = text_.data() + start;
  const char* end = text_.data() + pos_;
  double value = 0.0;
  auto [ptr, ec] = std::from_chars(begin, end, value);
  if (ec == std::errc::result_out_of_range) {
    // Underflow reads as zero; overflow is refused.
    bool negative_exponent = false;
    // The conversion reports too large and too small with the same code and leaves the value
    // unset, so the exponent's sign tells them apart: "1e-400" becomes 0.0 and "1e400" is refused.
    for (const char* p = begin; p != end; ++p) {
      if ((*p == 'e' || *p == 'E') && p + 1 != end && p[1] == '-') negative_exponent = true;
    }
    if (!negative_exponent) return error_here(kNumberOutOfRange);
    value = positive ? 0.0 : -0.0;
  } else if (ec != std::errc() || ptr != end) {
    return error_here(kInvalidNumber);
  }
  if (std::isinf(value)) return error_here(kNumberOutOfRange);
  out.f = value;
  return true;
}

bool TextReader::parse_number_at_cursor(ParsedNumber& out) {
  if (peek_byte() == '-') {
    ++pos_;
    return parse_number(false, out);
  }
  return parse_number(true, out);
}

// Builds the fault for a value of the wrong type and returns false in every case. Scalars are
// parsed so that the message can show them, and a syntax error met on the way is reported in place
// of the type fault. Arrays and objects are only named, with the cursor left at their bracket.
bool TextReader::invalid_type_at_cursor(std::string_view expected) {
  std::string found;
  const unsigned char c = peek_byte();
  switch (c) {
    case 'n':
      ++pos_;
      if (!parse_ident("ull")) return false;
      found = "null";
      break;
    case 't':
      ++pos_;
      if (!parse_ident("rue")) return false;
      found = "boolean `true`";
      break;
    case 'f':
      ++pos_;
      if (!parse_ident("alse")) return false;
      found = "boolean `false`";
      break;
    case '"': {
      ++pos_;
      std::string_view s;
      if (!parse_string_content(s)) return false;
      found = unexpected_string(s);
      break;
    }
    case '[': found = "sequence"; break;
    case '{': found = "map"; break;
    default:
      if (c == '-' || is_digit(c)) {
        ParsedNumber n;
        if (!parse_number_at_cursor(n)) return false;
        found = n.kind == Number::unsigned_integer   ? unexpected_unsigned(n.u)
                : n.kind == Number::negative_integer ? unexpected_signed(n.i)
                                                     : unexpected_float(n.f);
        break;
      }
      return error_peek(kExpectedValue);
  }
  return fail_here(invalid_type_text(found, expected));
}

// --- scalars -----------------------------------------------------------------------

bool TextReader::read_string(std::string& out, std::string_view expected) {
  if (!skip_white_space()) return error_peek(kEofValue);
  if (peek_byte() != '"') return invalid_type_at_cursor(expected);
  ++pos_;
  std::string_view s;
  if (!parse_string_content(s)) return false;
  // Copies the text, since the view may point into the scratch buffer, which the next escaped
  // string overwrites.
  out.assign(s);
  return true;
}

bool TextReader::read_bool(bool& out) {
  if (!skip_white_space()) return error_peek(kEofValue);
  const unsigned char c = peek_byte();
  if (c == 't') {
    ++pos_;
    // Set before the rest of the word is checked, so the output means something only when the read
    // succeeds.
    out = true;
    return parse_ident("rue");
  }
  if (c == 'f') {
    ++pos_;
    out = false;
    return parse_ident("alse");
  }
  return invalid_type_at_cursor("a boolean");
}

bool TextReader::read_unsigned(std::uint64_t& out, std::uint64_t max, std::string_view expected) {
  if (!skip_white_space()) return error_peek(kEofValue);
  const unsigned char c = peek_byte();
  if (c != '-' && !is_digit(c)) return invalid_type_at_cursor(expected);
  ParsedNumber n;
  if (!parse_number_at_cursor(n)) return false;
  switch (n.kind) {
    case Number::unsigned_integer:
      if (n.u > max) return fail_here(invalid_value_text(unexpected_unsigned(n.u), expected));
      out = n.u;
      return true;
    case Number::negative_integer: return fail_here(invalid_value_text(unexpected_signed(n.i), expected));
    case Number::floating: return fail_here(invalid_type_text(unexpected_float(n.f), expected));
  }
  return false;
}

bool TextReader::read_signed(std::int64_t& out, std::string_view expected) {
  if (!skip_white_space()) return error_peek(kEofValue);
  const unsigned char c = peek_byte();
  if (c != '-' && !is_digit(c)) return invalid_type_at_cursor(expected);
  ParsedNumber n;
  if (!parse_number_at_cursor(n)) return false;
  switch (n.kind) {
    case Number::unsigned_integer:
      // Non-negative numbers arrive as unsigned, so the upper half of that range must be refused
      // before the cast.
      if (n.u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        return fail_here(invalid_value_text(unexpected_unsigned(n.u), expected));
      }
      out = static_cast<std::int64_t>(n.u);
      return true;
    case Number::negative_integer: out = n.i; return true;
    case Number::floating: return fail_here(invalid_type_text(unexpected_float(n.f), expected));
  }
  return false;
}

bool TextReader::read_float(double& out, std::string_view expected) {
  if (!skip_white_space()) return error_peek(kEofValue);
  const unsigned char c = peek_byte();
  if (c != '-' && !is_digit(c)) return invalid_type_at_cursor(expected);
  ParsedNumber n;
  if (!parse_number_at_cursor(n)) return false;
  // Integers are accepted too and rounded to the nearest double: 9007199254740993 becomes
  // 9007199254740992.
  out = n.kind == Number::unsigned_integer   ? static_cast<double>(n.u)
        : n.kind == Number::negative_integer ? static_cast<double>(n.i)
                                             : n.f;
  return true;
}

// Lets a caller probe for null before reading the real value. Anything not starting with n, the
// end of the text included, returns true with is_null false, and at most white space is consumed;
// the read that follows reports any fault.
bool TextReader::read_null(bool& is_null) {
  is_null = false;
  if (!skip_white_space() || peek_byte() != 'n') return true;
  ++pos_;
  if (!parse_ident("ull")) return false;
  is_null = true;
  return true;
}

// Accepts a variant as a plain string or as an object with one member whose value is null: "A" and
// {"A": null} give the same index, which is the name's position in names.
bool TextReader::read_enum(std::size_t& index, std::span<const std::string_view> names) {
  if (!skip_white_space()) return error_peek(kEofValue);
  const unsigned char c = peek_byte();
  const auto identify = [&]() {
    // The variant name as a string, refused when unknown.
    if (!skip_white_space()) return error_peek(kEofValue);
    if (peek_byte() != '"') return invalid_type_at_cursor("variant identifier");
    ++pos_;
    std::string_view name;
    if (!parse_string_content(name)) return false;
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (names[i] == name) {
        index = i;
        return true;
      }
    }
    return fail_here(unknown_variant_text(name, names));
  };
  if (c == '"') return identify();
  if (c != '{') return error_peek(kExpectedValue);
  if (!enter()) return false;
  ++pos_;
  // The name comes first and the colon only if it was known, so an unknown variant is the fault
  // reported. From here to leave() nothing may return early, or the depth taken by enter() would
  // be lost.
  bool ok = identify() && parse_colon();
  if (ok) {
    // The one member's value must be null.
    if (!skip_white_space()) {
      ok = error_peek(kEofValue);
    } else if (peek_byte() == 'n') {
      ++pos_;
      ok = parse_ident("ull");
    } else {
      ok = invalid_type_at_cursor("unit");
    }
  }
  leave();
  if (!ok) return false;
  if (!skip_white_space()) return error_here(kEofObject);
  if (peek_byte() != '}') return error_here(kExpectedValue);
  ++pos_;
  return true;
}

// --- containers ----------------------------------------------------------------------

bool TextReader::enter() {
  if (--remaining_depth_ == 0) {
    ++remaining_depth_;
    return error_peek(kRecursionLimit);
  }
  return true;
}

// Accepts both forms of a record and tells the caller which one it met. After success the cursor
// is past the bracket and one level is taken, so the caller must call end_struct even when reading
// the members failed.
bool TextReader::begin_struct(std::string_view expected, Form& form) {
  if (!skip_white_space()) return error_peek(kEofValue);
  const unsigned char c = peek_byte();
  if (c != '{' && c != '[') return invalid_type_at_cursor(expected);
  if (!enter()) return false;
  ++pos_;
  form = c == '{' ? Form::map : Form::seq;
  return true;
}

bool TextReader::begin_seq(std::string_view expected) {
  if (!skip_white_space()) return error_peek(kEofValue);
  if (peek_byte() != '[') return invalid_type_at_cursor(expected);
  if (!enter()) return false;
  ++pos_;
  return true;
}

// Gives back the level taken on opening and passes the outcome on, with ok telling whether the
// contents were read. On failure it settles the fault's position; on success it insists on the
// closing bracket.
bool TextReader::end_struct(Form form, bool ok) {
  leave();
  const char close = form == Form::map ? '}' : ']';
  if (!ok) {
    // Step over the closing bracket if reading stopped right before it, so
    // that a fault without position is placed after the value.
    if (skip_white_space()) {
      // In {"a":1} with a required key missing, reading stops before the closing brace. Stepping
      // over it puts the fault at column 7, the end of the object.
      if (text_[pos_] == close) {
        ++pos_;
      } else if (form == Form::seq && text_[pos_] == ',') {
        ++pos_;
        skip_white_space();
      }
    }
    fix_position();
    return false;
  }
  if (!skip_white_space()) return error_peek(form == Form::map ? kEofObject : kEofList);
  const unsigned char c = peek_byte();
  if (c == static_cast<unsigned char>(close)) {
    ++pos_;
    return true;
  }
  // A comma here means entries remain that the caller did not ask for, as when an array holds more
  // elements than a record has members; one directly before the closing bracket is reported as a
  // trailing comma instead.
  if (c == ',') {
    if (form == Form::map) return error_peek(kTrailingComma);
    ++pos_;
    if (skip_white_space() && peek_byte() == ']') return error_peek(kTrailingComma);
    return error_peek(kTrailingCharacters);
  }
  return error_peek(kTrailingCharacters);
}

// Steps over the separator before the next entry of an open container;
// `at_close` tells that the closing bracket was reached instead.
bool TextReader::step_to_entry(char close, std::string_view eof, std::string_view comma_or_close, bool& first,
                               bool& at_close) {
  at_close = false;
  if (!skip_white_space()) return error_peek(eof);
  // The bracket is left in place for end_struct to consume. This test comes first so that an empty
  // container ends at once.
  if (peek_byte() == static_cast<unsigned char>(close)) {
    at_close = true;
    return true;
  }
  // A comma separates entries and so counts only after the first one. In "[,1]" it stays at the
  // cursor, and the read of the element refuses it.
  if (peek_byte() == ',' && !first) {
    ++pos_;
    if (!skip_white_space()) return error_peek(kEofValue);
  } else if (first) {
    first = false;
  } else {
    return error_peek(comma_or_close);
  }
  // Reached only after a comma or a first entry's opening byte, so a closing bracket here is the
  // one in "[1,]".
  if (peek_byte() == static_cast<unsigned char>(close)) return error_peek(kTrailingComma);
  return true;
}

// Gives the key but leaves the colon unread; parse_colon must come before the value. The key may
// be a view into the scratch buffer and lasts only until another string is read.
bool TextReader::next_key(std::string_view& key, bool& has, bool& first) {
  has = false;
  bool at_close = false;
  if (!step_to_entry('}', kEofObject, kExpectedObjectCommaOrEnd, first, at_close)) return false;
  if (at_close) return true;
  if (peek_byte() != '"') return error_peek(kKeyMustBeString);
  ++pos_;
  if (!parse_string_content(key)) return false;
  has = true;
  return true;
}

bool TextReader::parse_colon() {
  if (!skip_white_space()) return error_peek(kEofObject);
  if (peek_byte() != ':') return error_peek(kExpectedColon);
  ++pos_;
  return true;
}

bool TextReader::next_element(bool& has, bool& first) {
  bool at_close = false;
  if (!step_to_entry(']', kEofList, kExpectedListCommaOrEnd, first, at_close)) return false;
  has = !at_close;
  return true;
}

bool TextReader::finish() {
  // White space may follow the document, but anything else is a fault, so a text holding two
  // values is refused.
  if (skip_white_space()) return error_peek(kTrailingCharacters);
  return true;
}

// --- whole values ---------------------------------------------------------------------

bool TextReader::read_any(Value& out) { return read_any_at_depth(out); }

bool TextReader::read_items(Value::Array& items) {
  SeqAccess seq(*this);
  for (;;) {
    bool has = false;
    if (!seq.next(has)) return false;
    if (!has) return true;
    // Each element is read straight into its slot. The recursion through read_any_at_depth ends at
    // the limit kept by enter().
    if (!read_any_at_depth(items.emplace_back())) return false;
  }
}

bool TextReader::read_members(Value::Object& members) {
  MapAccess map(*this);
  for (;;) {
    std::string_view key;
    bool has = false;
    if (!map.next_key(key, has)) return false;
    if (!has) return true;
    // The key is copied before the value is read, because a string with escapes inside the value
    // would overwrite it. Repeated keys are all kept, in document order.
    auto& member = members.emplace_back(std::string(key), Value());
    if (!parse_colon() || !read_any_at_depth(member.second)) return false;
  }
}

// Builds the tree for one value of any kind. On failure the output may already hold a partial
// answer and must not be used.
bool TextReader::read_any_at_depth(Value& out) {
  if (!skip_white_space()) return error_peek(kEofValue);
  const unsigned char c = peek_byte();
  switch (c) {
    case 'n':
      ++pos_;
      out = Value();
      return parse_ident("ull");
    case 't':
      ++pos_;
      out = Value(true);
      return parse_ident("rue");
    case 'f':
      ++pos_;
      out = Value(false);
      return parse_ident("alse");
    case '"': {
      ++pos_;
      std::string_view s;
      if (!parse_string_content(s)) return false;
      out = Value(std::string(s));
      return true;
    }
    case '[': {
      if (!enter()) return false;
      ++pos_;
      Value::Array items;
      // The contents are read as an argument of end_struct, so the closing step runs whether or
      // not they were good, and the nesting level is given back either way.
      if (!end_struct(Form::seq, read_items(items))) return false;
      out = Value(std::move(items));
      return true;
    }
    case '{': {
      if (!enter()) return false;
      ++pos_;
      Value::Object members;
      if (!end_struct(Form::map, read_members(members))) return false;
      out = Value(std::move(members));
      return true;
    }
    default: break;
  }
  if (c != '-' && !is_digit(c)) return error_peek(kExpectedValue);
  const std::size_t start = pos_;
  ParsedNumber n;
  if (!parse_number_at_cursor(n)) return false;
  switch (n.kind) {
    case Number::unsigned_integer: out = Value::from_u64(n.u); break;
    case Number::negative_integer: out = Value::from_i64(n.i); break;
    // A floating value keeps its spelling beside the double, so "1.50" is not reduced to 1.5. This
    // includes integers beyond 64 bits, whose digits the double may not hold.
    case Number::floating: out = Value(Value::Float{n.f, std::string(text_.substr(start, pos_ - start))}); break;
  }
  return true;
}

// Iterative, with an explicit stack, so that no depth can exhaust the call
// stack.
bool TextReader::skip_value_text(std::string_view& out) {
  if (!skip_white_space()) return error_peek(kEofValue);
  // Taken after the white space, so the view begins at the value's first byte and ends at its
  // last.
  const std::size_t start = pos_;
  if (!skip_value()) return false;
  out = text_.substr(start, pos_ - start);
  return true;
}

namespace {

// The bytes a skim stops at outside strings.
constexpr std::array<bool, 256> kSkimStops = [] {
  std::array<bool, 256> t{};
  for (const unsigned char c : {'"', '{', '}', '[', ']'}) t[c] = true;
  return t;
}();

}  // namespace

// Finds the end of an object or array by counting brackets outside strings, far cheaper than
// parsing. It checks neither the contents nor that the kinds of bracket match, so a success says
// only where the brackets balance. On failure it returns false with the cursor unmoved and no
// fault recorded.
bool TextReader::skim_container_text(std::string_view& out) {
  const std::size_t from = pos_;
  const bool opens = skip_white_space() && (peek_byte() == '{' || peek_byte() == '[');
  // Looking ahead moved the cursor over white space; it is put back here and moves again only on
  // success.
  const std::size_t start = std::exchange(pos_, from);
  if (!opens) return false;
  std::size_t at = start;
  std::size_t depth = 0;
  while (at < text_.size()) {
    // The first byte taken is the opening bracket, so depth is at least 1 before any closing one
    // is counted down. Later rounds begin at a byte from kSkimStops.
    const char c = text_[at++];
    if (c == '"') {
      while (at < text_.size() && text_[at] != '"') at += text_[at] == '\\' ? 2 : 1;
      // Stepping over an escape takes two bytes and may overshoot the end of the text, hence the
      // test for at or beyond it.
      if (at >= text_.size()) return false;
      ++at;
    } else if (c == '{' || c == '[') {
      ++depth;
    } else if (--depth == 0) {
      pos_ = at;
      out = text_.substr(start, at - start);
      return true;
    }
    while (at < text_.size() && !kSkimStops[static_cast<unsigned char>(text_[at])]) ++at;
  }
  return false;
}

// Checks the syntax of a value fully but keeps nothing. It does not call enter(), so the nesting
// limit does not apply to skipped values. Each round of the outer loop takes one scalar or opening
// bracket, then closes what has ended and moves to the next value.
bool TextReader::skip_value() {
  std::string stack;  // the open brackets; shallow values need no allocation
  for (;;) {
    // One value at the cursor.
    if (!skip_white_space()) return error_peek(kEofValue);
    const unsigned char c = peek_byte();
    bool opened = false;
    switch (c) {
      case 'n':
        ++pos_;
        if (!parse_ident("ull")) return false;
        break;
      case 't':
        ++pos_;
        if (!parse_ident("rue")) return false;
        break;
      case 'f':
        ++pos_;
        if (!parse_ident("alse")) return false;
        break;
      case '"': {
        ++pos_;
        std::string_view s;
        if (!parse_string_content(s)) return false;
        break;
      }
      case '[':
      case '{':
        ++pos_;
        stack.push_back(static_cast<char>(c));
        opened = true;
        break;
      default: {
        if (c != '-' && !is_digit(c)) return error_peek(kExpectedValue);
        ParsedNumber n;
        if (!parse_number_at_cursor(n)) return false;
      }
    }
    // A scalar at the top level is the whole value; otherwise the innermost open bracket decides
    // what may follow.
    if (stack.empty()) return true;
    // After a value (or an opening bracket): close finished containers,
    // then position at the next value.
    bool accept_comma = !opened;
    // Runs once for each container that ends here: in "[[1]]" the 1 is followed by two closings
    // before the value is complete.
    for (;;) {
      const char frame = stack.back();
      if (!skip_white_space()) return error_peek(frame == '[' ? kEofList : kEofObject);
      const unsigned char d = peek_byte();
      if (d == ',' && accept_comma) {
        ++pos_;
        break;
      }
      if ((d == ']' && frame == '[') || (d == '}' && frame == '{')) {
        ++pos_;
        stack.pop_back();
        if (stack.empty()) return true;
        // A closed container is itself a finished value in its parent, so a comma may follow it
        // even if it was empty, as in "[[],1]".
        accept_comma = true;
        continue;
      }
      if (accept_comma) {
        return error_peek(frame == '[' ? kExpectedListCommaOrEnd : kExpectedObjectCommaOrEnd);
      }
      // Right after an opening bracket with no closing one, the cursor is already at the first
      // element or key.
      break;
    }
    // In an object the key and colon are consumed here, so the outer loop finds the cursor at a
    // value in both kinds of container.
    if (stack.back() == '{') {
      if (!skip_white_space()) return error_peek(kEofObject);
      if (peek_byte() != '"') return error_peek(kKeyMustBeString);
      ++pos_;
      std::string_view key;
      if (!parse_string_content(key)) return false;
      if (!parse_colon()) return false;
    }
  }
}

// --- where an array sits ----------------------------------------------------

std::optional<std::size_t> find_array(std::string_view text, std::span<const std::string_view> path) {
  // Walks down one object per name in the path and gives the byte offset of the array's opening
  // bracket. For {"a":{"b":[1]}} and the path a, b that is 10. An empty path asks for an array at
  // the top level. A missing key, an array on the way, a syntax error or a final value that is no
  // array gives no result.
  TextReader reader(text);
  for (const std::string_view name : path) {
    TextReader::Form form{};
    // The objects entered are never closed; the reader is local and is dropped once the offset is
    // known, so text after the array goes unchecked.
    if (!reader.begin_struct("an object", form) || form != TextReader::Form::map) return std::nullopt;
    TextReader::MapAccess map(reader);
    for (;;) {
      std::string_view key;
      bool has = false;
      if (!map.next_key(key, has) || !has || !reader.parse_colon()) return std::nullopt;
      // A key with escapes is read into the reader's scratch text, which
      // stepping over the value may reuse: compare it first.
      if (key == name) break;
      if (!reader.skip_value()) return std::nullopt;
    }
  }
  if (!reader.skip_white_space() || reader.peek_byte() != '[') return std::nullopt;
  // The cursor stands on the bracket itself, not past it, so the offset can start a fresh read of
  // the array.
  return reader.pos_;
}

}  // namespace dusklane::json
