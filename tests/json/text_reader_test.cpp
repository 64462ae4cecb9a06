/*
 * Pins down how JSON text is read: into a Value tree by parse, into C++ types by from_json_text
 * and from_value, and piecewise by TextReader. Faults are compared as whole messages with line and
 * column, so a change in wording or in how far the reader has advanced shows up here. The limits
 * on nesting and number range are checked from both sides, with the last accepted input next to
 * the first refused one.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "json/json.hpp"
#include "json/text_reader.hpp"

namespace dusklane::json {
namespace {

// A text that parses gives "<no error>", so an unexpected success fails the comparison and prints
// its text instead of asking a good result for its error.
std::string parse_error(std::string_view text) {
  auto result = parse(text);
  return result ? std::string("<no error>") : result.error().outermost();
}

TEST(JsonParse, KeepsMemberOrderRepeatsAndNumberForms) {
  auto value = parse(R"({"b":1,"a":[3.0,1e3,-7,18446744073709551615,-0],"b":null})");
  ASSERT_TRUE(value) << value.error().outermost();
  // Members are kept as a sequence of pairs in text order, not as a map, so both "b" members
  // survive and can be reached by position.
  const auto& members = value->as_object();
  ASSERT_EQ(members.size(), 3u);
  EXPECT_EQ(members[0].first, "b");
  EXPECT_EQ(members[1].first, "a");
  EXPECT_EQ(members[2].first, "b");
  EXPECT_TRUE(members[2].second.is_null());
  EXPECT_EQ(value->find("b")->as_u64(), 1u);  // the first of repeated keys
  EXPECT_EQ(value->find("c"), nullptr);
  const auto& numbers = members[1].second.as_array();
  EXPECT_EQ(numbers[0].kind(), Value::Kind::floating);
  EXPECT_EQ(numbers[0].as_float().literal, "3.0");
  // The form decides the kind, not the value: 1e3 is whole but has an exponent, so it is floating.
  EXPECT_EQ(numbers[1].kind(), Value::Kind::floating);
  EXPECT_EQ(numbers[1].as_float().value, 1000.0);
  EXPECT_EQ(numbers[2].kind(), Value::Kind::negative_integer);
  EXPECT_EQ(numbers[2].as_negative(), -7);
  // This is the largest u64. Held as a double it would round up to 2^64.
  EXPECT_EQ(numbers[3].as_u64(), 18446744073709551615u);
  // "-0" is not a negative integer.
  EXPECT_EQ(numbers[4].kind(), Value::Kind::floating);
  // Writing goes by the value and not the original spelling, so 1e3 comes back as 1000.0 and -0 as
  // -0.0.
  EXPECT_EQ(to_json(*value), R"({"b":1,"a":[3.0,1000.0,-7,18446744073709551615,-0.0],"b":null})");
}

TEST(JsonParse, DecodesEscapes) {
  auto value = parse(R"("a\"\\\/\b\f\n\r\t\u00e9\ud83c\udfb5")");
  ASSERT_TRUE(value);
  EXPECT_EQ(value->as_string(), "a\"\\/\b\f\n\r\t\xC3\xA9\xF0\x9F\x8E\xB5");
}

TEST(JsonParse, SyntaxFaultsNameTheirPlace) {
  struct Case {
    std::string_view text;
    std::string_view error;
  };
  const Case cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"   ", "EOF while parsing a value at line 1 column 3"},
      {"[1,2", "EOF while parsing a list at line 1 column 4"},
      {"{\"a\":1", "EOF while parsing an object at line 1 column 6"},
      {"\"abc", "EOF while parsing a string at line 1 column 4"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"{\"a\":1,}", "trailing comma at line 1 column 8"},
      {"1 2", "trailing characters at line 1 column 3"},
      {"[1]\n\n  x", "trailing characters at line 3 column 3"},
      {"nul", "EOF while parsing a value at line 1 column 3"},
      {"nulx", "expected ident at line 1 column 4"},
      {"x", "expected value at line 1 column 1"},
      {"01", "invalid number at line 1 column 2"},
      {"1.", "EOF while parsing a value at line 1 column 2"},
      {"1.x", "invalid number at line 1 column 3"},
      {"1e", "EOF while parsing a value at line 1 column 2"},
      {"-x", "invalid number at line 1 column 2"},
      {"1e400", "number out of range at line 1 column 5"},
      {R"("\x")", "invalid escape at line 1 column 3"},
      {R"("\u12g4")", "invalid escape at line 1 column 7"},
      {R"("\udc00")", "lone trailing surrogate in hex escape at line 1 column 7"},
      {R"("\ud800x")", "lone leading surrogate in hex escape at line 1 column 8"},
      {"\"a\tb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"\"\xC3\x28\"", "invalid unicode code point at line 1 column 4"},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_error(c.text), c.error) << c.text;
}

TEST(JsonParse, TinyExponentReadsAsZero) {
  // Too small a number rounds to zero, while too large a one, such as 1e400, is an error.
  auto value = parse("1e-400");
  ASSERT_TRUE(value);
  EXPECT_EQ(value->as_float().value, 0.0);
}

// The 128th opening bracket is refused as soon as it is read, so the remaining brackets cost no
// stack. 127 levels still parse.
TEST(JsonParse, RefusesDeepNestingWithoutExhaustingTheStack) {
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  EXPECT_EQ(parse_error(deep), "recursion limit exceeded at line 1 column 128");
  const std::string ok = std::string(127, '[') + std::string(127, ']');
  EXPECT_TRUE(parse(ok));
}

// A skim finds the container a checked read would step over, by its strings
// and brackets; where they do not close it moves nothing.
TEST(JsonSkim, FindsTheContainerACheckedReadStepsOver) {
  // The first two texts go on after their container, so equal positions also prove that neither
  // read runs past the closing bracket. Brackets inside strings must not count, nor must a quote
  // after a backslash end the string.
  for (const std::string_view text : {
           R"({"a":[1,{"b":"}]"}],"c":null} ,)",
           R"( [ "\\", "\"]", {} ] ])",
           R"({"title":"{[ \u007b","x":[[[]]]})",
       }) {
    TextReader skimmed(text), checked(text);
    std::string_view skim, skip;
    ASSERT_TRUE(skimmed.skim_container_text(skim)) << text;
    ASSERT_TRUE(checked.skip_value_text(skip)) << text;
    EXPECT_EQ(skim, skip) << text;
    EXPECT_EQ(skimmed.position(), checked.position()) << text;
  }
  // The last text ends in a lone backslash, so skipping the escaped byte must not step past the
  // end. In every case the position stays at 0 and no fault is set, which leaves the reader free
  // for a checked read.
  for (const std::string_view text : {R"({"a":"}")", R"([1, [2])", R"("{}")", "17", "", "  ", R"({"a":"\)"}) {
    TextReader reader(text);
    std::string_view skim;
    EXPECT_FALSE(reader.skim_container_text(skim)) << text;
    EXPECT_EQ(reader.position(), 0u) << text;
    EXPECT_FALSE(reader.fault().failed) << text;
  }
}

// Argument texts that cannot be read as a whole, whatever key holds the
// fault: the text names the fault and where it is, so that a call is never
// answered as if its arguments were missing.
TEST(JsonParse, UnreadableArgumentTextsNameTheirFault) {
  const auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  struct Case {
    std::string text;
    std::string_view error;
  };
  // Enclosing objects count towards the nesting limit: one object and 127 arrays make 128 levels.
  // The first column is the 8 bytes of {"path": plus 127 brackets, which is 135.
  const Case cases[] = {
      {R"({"path":)" + nested(127) + "}", "recursion limit exceeded at line 1 column 135"},
      {R"({"index":1,"extra":{"a":)" + nested(126) + "}}", "recursion limit exceeded at line 1 column 150"},
      {R"({"path":"\ud800"})", "lone leading surrogate in hex escape at line 1 column 16"},
      {R"({"path":"\udc00"})", "lone trailing surrogate in hex escape at line 1 column 15"},
      {R"({"index":0,"path":"a\ud800\u0041"})", "lone leading surrogate in hex escape at line 1 column 32"},
      {R"({"positionSeconds":1e400})", "number out of range at line 1 column 24"},
      {R"({"positionSeconds":-1e400})", "number out of range at line 1 column 25"},
      {R"({"positionSeconds":NaN})", "expected value at line 1 column 20"},
      {R"({"positionSeconds":Infinity})", "expected value at line 1 column 20"},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_error(c.text), c.error) << c.text;
  // One level less is within the limit.
  EXPECT_TRUE(parse(R"({"path":)" + nested(126) + "}"));
}

TEST(JsonParse, ArgumentValuesAndTextAgreeOnTypes) {
  // A float literal is never an integer, whatever its value.
  auto value = parse("3.0");
  ASSERT_TRUE(value);
  // A Value carries no place in a text, so from_value gives the bare message, and from_json_text
  // gives the same one with line and column added.
  auto as_u64 = from_value<std::uint64_t>(*value);
  ASSERT_FALSE(as_u64);
  EXPECT_EQ(as_u64.error().outermost(), "invalid type: floating point `3.0`, expected u64");
  auto from_text = from_json_text<std::uint64_t>("3.0");
  ASSERT_FALSE(from_text);
  EXPECT_EQ(from_text.error().outermost(), "invalid type: floating point `3.0`, expected u64 at line 1 column 3");
  // 2^63 is one more than an i64 can hold. It is still an integer, so the fault is an invalid
  // value and not an invalid type.
  auto big = from_json_text<std::int64_t>("9223372036854775808");
  ASSERT_FALSE(big);
  EXPECT_EQ(big.error().outermost(), "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 19");
  auto float_for_int = from_json_text<std::int64_t>("1e3");
  ASSERT_FALSE(float_for_int);
  EXPECT_EQ(float_for_int.error().outermost(),
            "invalid type: floating point `1000.0`, expected i64 at line 1 column 3");
  // The string is decoded and then escaped again for the message, which keeps its newline from
  // breaking the line. Column 14 is the closing quote.
  auto escaped = from_json_text<bool>(R"("say \"hi\"\n")");
  ASSERT_FALSE(escaped);
  EXPECT_EQ(escaped.error().outermost(),
            R"(invalid type: string "say \"hi\"\n", expected a boolean at line 1 column 14)");
}

}  // namespace
}  // namespace dusklane::json
