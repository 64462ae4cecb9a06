#include "json/text_reader.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dusklane::json {
namespace {

// The text from the array at `path` on, or none.
std::optional<std::string> array_at(std::string_view text, std::vector<std::string_view> path) {
  const auto at = find_array(text, path);
  if (!at) return std::nullopt;
  return std::string(text.substr(*at));
}

TEST(JsonFindArray, FindsANestedArrayWhateverStandsBeforeIt) {
  const struct {
    std::string text;
    std::string from_array;
  } cases[] = {
      {R"({"a":{"b":[1,"two"]}})", R"([1,"two"]}})"},
      // Brackets, braces and quotes inside strings, escaped backslashes before a closing quote.
      {R"({"x":"]}[{\"","a":{"y":["\\",{"b":"}"}],"b":["a\"]b"]}})", R"(["a\"]b"]}})"},
      {R"({"a":{"c":1.5e3,"d":"[","b":[]}})", "[]}}"},
      {" { \"a\" : { \"b\" : [ 1 ] } } ", "[ 1 ] } } "},
      // Keys are compared as read, escapes and all.
      {R"({"\u0061":{"x\"":1,"b":[{"b":[]}]}})", R"([{"b":[]}]}})"},
      // The array itself is not read.
      {R"({"a":{"b":[1,"cut)", R"([1,"cut)"},
  };
  for (const auto& c : cases) EXPECT_EQ(array_at(c.text, {"a", "b"}), c.from_array) << c.text;
}

TEST(JsonFindArray, AnswersNoneWhereTheTextHasNoSuchArray) {
  const char* const texts[] = {
      R"({"a":{"c":[1]}})",         // no member "b"
      R"({"a":[{"b":[1]}]})",       // "a" is no object
      R"({"a":{"b":{"0":1}}})",     // "b" is no array
      R"({"a":{"b":"[","b":[]}})",  // the first of repeated members counts
      R"({"a":{}})",
      R"([])",
      R"({"a":{"x":tru,"b":[1]}})",  // not JSON before it
      "",
  };
  for (const char* text : texts) EXPECT_FALSE(array_at(text, {"a", "b"})) << text;
}

}  // namespace
}  // namespace dusklane::json
