#include "json/wide_escapes.hpp"

#include <gtest/gtest.h>

#include <string>

#include "json/json.hpp"

namespace dusklane::json {
namespace {

std::string escaped(std::string_view json) {
  std::string out;
  append_wide_escaped(out, json);
  return out;
}

TEST(JsonWideEscapes, WritesEveryCharacterPastLatin1AsAnEscape) {
  const struct {
    std::string json;
    std::string escaped;
  } cases[] = {
      {"", ""},
      {R"({"a":["b\"\\",1.5,null]})", R"({"a":["b\"\\",1.5,null]})"},
      // Latin-1 stays as it is, up to its last character.
      {"\"caf\xc3\xa9 \xc3\xbf\"", "\"caf\xc3\xa9 \xc3\xbf\""},
      {"\"\xc4\x80\"", R"("\u0100")"},
      {"\"\xd0\xa2\xd1\x80\xd0\xb5\xd0\xba 7\"", R"("\u0422\u0440\u0435\u043a 7")"},
      {"\"\xe2\x82\xac\xef\xbf\xbf\"", R"("\u20ac\uffff")"},
      // Past U+FFFF: a surrogate pair.
      {"\"\xf0\x9f\x8e\xb5!\"", R"("\ud83c\udfb5!")"},
      // A key, and the text right after a character.
      {"{\"\xd0\xa2\":\"x\xc3\x9f\xd1\x80\"}", "{\"\\u0422\":\"x\xc3\x9f\\u0440\"}"},
      // Bytes that are not UTF-8 stay as they are.
      {"\"a\xff\xc3\"", "\"a\xff\xc3\""},
  };
  for (const auto& c : cases) EXPECT_EQ(escaped(c.json), c.escaped) << c.json;
}

TEST(JsonWideEscapes, KeepsTheValue) {
  const std::string json =
      "{\"tracks\":[{\"title\":\"\xd0\x9f\xd0\xb5\xd1\x81\xd0\xbd\xd1\x8f\",\"artist\":\"Bj\xc3\xb6rk\"},"
      "{\"title\":\"\xe6\x98\x9f\xf0\x9f\x8c\x9f\",\"tags\":[\"\\u00e9\",\"plain\"]}],\"n\":3}";
  const std::string ascii = escaped(json);
  // What is left outside ASCII is Latin-1: two-byte sequences led by C2 or C3.
  for (std::size_t i = 0; i < ascii.size(); ++i) {
    const auto byte = static_cast<unsigned char>(ascii[i]);
    if (byte < 0x80) continue;
    EXPECT_TRUE(byte == 0xc2 || byte == 0xc3) << i;
    ++i;
  }
  const auto original = parse(json);
  const auto read_back = parse(ascii);
  ASSERT_TRUE(original && read_back);
  EXPECT_EQ(to_json(*read_back), to_json(*original));
  // Parts cut between characters give the same text.
  const std::size_t cut = json.find("\xe6");
  std::string in_parts;
  append_wide_escaped(in_parts, std::string_view(json).substr(0, cut));
  append_wide_escaped(in_parts, std::string_view(json).substr(cut));
  EXPECT_EQ(in_parts, ascii);
}

TEST(JsonWideEscapes, TellsAsciiTextWhereverTheFirstOtherByteSits) {
  EXPECT_TRUE(is_ascii(""));
  EXPECT_TRUE(is_ascii(std::string(100, 'a')));
  for (std::size_t at : {0u, 7u, 8u, 63u, 99u}) {
    std::string text(100, 'a');
    text[at] = '\x80';
    EXPECT_FALSE(is_ascii(text)) << at;
  }
}

}  // namespace
}  // namespace dusklane::json
