#pragma once

// Reading the player's JSON in tests: a member or an element, null when
// absent, so that chains such as member(member(event, "data"), "reason")
// read like the documents they look into.

#include <cstddef>
#include <string_view>

#include "json/json.hpp"
#include "platform/error.hpp"

namespace dusklane::mpv {

inline const json::Value& null_value() {
  static const json::Value null;
  return null;
}

inline const json::Value& member(const json::Value& object, std::string_view key) {
  const json::Value* found = object.find(key);
  return found != nullptr ? *found : null_value();
}

inline const json::Value& element(const json::Value& array, std::size_t index) {
  if (array.kind() != json::Value::Kind::array || index >= array.as_array().size()) return null_value();
  return array.as_array()[index];
}

// The items of an array; none for anything else.
inline const json::Value::Array& items(const json::Value& array) {
  static const json::Value::Array none;
  return array.kind() == json::Value::Kind::array ? array.as_array() : none;
}

// The tree of a test's own well-formed JSON text.
inline json::Value parse_json(std::string_view text) { return MUST(json::parse(text)); }

}  // namespace dusklane::mpv
