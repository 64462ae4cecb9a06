#pragma once

// Reads values straight from JSON text, one token at a time, so a record can
// be filled without first building a document tree. Every failure is recorded
// as the reader's fault (with " at line L column C") and reported by a false
// return; callers stop at the first false.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "json/fault.hpp"
#include "json/value.hpp"

namespace dusklane::json {

class TextReader {
 public:
  // Containers nested deeper than this are refused ("recursion limit exceeded").
  static constexpr int max_depth = 128;

  explicit TextReader(std::string_view text) : text_(text) {}
  TextReader(const TextReader&) = delete;
  TextReader& operator=(const TextReader&) = delete;

  // --- scalars at the cursor -------------------------------------------------
  // `expected` names what the caller wanted, for the invalid-type text.
  bool read_string(std::string& out, std::string_view expected = "a string");
  bool read_bool(bool& out);
  // An integer in 0..max.
  bool read_unsigned(std::uint64_t& out, std::uint64_t max, std::string_view expected);
  // An integer in the i64 range.
  bool read_signed(std::int64_t& out, std::string_view expected);
  // Any number.
  bool read_float(double& out, std::string_view expected);
  // Consumes a null when one stands at the cursor and says so; anything else
  // is left for the caller.
  bool read_null(bool& is_null);
  // An enumeration value: its name as a string, or an object of one member
  // whose key is the name and whose value is null. `index` is the position in
  // `names`.
  bool read_enum(std::size_t& index, std::span<const std::string_view> names);
  // Any value, as a tree.
  bool read_any(Value& out);
  // Steps over one well-formed value of any depth.
  bool skip_value();
  // The same, giving the value's text (white space before it left out).
  bool skip_value_text(std::string_view& out);
  // The text of the object or array at the cursor, found by its strings and
  // brackets alone, several times faster than skip_value_text: nothing else
  // in it is checked, so it suits a text to be compared with one read and
  // checked before. False, with the cursor and the fault left as they were,
  // where no container stands at the cursor or its brackets do not close.
  bool skim_container_text(std::string_view& out);

  // Where the cursor stands, and a return to where it stood, to read a value
  // after all that was stepped over.
  std::size_t position() const { return pos_; }
  void return_to(std::size_t position) { pos_ = position; }

  // --- containers ---------------------------------------------------------------
  enum class Form { map, seq };
  // A record: an object (map) or its array form (seq). Anything else is an
  // invalid type naming `expected`.
  bool begin_struct(std::string_view expected, Form& form);
  // Closes what begin_struct opened. `ok` is the result of reading the
  // members; on failure the fault is positioned where reading stopped.
  bool end_struct(Form form, bool ok);
  bool begin_seq(std::string_view expected);
  bool end_seq(bool ok) { return end_struct(Form::seq, ok); }

  class MapAccess {
   public:
    explicit MapAccess(TextReader& r) : r_(r) {}
    // The next key, or has == false at the end of the object.
    bool next_key(std::string_view& key, bool& has) { return r_.next_key(key, has, first_); }
    template <class C, class T>
    bool read_value(T& out) {
      return r_.parse_colon() && C::read(r_, out);
    }
    bool skip_value() { return r_.parse_colon() && r_.skip_value(); }
    TextReader& reader() { return r_; }

   private:
    TextReader& r_;
    bool first_ = true;
  };

  class SeqAccess {
   public:
    explicit SeqAccess(TextReader& r) : r_(r) {}
    // Whether another element follows.
    bool next(bool& has) { return r_.next_element(has, first_); }
    template <class C, class T>
    bool read_element(T& out) {
      return C::read(r_, out);
    }
    // Elements left over are found by end_struct.
    bool end() { return true; }
    // The number of elements, when known in advance (never from text).
    std::size_t size_hint() const { return 0; }
    TextReader& reader() { return r_; }

   private:
    TextReader& r_;
    bool first_ = true;
  };

  // Only white space may follow the value.
  bool finish();

  // Records a fault found while checking a value's meaning; it gets its
  // position from the enclosing value. Returns false.
  bool fail(std::string message);
  // Records a fault at the current position. Returns false.
  bool fail_here(std::string message);

  const Fault& fault() const { return fault_; }

 private:
  friend class MapAccess;
  friend class SeqAccess;
  friend std::optional<std::size_t> find_array(std::string_view, std::span<const std::string_view>);
  enum class Number { unsigned_integer, negative_integer, floating };
  struct ParsedNumber {
    Number kind;
    std::uint64_t u = 0;
    std::int64_t i = 0;
    double f = 0.0;
  };

  bool next_key(std::string_view& key, bool& has, bool& first);
  bool next_element(bool& has, bool& first);
  bool step_to_entry(char close, std::string_view eof, std::string_view comma_or_close, bool& first, bool& at_close);
  bool parse_colon();

  bool at_end() const { return pos_ >= text_.size(); }
  unsigned char peek_byte() const { return static_cast<unsigned char>(text_[pos_]); }
  // Skips white space; false at the end of the text.
  bool skip_white_space();

  bool parse_string_content(std::string_view& out);  // after the opening quote
  bool parse_escape(std::string& out);
  bool decode_hex_escape(std::uint16_t& out);
  bool parse_ident(std::string_view rest);
  bool parse_number(bool positive, ParsedNumber& out);  // after a '-' if negative
  bool parse_number_at_cursor(ParsedNumber& out);
  bool invalid_type_at_cursor(std::string_view expected);
  bool read_any_at_depth(Value& out);
  bool read_items(Value::Array& items);       // after '['
  bool read_members(Value::Object& members);  // after '{'
  bool enter();
  void leave() { ++remaining_depth_; }

  bool error_here(std::string_view code);  // at the current index
  bool error_peek(std::string_view code);  // at the next byte
  void fix_position();
  void set_fault(std::string message, std::size_t index);

  std::string_view text_;
  std::size_t pos_ = 0;
  int remaining_depth_ = max_depth;
  std::string scratch_;
  Fault fault_;
};

// --- where an array sits ------------------------------------------------------

// Where the array sits that is reached from the document's root through the
// object members named in `path` (where an answer's record list belongs);
// none when the text has no array there or is not JSON up to it. Members
// before the wanted ones are stepped over, the array itself is not.
std::optional<std::size_t> find_array(std::string_view text, std::span<const std::string_view> path);

}  // namespace dusklane::json
