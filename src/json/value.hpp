#pragma once

// A parsed JSON document as a tree. Objects keep their members in document
// order, repeated keys included, and numbers keep the form they were written
// in: 3 is an integer, 3.0 and 3e0 are floats (with their literal text).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace dusklane::json {

class Value {
 public:
  using Array = std::vector<Value>;
  using Member = std::pair<std::string, Value>;
  using Object = std::vector<Member>;

  // A number written with a fraction or an exponent. `literal` is the text as
  // it stood in the document; empty for a float made in code.
  struct Float {
    double value = 0.0;
    std::string literal;
  };

  // Non-negative integers are unsigned, negative ones signed (so an integer
  // in the i64 range that is not negative is always `unsigned_integer`).
  enum class Kind : std::uint8_t {
    null,
    boolean,
    unsigned_integer,
    negative_integer,
    floating,
    string,
    array,
    object,
  };

  Value() = default;
  Value(std::nullptr_t) {}
  Value(bool b) : data_(b) {}
  Value(double d) : data_(Float{d, {}}) {}
  Value(Float f) : data_(std::move(f)) {}
  Value(std::string s) : data_(std::move(s)) {}
  Value(std::string_view s) : data_(std::string(s)) {}
  Value(const char* s) : data_(std::string(s)) {}
  Value(Array a) : data_(std::move(a)) {}
  Value(Object o) : data_(std::move(o)) {}

  static Value from_u64(std::uint64_t v) { return Value(Tag{}, v); }
  static Value from_i64(std::int64_t v) {
    return v >= 0 ? Value(Tag{}, static_cast<std::uint64_t>(v)) : Value(Tag{}, v);
  }

  Kind kind() const { return static_cast<Kind>(data_.index()); }
  bool is_null() const { return kind() == Kind::null; }
  bool is_integer() const { return kind() == Kind::unsigned_integer || kind() == Kind::negative_integer; }
  bool is_number() const { return is_integer() || kind() == Kind::floating; }

  // Accessors; each requires the matching kind.
  bool as_bool() const { return std::get<bool>(data_); }
  std::uint64_t as_u64() const { return std::get<std::uint64_t>(data_); }
  std::int64_t as_negative() const { return std::get<std::int64_t>(data_); }
  const Float& as_float() const { return std::get<Float>(data_); }
  const std::string& as_string() const { return std::get<std::string>(data_); }
  const Array& as_array() const { return std::get<Array>(data_); }
  Array& as_array() { return std::get<Array>(data_); }
  const Object& as_object() const { return std::get<Object>(data_); }
  Object& as_object() { return std::get<Object>(data_); }

  // Any number as a double (integers converted).
  double number_as_double() const;

  // The first member named `key` of an object, or nullptr (also when this is
  // not an object).
  const Value* find(std::string_view key) const;

  friend bool operator==(const Value& a, const Value& b);

 private:
  struct Tag {};
  Value(Tag, std::uint64_t v) : data_(v) {}
  Value(Tag, std::int64_t v) : data_(v) {}

  std::variant<std::monostate, bool, std::uint64_t, std::int64_t, Float, std::string, Array, Object> data_;
};

}  // namespace dusklane::json
