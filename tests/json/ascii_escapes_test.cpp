#include "json/ascii_escapes.hpp"

#include <gtest/gtest.h>

#include <string>

#include "json/json.hpp"

namespace dusklane::json {
namespace {

std::string escaped(std::string_view json) {
  std::string out;
  append_ascii_escaped(out, json);
  return out;
}

TEST(JsonAsciiEscapes, WritesEveryCharacterOutsideAsciiAsAnEscape) {
  // For the pair, U+1F3B5 less 0x10000 is 0xF3B5: its upper bits 0x3C give d83c and its lower ten
  // bits 0x3B5 give dfb5.
  const struct {
    std::string json;
    std::string escaped;
  } cases[] = {
      {"", ""},
      {R"({"a":["b\"\\",1.5,null]})", R"({"a":["b\"\\",1.5,null]})"},
      {"\"caf\xc3\xa9\"", R"("caf\u00e9")"},
      {"\"\xd0\xa2\xd1\x80\xd0\xb5\xd0\xba 7\"", R"("\u0422\u0440\u0435\u043a 7")"},
      {"\"\xe2\x82\xac\xef\xbf\xbf\"", R"("\u20ac\uffff")"},
      // Past U+FFFF: a surrogate pair.
      {"\"\xf0\x9f\x8e\xb5!\"", R"("\ud83c\udfb5!")"},
      // A key, and the text right after a character.
      {"{\"\xc3\xbc\":\"x\xc3\x9f\"}", R"({"\u00fc":"x\u00df"})"},
      // Bytes that are not UTF-8 stay as they are.
      {"\"a\xff\xc3\"", "\"a\xff\xc3\""},
  };
  for (const auto& c : cases) EXPECT_EQ(escaped(c.json), c.escaped) << c.json;
}

TEST(JsonAsciiEscapes, KeepsTheValue) {
  const std::string json =
      "{\"tracks\":[{\"title\":\"\xd0\x9f\xd0\xb5\xd1\x81\xd0\xbd\xd1\x8f\",\"artist\":\"Bj\xc3\xb6rk\"},"
      "{\"title\":\"\xe6\x98\x9f\xf0\x9f\x8c\x9f\",\"tags\":[\"\\u00e9\",\"plain\"]}],\"n\":3}";
  const std::string ascii = escaped(json);
  EXPECT_TRUE(is_ascii(ascii));
  const auto original = parse(json);
  const auto read_back = parse(ascii);
  ASSERT_TRUE(original && read_back);
  EXPECT_EQ(to_json(*read_back), to_json(*original));
  // Parts cut between characters give the same text.
  const std::size_t cut = json.find("\xe6");
  std::string in_parts;
  append_ascii_escaped(in_parts, std::string_view(json).substr(0, cut));
  append_ascii_escaped(in_parts, std::string_view(json).substr(cut));
  EXPECT_EQ(in_parts, ascii);
}

TEST(JsonAsciiEscapes, TellsAsciiTextWhereverTheFirstOtherByteSits) {
  EXPECT_TRUE(is_ascii(""));
  EXPECT_TRUE(is_ascii(std::string(100, 'a')));
  // These places are the first byte, both sides of an eight-byte step, the end of a 64-byte block,
  // and the last byte, which lies past the final full step of eight.
  for (std::size_t at : {0u, 7u, 8u, 63u, 99u}) {
    std::string text(100, 'a');
    text[at] = '\x80';
    EXPECT_FALSE(is_ascii(text)) << at;
  }
}

}  // namespace
}  // namespace dusklane::json
