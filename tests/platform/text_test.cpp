#include "platform/text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dusklane::text {
namespace {

const std::string kFffd = "\xEF\xBF\xBD";

std::string repeat(const std::string& piece, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += piece;
  return out;
}

TEST(Text, LossyDecodingReplacesEachMaximalInvalidSubpart) {
  struct Case {
    std::string input;
    std::string expected;
  };
  const Case cases[] = {
      {"plain ascii", "plain ascii"},
      {"caf\xC3\xA9", "caf\xC3\xA9"},
      // The Unicode standard's worked example (U+FFFD substitution of
      // maximal subparts).
      {"\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
       "a" + repeat(kFffd, 3) + "b" + kFffd + "c" + repeat(kFffd, 2) + "d"},
      {"\xC0\xAF", repeat(kFffd, 2)},             // overlong: no valid prefix
      {"\xE0\x80\xAF", repeat(kFffd, 3)},         // overlong three-byte form
      {"\xED\xA0\x80x", repeat(kFffd, 3) + "x"},  // surrogate
      {"\xF4\x90\x80\x80", repeat(kFffd, 4)},     // above U+10FFFF
      {"ok\xE2\x82", "ok" + kFffd},               // truncated sequence at the end
      {"\xE2\x82\xAC\xFF", "\xE2\x82\xAC" + kFffd},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(from_utf8_lossy(c.input), c.expected) << c.input;
    EXPECT_EQ(is_valid_utf8(c.input), c.input == c.expected) << c.input;
  }
}

TEST(Text, TrimUsesTheWhiteSpaceProperty) {
  struct Case {
    std::string input;
    std::string expected;
  };
  // clang-format off
  const Case cases[] = {
      {"  a b  ", "a b"},
      {"\t\n\v\f\r x \r\n", "x"},
      {"\xC2\xA0\xE3\x80\x80" "a b" "\xE2\x80\xA9", "a b"},  // NBSP, ideographic space, U+2029
      {"\xC2\x85" "x" "\xE1\x9A\x80", "x"},                   // NEL, ogham space mark
      {"\xE2\x80\x8B" "x", "\xE2\x80\x8B" "x"},               // U+200B is not White_Space
      {"\x1F" "x" "\x1C", "\x1F" "x" "\x1C"},                   // nor are the ASCII separators
      {"\xE2\x80\xAF\xE2\x81\x9F", ""},                       // U+202F, U+205F only
      {"", ""},
      {"\xFF ", "\xFF"},  // invalid bytes are never white space
  };
  // clang-format on
  for (const Case& c : cases) EXPECT_EQ(trim(c.input), c.expected) << c.input;

  EXPECT_EQ(trim_start("  a  "), "a  ");
  EXPECT_EQ(trim_end("  a  "), "  a");
  EXPECT_TRUE(is_blank(" \xE3\x80\x80 "));
  EXPECT_FALSE(is_blank(" . "));
}

TEST(Text, SplitsAndCollapsesWhiteSpaceRuns) {
  EXPECT_EQ(split_white_space("  one\xC2\xA0\xC2\xA0two \n three "),
            (std::vector<std::string_view>{"one", "two", "three"}));
  EXPECT_TRUE(split_white_space(" \t ").empty());
  EXPECT_EQ(collapse_white_space("\n Connection \t refused\xE2\x80\x83(os error 111) "),
            "Connection refused (os error 111)");
}

TEST(Text, FullLowerCasing) {
  struct Case {
    std::string input;
    std::string full;
    std::string each_char;
  };
  const Case cases[] = {
      {"The Beatles", "the beatles", "the beatles"},
      {"\xC3\x80"
       "BBA",
       "\xC3\xA0"
       "bba",
       "\xC3\xA0"
       "bba"},  // ÀBBA
      // ΟΔΟΣ: final sigma only in context.
      {"\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3", "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82", "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x83"},
      // ΣΑΣ ΣΑΣ: a leading sigma stays medial, each word's last becomes final.
      {"\xCE\xA3\xCE\x91\xCE\xA3 \xCE\xA3\xCE\x91\xCE\xA3", "\xCF\x83\xCE\xB1\xCF\x82 \xCF\x83\xCE\xB1\xCF\x82",
       "\xCF\x83\xCE\xB1\xCF\x83 \xCF\x83\xCE\xB1\xCF\x83"},
      // İ lower-cases to i + combining dot above in the root locale.
      {"\xC4\xB0", "i\xCC\x87", "i\xCC\x87"},
      {"\xE1\xBA\x9E", "\xC3\x9F", "\xC3\x9F"},                      // capital sharp s
      {"\xF0\x90\x90\x80", "\xF0\x90\x90\xA8", "\xF0\x90\x90\xA8"},  // Deseret, outside the BMP
      {"A\xFF", "a" + kFffd, "a" + kFffd},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(to_lower(c.input), c.full) << c.input;
    EXPECT_EQ(to_lower_each_char(c.input), c.each_char) << c.input;
  }
}

TEST(Text, AsciiCaseTouchesOnlyAsciiLetters) {
  EXPECT_EQ(ascii_lower("\xC3\x96LMAA Mix-2"), "\xC3\x96lmaa mix-2");
  EXPECT_EQ(ascii_upper("flac \xC3\xA9"), "FLAC \xC3\xA9");
  EXPECT_TRUE(ascii_iequals("Music", "mUSIC"));
  EXPECT_FALSE(ascii_iequals("\xC3\xB6lmaa", "\xC3\x96LMAA"));  // ö vs Ö differ
  EXPECT_FALSE(ascii_iequals("abc", "abcd"));
}

TEST(Text, CountsAndCutsByCodePoint) {
  const std::string text =
      "a\xC3\xA9\xF0\x9D\x84\x9E"
      "b";  // a é 𝄞 b
  EXPECT_EQ(code_point_count(text), 4u);
  EXPECT_EQ(take_code_points(text, 0), "");
  EXPECT_EQ(take_code_points(text, 2), "a\xC3\xA9");
  EXPECT_EQ(take_code_points(text, 3), "a\xC3\xA9\xF0\x9D\x84\x9E");
  EXPECT_EQ(take_code_points(text, 10), text);
  EXPECT_EQ(code_point_count("x\xE2\x82"), 2u);  // a truncated sequence counts once

  EXPECT_EQ(to_code_points(text), (std::u32string{U'a', U'é', U'\U0001D11E', U'b'}));
  std::string rebuilt;
  for (char32_t c : to_code_points(text)) append_utf8(rebuilt, c);
  EXPECT_EQ(rebuilt, text);
}

}  // namespace
}  // namespace dusklane::text
