/*
 * Pins down the exact text that to_json writes and checks that reading it back restores the same
 * values. Scalars are compared with fixed texts, then floats and lists make the round trip through
 * from_json_text, and one list also goes through parse and from_value. Large inputs are there for
 * the growing output buffer and for the way lists are gathered, where a fault would not show at
 * small sizes.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "json/json.hpp"

namespace dusklane::json {
namespace {

TEST(JsonWriter, EscapesOnlyWhatJsonRequires) {
  EXPECT_EQ(to_json(std::string("quote\" back\\ slash/ é \x01\x1f\x7f")),
            "\"quote\\\" back\\\\ slash/ é \\u0001\\u001f\x7f\"");
  EXPECT_EQ(to_json(std::string("\b\t\n\f\r")), R"("\b\t\n\f\r")");
}

TEST(JsonWriter, WritesInvalidUtf8AsReplacementCharacters) {
  // One U+FFFD per maximal invalid subpart: the truncated 3-byte sequence
  // "\xE2\x82" is one subpart, the lone continuation byte another.
  EXPECT_EQ(to_json(std::string("a\xE2\x82"
                                "b\x80")),
            "\"a\xEF\xBF\xBD"
            "b\xEF\xBF\xBD\"");
}

TEST(JsonWriter, FloatsUseTheShortestTextAtTheirOwnWidth) {
  struct Case {
    double value;
    std::string_view f64;
  };
  // Whole numbers keep a ".0" so that they read back as floating. The plain form gives way to an
  // exponent at 1e16, and for small values somewhere between 0.00012 and 1e-7.
  const Case doubles[] = {
      {50.0, "50.0"},       {0.1, "0.1"},         {-2.5, "-2.5"},
      {0.0, "0.0"},         {-0.0, "-0.0"},       {1e20, "1e20"},
      {1e-7, "1e-7"},       {0.00012, "0.00012"}, {123456789.0, "123456789.0"},
      {1.5e300, "1.5e300"}, {1e16, "1e16"},       {1234567890123456.0, "1234567890123456.0"},
  };
  for (const Case& c : doubles) EXPECT_EQ(to_json(c.value), c.f64) << c.f64;
  // Widened to double first, 0.1f would come out as 0.10000000149011612.
  EXPECT_EQ(to_json(0.1f), "0.1");
  EXPECT_EQ(to_json(-14.2f), "-14.2");
  EXPECT_EQ(to_json(3.0f), "3.0");
  // JSON has no form for NaN or the infinities, so they become null and do not survive a round
  // trip.
  EXPECT_EQ(to_json(std::numeric_limits<double>::quiet_NaN()), "null");
  EXPECT_EQ(to_json(std::numeric_limits<double>::infinity()), "null");
  EXPECT_EQ(to_json(-std::numeric_limits<float>::infinity()), "null");
}

TEST(JsonWriter, FloatsReadBackToTheSameValue) {
  // 5e-324 and 1.7976931348623157e308 are the smallest and largest positive doubles, the places
  // where rounding in either direction would lose the value.
  const double doubles[] = {0.1, 1.0 / 3.0, 5e-324, 1.7976931348623157e308, 2.5e-5, 123.456};
  for (double d : doubles) {
    auto back = from_json_text<double>(to_json(d));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, d) << to_json(d);
  }
  const float floats[] = {0.1f, 1.0f / 3.0f, 1e-45f, 3.4028235e38f, -9.5f};
  for (float f : floats) {
    auto back = from_json_text<float>(to_json(f));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, f) << to_json(f);
  }
}

TEST(JsonWriter, WritesCompactContainersAndOptionals) {
  EXPECT_EQ(to_json(std::vector<std::string>{}), "[]");
  EXPECT_EQ(to_json(std::vector<std::int64_t>{1, -2, 3}), "[1,-2,3]");
  EXPECT_EQ(to_json(std::optional<std::string>{}), "null");
  EXPECT_EQ(to_json(std::optional<std::string>{"x"}), "\"x\"");
  EXPECT_EQ(to_json(std::vector<std::vector<bool>>{{}, {true, false}}), "[[],[true,false]]");
}

// Tens of megabytes, written in small pieces and then one piece larger than
// the whole text so far: nothing is lost while the buffer grows.
TEST(JsonWriter, LongTextsSurviveTheBufferGrowing) {
  std::vector<std::string> items;
  std::string expected = "[";
  for (int i = 0; i < 300'000; ++i) {
    const std::string number = std::to_string(i);
    // Every thousandth item ends in a quote, so escaping is mixed in with plain copying while the
    // buffer grows.
    const bool quoted = i % 1000 == 0;
    items.push_back("item " + number + (quoted ? "\"" : ""));
    expected += (i > 0 ? ",\"item " : "\"item ") + number + (quoted ? "\\\"\"" : "\"");
  }
  // The items so far come to about 4 million bytes, so doubling the buffer once would not make
  // room for this one.
  items.push_back(std::string(20'000'000, 'x'));
  expected += ",\"" + items.back() + "\"]";
  EXPECT_EQ(to_json(items), expected);
}

TEST(JsonLists, LongListsKeepTheirOrderInBothReadingModes) {
  std::vector<std::int64_t> numbers;
  // The values run from -500 to 1593, which mixes signs and digit counts.
  for (std::int64_t i = 0; i < 300; ++i) numbers.push_back(i * 7 - 500);
  const std::string text = to_json(numbers);
  auto from_text = from_json_text<std::vector<std::int64_t>>(text);
  ASSERT_TRUE(from_text);
  EXPECT_EQ(*from_text, numbers);
  auto tree = parse(text);
  ASSERT_TRUE(tree);
  auto from_tree = from_value<std::vector<std::int64_t>>(*tree);
  ASSERT_TRUE(from_tree);
  EXPECT_EQ(*from_tree, numbers);
  std::string bad = text;
  // The bad element goes in just before the closing bracket, so its last digit sits at column size
  // - 1, after 300 good elements have been read.
  bad.insert(bad.size() - 1, ",1.5");
  EXPECT_EQ(from_json_text<std::vector<std::int64_t>>(bad).error().outermost(),
            "invalid type: floating point `1.5`, expected i64 at line 1 column " + std::to_string(bad.size() - 1));
}

// Lists of every length around the steps of their gathering, up to several
// full blocks, come back whole and in order from text.
TEST(JsonLists, ListsOfAnyLengthComeBackWholeFromText) {
  for (std::size_t length : {0u, 1u, 64u, 65u, 129u, 300u, 65536u, 200001u, 600001u}) {
    std::vector<std::string> names;
    names.reserve(length);
    for (std::size_t i = 0; i < length; ++i) names.push_back("name " + std::to_string(i));
    auto read = from_json_text<std::vector<std::string>>(to_json(names));
    ASSERT_TRUE(read) << length;
    EXPECT_EQ(*read, names) << length;
    // The standard promises only that capacity is at least the length. Equality here means the
    // reader hands back a list with no spare room.
    EXPECT_EQ(read->capacity(), length) << "held beyond its length: " << length;
  }
}

}  // namespace
}  // namespace dusklane::json
