/*
 * Gives the value tree its number conversion, member lookup and deep equality. Each looks at the
 * kind before it touches the content, because std::get throws on the wrong alternative.
 */
#include "json/value.hpp"

namespace dusklane::json {

double Value::number_as_double() const {
  switch (kind()) {
    // Integers above 2^53 may be rounded.
    case Kind::unsigned_integer: return static_cast<double>(as_u64());
    case Kind::negative_integer: return static_cast<double>(as_negative());
    case Kind::floating: return as_float().value;
    default: return 0.0;
  }
}

const Value* Value::find(std::string_view key) const {
  if (kind() != Kind::object) return nullptr;
  for (const Member& m : as_object()) {
    // The pointer aims into this tree, so changing the object's members can invalidate it.
    if (m.first == key) return &m.second;
  }
  return nullptr;
}

bool operator==(const Value& a, const Value& b) {
  // Integer 3 and floating 3.0 already differ here.
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case Value::Kind::null: return true;
    case Value::Kind::boolean: return a.as_bool() == b.as_bool();
    case Value::Kind::unsigned_integer: return a.as_u64() == b.as_u64();
    case Value::Kind::negative_integer: return a.as_negative() == b.as_negative();
    // The literal is not compared: 3.0 equals 3e0.
    case Value::Kind::floating: return a.as_float().value == b.as_float().value;
    case Value::Kind::string: return a.as_string() == b.as_string();
    case Value::Kind::array: return a.as_array() == b.as_array();
    case Value::Kind::object: return a.as_object() == b.as_object();
  }
  return false;
}

}  // namespace dusklane::json
