#pragma once

// Compact JSON writer: no white space between tokens; strings escape only the
// quotation mark, the reverse solidus and control characters; floats use the
// shortest text that reads back to the same value at their own width, keep a
// fractional part when whole (50.0) and are written null when not finite.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace dusklane::json {

class Writer {
 public:
  Writer() { grow(256); }

  void null();
  void boolean(bool b);
  void u64(std::uint64_t v);
  void i64(std::int64_t v);
  void f32(float v);
  void f64(double v);
  void string(std::string_view s);

  void begin_object();
  // An object member's key; `key` is escaped like any string.
  void key(std::string_view key);
  // A key known to need no escaping (a record's own member key).
  void plain_key(std::string_view key);
  void end_object();
  void begin_array();
  void end_array();

  std::string take() {
    out_.resize(length_);
    length_ = 0;
    return std::move(out_);
  }

 private:
  // `n` bytes of room at the end of the text, already counted as written.
  char* room(std::size_t n) {
    if (out_.size() - length_ < n) grow(n);
    char* p = out_.data() + length_;
    length_ += n;
    return p;
  }
  void put(char c) { *room(1) = c; }
  void put(std::string_view s);
  void grow(std::size_t n);
  void separate() {
    if (need_comma_) put(',');
    need_comma_ = true;
  }
  void string_literal(std::string_view s);

  // The text is out_[0, length_); the rest of out_ is spare room.
  std::string out_;
  std::size_t length_ = 0;
  bool need_comma_ = false;
};

}  // namespace dusklane::json
