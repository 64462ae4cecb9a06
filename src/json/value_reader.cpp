/*
 * Reads typed values out of an already built value tree, with the same calls that TextReader
 * offers for raw text. Each read tests the kind of the current node, then either fills its output
 * and returns true or records a fault through fail and returns false. The fault object is reached
 * through a pointer, and a later failure overwrites an earlier one, so callers should stop at the
 * first false.
 */
#include "json/value_reader.hpp"

#include <limits>

#include "json/unexpected.hpp"

namespace dusklane::json {

bool ValueReader::fail(std::string message) {
  fault_->failed = true;
  // A tree node does not know where it stood in the text, so the fault is marked as having no
  // position.
  fault_->positioned = false;
  fault_->message = std::move(message);
  return false;
}

bool ValueReader::invalid_type(std::string_view expected) {
  return fail(invalid_type_text(unexpected_value(*value_), expected));
}

bool ValueReader::read_string(std::string& out, std::string_view expected) {
  if (value_->kind() != Value::Kind::string) return invalid_type(expected);
  out = value_->as_string();
  return true;
}

bool ValueReader::read_bool(bool& out) {
  if (value_->kind() != Value::Kind::boolean) return invalid_type("a boolean");
  out = value_->as_bool();
  return true;
}

bool ValueReader::read_unsigned(std::uint64_t& out, std::uint64_t max, std::string_view expected) {
  switch (value_->kind()) {
    case Value::Kind::unsigned_integer:
      // A number of the right type but out of range is an invalid value, not an invalid type: with
      // a max of 255, 300 gives "invalid value: integer `300`".
      if (value_->as_u64() > max) {
        return fail(invalid_value_text(unexpected_unsigned(value_->as_u64()), expected));
      }
      out = value_->as_u64();
      return true;
    case Value::Kind::negative_integer:
      return fail(invalid_value_text(unexpected_signed(value_->as_negative()), expected));
    default: return invalid_type(expected);
  }
}

bool ValueReader::read_signed(std::int64_t& out, std::string_view expected) {
  switch (value_->kind()) {
    case Value::Kind::unsigned_integer:
      // The limit is cast to unsigned so both sides compare as 64-bit unsigned:
      // 9223372036854775807 passes, 9223372036854775808 is refused, and the cast below cannot
      // overflow.
      if (value_->as_u64() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        return fail(invalid_value_text(unexpected_unsigned(value_->as_u64()), expected));
      }
      out = static_cast<std::int64_t>(value_->as_u64());
      return true;
    case Value::Kind::negative_integer: out = value_->as_negative(); return true;
    default: return invalid_type(expected);
  }
}

bool ValueReader::read_float(double& out, std::string_view expected) {
  if (!value_->is_number()) return invalid_type(expected);
  out = value_->number_as_double();
  return true;
}

bool ValueReader::read_enum(std::size_t& index, std::span<const std::string_view> names) {
  const std::string* name = nullptr;
  const Value* payload = nullptr;
  if (value_->kind() == Value::Kind::string) {
    name = &value_->as_string();
  } else if (value_->kind() == Value::Kind::object) {
    const auto& members = value_->as_object();
    if (members.size() != 1) return fail(invalid_value_text("map", "map with a single key"));
    name = &members.front().first;
    payload = &members.front().second;
  } else {
    return invalid_type("string or map");
  }
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] != *name) continue;
    // The content is checked only once the name has matched, so an unknown name is reported as
    // such whatever its value. A plain string has no payload and skips this test.
    if (payload != nullptr && !payload->is_null()) {
      return fail(invalid_type_text(unexpected_value(*payload), "unit"));
    }
    index = i;
    return true;
  }
  return fail(unknown_variant_text(*name, names));
}

bool ValueReader::begin_struct(std::string_view expected, Form& form) {
  switch (value_->kind()) {
    case Value::Kind::object: form = Form::map; return true;
    case Value::Kind::array: form = Form::seq; return true;
    default: return invalid_type(expected);
  }
}

bool ValueReader::begin_seq(std::string_view expected) {
  return value_->kind() == Value::Kind::array || invalid_type(expected);
}

bool ValueReader::SeqAccess::end() {
  // The fault gives the whole array's length, not the number left over: with three elements and
  // two taken it reads "invalid length 3, expected fewer elements in array".
  if (next_ == array_.size()) return true;
  return r_.fail(invalid_length_text(array_.size(), "fewer elements in array"));
}

}  // namespace dusklane::json
