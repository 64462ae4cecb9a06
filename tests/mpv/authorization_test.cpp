// Binding validation and the rule every source passes before loading.

#include <gtest/gtest.h>

#include "mpv/authorization.hpp"

namespace dusklane::mpv {
namespace {

// Gives the error text, or an empty string when the binding is accepted, so the tables below can
// write success as "". Clearing the binding with two missing values counts as accepted as well.
std::string binding_error(std::optional<std::string> origin, std::optional<std::string> value) {
  auto result = validate_binding(origin, value);
  return result ? std::string() : error_text(result.error());
}

TEST(AuthorizationBinding, OriginsMustBeCanonicalExactOrigins) {
  struct Case {
    const char* origin;
    const char* error;  // empty: accepted
  };
  const Case cases[] = {
      {"https://music.example", ""},
      {"https://music.example/", ""},
      {"http://10.0.0.2:4533", ""},
      {" https://music.example", "mpv HTTP authorization origin must not have surrounding whitespace"},
      {"https://", "mpv HTTP authorization origin is invalid"},
      {"ftp://music.example", "mpv HTTP authorization origin must use HTTP or HTTPS"},
      {"https://user@music.example/api", "mpv HTTP authorization origin must not contain credentials"},
      {"https://music.example/api",
       "mpv HTTP authorization origin must be an exact origin without a path, query, or fragment"},
      {"https://music.example/?x",
       "mpv HTTP authorization origin must be an exact origin without a path, query, or fragment"},
      {"https://Music.example", "mpv HTTP authorization origin must use its canonical exact-origin form"},
      {"https://music.example:443", "mpv HTTP authorization origin must use its canonical exact-origin form"},
      {"https://music.example//",
       "mpv HTTP authorization origin must be an exact origin without a path, query, or fragment"},
  };
  for (const auto& c : cases) EXPECT_EQ(binding_error(c.origin, "Basic dTpw"), c.error) << c.origin;

  // The first check asks whether validation succeeded, the second whether a binding came out of
  // it. One trailing slash is accepted but dropped from the stored origin, while two slashes count
  // as a path.
  auto stored = validate_binding("https://music.example/", "Basic dTpw");
  ASSERT_TRUE(stored && *stored);
  EXPECT_EQ((*stored)->origin, "https://music.example");
}

TEST(AuthorizationBinding, ValuesMustBeShortPrintableAscii) {
  struct Case {
    std::string value;
    const char* error;
  };
  // The limit is inclusive: 8192 bytes pass and 8193 do not. The accented letter is two UTF-8
  // bytes outside ASCII. A tab inside the value is a control character, whereas the plain space
  // after "Basic" is allowed and a space at the end is not.
  const Case cases[] = {
      {std::string(8192, 'a'), ""},
      {"", "mpv HTTP authorization value must not be empty"},
      {std::string(8193, 'a'), "mpv HTTP authorization value exceeds the 8192-byte limit"},
      {"Basic d\xc3\xa9", "mpv HTTP authorization value must contain only ASCII characters"},
      {"Basic\tdTpw", "mpv HTTP authorization value must not contain control characters"},
      {"Basic dTpw ", "mpv HTTP authorization value must not have surrounding whitespace"},
  };
  for (const auto& c : cases) EXPECT_EQ(binding_error("https://music.example", c.value), c.error) << c.value.size();
  // Half a pair is an error, but a pair with both parts missing is valid and means that no header
  // is bound.
  EXPECT_EQ(binding_error(std::nullopt, "Basic x"),
            "mpv HTTP authorization origin and value must be set or cleared together");
  EXPECT_EQ(binding_error(std::nullopt, std::nullopt), "");
}

TEST(SourceRule, LocalPathsPassAndUrlsMustBeOnTheBoundOrigin) {
  const std::optional<HttpAuthorizationBinding> bound = HttpAuthorizationBinding{"https://music.example", "Basic x"};
  struct Case {
    const char* source;
    const char* error;
  };
  const Case cases[] = {
      {"/music/a.flac", ""},
      {"C:/music/a.flac", ""},
      {"C:\\music\\a.flac", ""},
      {"/music/a:b.flac", ""},
      {"1abc:def", ""},
      {"https://music.example/api/stream/1?quality=original", ""},
      {"HTTPS://music.example/api/stream/1", ""},
      {"/music/a\nb.flac", ""},  // loaded on its own, never through the line-based playlist file
      {"c:music", "mpv remote sources must use HTTP or HTTPS"},
      {"ftp://music.example/a", "mpv remote sources must use HTTP or HTTPS"},
      {"file:///etc/passwd", "mpv remote sources must use HTTP or HTTPS"},
      {"https://", "mpv HTTP source is not a valid URL"},
      {"https://@music.example/a", "mpv HTTP source URLs must not contain credentials"},
      {"https://u:p@music.example/a", "mpv HTTP source URLs must not contain credentials"},
      {"https://music.example:8443/a",
       "mpv HTTP source origin `https://music.example:8443` does not match the bound origin `https://music.example`"},
      {"http://music.example/a",
       "mpv HTTP source origin `http://music.example` does not match the bound origin `https://music.example`"},
      {"https://music.example/a b",
       "mpv HTTP source URLs must not contain backslashes, whitespace or control characters"},
      {"https://music.example/a\nhttps://music.example/b",
       "mpv HTTP source URLs must not contain backslashes, whitespace or control characters"},
      {"https://evil.example\\@music.example/a",
       "mpv HTTP source URLs must not contain backslashes, whitespace or control characters"},
  };
  for (const auto& c : cases) {
    auto result = validate_source_for_load(c.source, bound);
    // A local path may contain a line break, but a URL may not, so the same character gives
    // different results depending on the kind of source.
    EXPECT_EQ(result ? std::string() : error_text(result.error()), c.error) << c.source;
  }
  // The same host passes in the table above; here the missing binding alone causes the refusal.
  auto unbound = validate_source_for_load("https://music.example/a", std::nullopt);
  ASSERT_FALSE(unbound);
  EXPECT_EQ(error_text(unbound.error()), "mpv HTTP playback requires a bound Authorization header");
}

TEST(SourceRule, RemoteMeansAnExactLowerCasePrefix) {
  EXPECT_TRUE(is_remote_source("http://a"));
  EXPECT_TRUE(is_remote_source("https://a"));
  EXPECT_FALSE(is_remote_source("HTTPS://a"));
  EXPECT_FALSE(is_remote_source("http:/"));
}

}  // namespace
}  // namespace dusklane::mpv
