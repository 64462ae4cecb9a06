/*
 * Pins down the exact text of three encodings: Base64, percent-encoding with a choice of character
 * sets, and form encoding. Base64 is checked in both directions and its decoder refuses whatever
 * the encoder would not write. Percent-decoding is lenient instead and passes malformed escapes
 * through. Inputs are byte strings, so NUL bytes and invalid UTF-8 are ordinary values.
 */
#include "platform/encoding.hpp"

#include <gtest/gtest.h>

#include <string>

namespace dusklane::encoding {
namespace {

TEST(Base64, EncodesAndDecodesTheStandardVectors) {
  struct Case {
    std::string bytes;
    std::string text;
  };
  // The explicit length 4 keeps the NUL byte and what follows it in the string. Its bits regroup
  // into the six-bit values 63, 63, 56, 0, 15 and 32, which are "//4APg", and "==" fills the last
  // group of four.
  const Case cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {std::string("\xFF\xFE\x00\x3E", 4), "//4APg=="},
      {"user:p\xC3\xA4ss", "dXNlcjpww6Rzcw=="},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(base64_encode(c.bytes), c.text);
    EXPECT_EQ(base64_decode(c.text), c.bytes) << c.text;
  }
}

TEST(Base64, DecodingIsStrict) {
  // In "Zh==" the "h" stands for 33, binary 100001, but a single byte needs only its upper two
  // bits. The lower four must be zero, as in "Zg==". Refusing the rest means that no two texts
  // decode to the same bytes.
  const char* rejected[] = {
      "Zg",        // padding missing
      "Zg=",       // padding incomplete
      "Zh==",      // non-zero unused bits
      "Zm9=",      // non-zero unused bits with one "="
      "Zm 9v",     // white space
      "Zm9v\n",    // line break
      "=Zm9",      // padding first
      "Zg==Zg==",  // padding in the middle
      "Z===",      // too much padding
      "====",
      "Zm-_",  // URL-safe alphabet
  };
  for (const char* text : rejected) EXPECT_FALSE(base64_decode(text)) << text;
}

TEST(PercentEncoding, UnreservedOnlyKeepsLettersDigitsAndFourMarks) {
  EXPECT_EQ(percent_encode("AZaz09-._~", kUnreservedOnly), "AZaz09-._~");
  // "%" is encoded too, so text that is already encoded would be encoded twice. Pass raw values,
  // and pass them once.
  EXPECT_EQ(percent_encode("a b/c?d+e%f", kUnreservedOnly), "a%20b%2Fc%3Fd%2Be%25f");
  EXPECT_EQ(percent_encode("Bj\xC3\xB6rk", kUnreservedOnly), "Bj%C3%B6rk");
  EXPECT_EQ(percent_encode(std::string("\x00\x7F", 2), kUnreservedOnly), "%00%7F");
}

TEST(PercentEncoding, PathSegmentKeepsTheValueOneSegment) {
  EXPECT_EQ(percent_encode("a/b", kUrlPathSegment), "a%2Fb");
  EXPECT_EQ(percent_encode(" \"#%<>?\\`{}", kUrlPathSegment), "%20%22%23%25%3C%3E%3F%5C%60%7B%7D");
  // Characters the path set leaves alone stay as they are.
  EXPECT_EQ(percent_encode("a!$&'()*+,;=:@[]^|~", kUrlPathSegment), "a!$&'()*+,;=:@[]^|~");
  // Control characters and bytes from 0x80 up are encoded here although no set lists them as
  // punctuation.
  EXPECT_EQ(percent_encode("\t\x7F\xC3\xA9", kUrlPathSegment), "%09%7F%C3%A9");
}

TEST(PercentEncoding, UrlStandardSetsDiffer) {
  // One probe goes through every set, so the expected lines can be compared column by column. The
  // sets do not simply grow: the fragment set encodes "`" and the query set leaves it, while the
  // query set encodes "#" and the fragment set does not.
  const std::string probe = " \"#'/:<>?@[\\]^`{|}";
  EXPECT_EQ(percent_encode(probe, kUrlC0Control), probe);
  EXPECT_EQ(percent_encode(probe, kUrlFragment), "%20%22#'/:%3C%3E?@[\\]^%60{|}");
  EXPECT_EQ(percent_encode(probe, kUrlQuery), "%20%22%23'/:%3C%3E?@[\\]^`{|}");
  EXPECT_EQ(percent_encode(probe, kUrlSpecialQuery), "%20%22%23%27/:%3C%3E?@[\\]^`{|}");
  EXPECT_EQ(percent_encode(probe, kUrlPath), "%20%22%23'/:%3C%3E%3F@[\\]^%60%7B|%7D");
  EXPECT_EQ(percent_encode(probe, kUrlUserinfo), "%20%22%23'%2F%3A%3C%3E%3F%40%5B%5C%5D%5E%60%7B%7C%7D");
}

TEST(PercentEncoding, DecodesOnlyWellFormedEscapes) {
  struct Case {
    std::string text;
    std::string bytes;
  };
  // A malformed escape is no error. In "%zz%41" the first "%" is copied as it stands and the scan
  // goes on, so the valid escape behind it still becomes "A".
  const Case cases[] = {
      {"Bj%C3%B6rk_(band)", "Bj\xC3\xB6rk_(band)"},
      {"a+b", "a+b"},    // "+" is not a space here
      {"%2f%2F", "//"},  // either hex case
      {"100%", "100%"},
      {"%4", "%4"},
      {"%zz%41", "%zzA"},
      {"%FF", "\xFF"},  // may yield invalid UTF-8
  };
  for (const Case& c : cases) EXPECT_EQ(percent_decode(c.text), c.bytes) << c.text;
}

TEST(FormEncoding, FollowsTheUrlStandardSerializer) {
  EXPECT_EQ(form_urlencode({{"q", "a b&c=d"}, {"page", "2"}}), "q=a+b%26c%3Dd&page=2");
  // This differs from kUnreservedOnly in both directions: "*" stays and "~" is encoded. A literal
  // "+" must become %2B because a plain "+" stands for a space.
  EXPECT_EQ(form_urlencode_component("*-._~!'()+"), "*-._%7E%21%27%28%29%2B");
  EXPECT_EQ(form_urlencode_component("caf\xC3\xA9"), "caf%C3%A9");
  EXPECT_EQ(form_urlencode({{"", ""}, {"x", ""}}), "=&x=");
  EXPECT_EQ(form_urlencode({}), "");
}

}  // namespace
}  // namespace dusklane::encoding
