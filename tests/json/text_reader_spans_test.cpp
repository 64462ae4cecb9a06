#include "json/text_reader.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace dusklane::json {
namespace {

// The elements' texts of the array at `path`, or none.
std::optional<std::vector<std::string>> elements_at(std::string_view text, std::vector<std::string_view> path) {
  const auto at = find_array(text, path);
  if (!at) return std::nullopt;
  const auto spans = array_at(text, *at);
  if (!spans) return std::nullopt;
  EXPECT_EQ(text[spans->array.offset], '[');
  EXPECT_EQ(text[spans->array.offset + spans->array.size - 1], ']');
  std::vector<std::string> texts;
  for (const TextSpan& element : spans->elements) texts.emplace_back(text.substr(element.offset, element.size));
  return texts;
}

using Texts = std::vector<std::string>;

TEST(JsonArraySpans, FindsTheElementsOfANestedArrayWhateverStandsBeforeIt) {
  const struct {
    std::string text;
    Texts elements;
  } cases[] = {
      {R"({"a":{"b":[1,"two",{"three":[3]},null]}})", {"1", R"("two")", R"({"three":[3]})", "null"}},
      // Brackets, braces and quotes inside strings, escaped backslashes before a closing quote.
      {R"({"x":"]}[{\"","a":{"y":["\\",{"b":"}"}],"b":["a\"]b","c\\\\",["]"]]}})",
       {R"("a\"]b")", R"("c\\\\")", R"(["]"])"}},
      {R"({"a":{"c":1.5e3,"d":"[","b":[]}})", {}},
      {" { \"a\" : { \"b\" : [ 1 , { \"k\" : [ ] } ] } } ", {"1", R"({ "k" : [ ] })"}},
      {R"({"a":{"b":[-0.5,true,false]}})", {"-0.5", "true", "false"}},
      // Keys are compared as read, escapes and all.
      {R"({"\u0061":{"x\"":1,"b":[{"b":[]}]}})", {R"({"b":[]})"}},
  };
  for (const auto& c : cases) {
    const auto found = elements_at(c.text, {"a", "b"});
    ASSERT_TRUE(found) << c.text;
    EXPECT_EQ(*found, c.elements) << c.text;
  }
}

TEST(JsonArraySpans, AnswersNoneWhereTheTextHasNoSuchArray) {
  const char* const texts[] = {
      R"({"a":{"c":[1]}})",        // no member "b"
      R"({"a":[{"b":[1]}]})",      // "a" is no object
      R"({"a":{"b":{"0":1}}})",    // "b" is no array
      R"({"a":{"b":"[","b":[]}})", // the first of repeated members counts
      R"({"a":{}})",
      R"([])",
      R"({"a":{"b":[1,"cut)",      // cut short
      R"({"a":{"b":[1,2)",
      R"({"a":{"x":tru,"b":[1]}})",  // not JSON before it
      R"({"a":{"b":[1 2]}})",
      R"({"a":{"b":[1,]}})",
      "",
  };
  for (const char* text : texts) EXPECT_FALSE(elements_at(text, {"a", "b"})) << text;
}

}  // namespace
}  // namespace dusklane::json
