#pragma once

// Reading answer bodies in tests: a value, or the reader's message without
// its " at line L column C" position.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "json/json.hpp"

namespace dusklane::server::testing {

template <class T>
T read_ok(std::string_view body) {
  auto value = json::from_json_text<T>(body);
  EXPECT_TRUE(value) << body << ": " << value.error().full_text();
  return value ? std::move(*value) : T{};
}

template <class T>
std::string read_error(std::string_view body) {
  const auto value = json::from_json_text<T>(body);
  if (value) return "(read)";
  std::string message = value.error().outermost();
  if (const std::size_t at = message.rfind(" at line "); at != std::string::npos) message.resize(at);
  return message;
}

// One faulty body and the message it must fail with.
struct FaultCase {
  std::string (*read)(std::string_view);
  std::string body;
  std::string message;
};

inline void expect_faults(const std::vector<FaultCase>& cases) {
  for (const FaultCase& c : cases) EXPECT_EQ(c.read(c.body), c.message) << c.body;
}

}  // namespace dusklane::server::testing
