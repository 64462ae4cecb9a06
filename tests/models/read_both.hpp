#pragma once

// Reads a record both ways the program does: from JSON text, and from the
// parsed argument value of the same text.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "models/models.hpp"

namespace dusklane::testing {

// The error text of reading `text`, or "<ok>".
template <class T>
std::string text_error(std::string_view text) {
  auto result = json::from_json_text<T>(text);
  return result ? std::string("<ok>") : result.error().outermost();
}

template <class T>
std::string value_error(std::string_view text) {
  auto value = json::parse(text);
  if (!value) return "<not JSON: " + value.error().outermost() + ">";
  auto result = json::from_value<T>(*value);
  return result ? std::string("<ok>") : result.error().outermost();
}

// A case rejected in both modes with the same fault: the argument value gives
// `error`, the text gives `error` followed by its position.
struct Rejected {
  std::string text;
  std::string_view error;
};

template <class T>
void expect_rejected_both_ways(const Rejected& c) {
  EXPECT_EQ(value_error<T>(c.text), c.error) << c.text;
  const std::string from_text = text_error<T>(c.text);
  EXPECT_EQ(from_text.substr(0, c.error.size()), c.error) << c.text;
  EXPECT_NE(from_text.find(" at line "), std::string::npos) << from_text;
}

// Reads `text` both ways; both must succeed with the same record.
template <class T>
T read_both_ways(std::string_view text) {
  auto from_text = json::from_json_text<T>(text);
  EXPECT_TRUE(from_text) << text << ": " << from_text.error().outermost();
  auto value = json::parse(text);
  EXPECT_TRUE(value);
  auto from_value = json::from_value<T>(*value);
  EXPECT_TRUE(from_value) << text << ": " << from_value.error().outermost();
  if (!from_text || !from_value) return T{};
  EXPECT_EQ(*from_text, *from_value);
  return *from_text;
}

}  // namespace dusklane::testing
