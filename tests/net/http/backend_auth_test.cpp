// The Basic authorization value made from the user name and password.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "net/http/backend_auth.hpp"
#include "platform/encoding.hpp"

namespace dusklane::net::http {
namespace {

// Runs user name and password pairs through the two functions that build the Authorization header
// and checks that they agree: both give the same value or both refuse. A row holds the two inputs
// and one expected text, which is the plain pair to encode or, when fails is set, the error
// message. A separate test compares one result with a literal value.
struct AuthCase {
  const char* name;
  std::optional<std::string> username;
  std::optional<std::string> password;
  // The "user:password" pair that is encoded, or the failure text.
  std::string expected;
  bool fails = false;
};

class BasicAuthorization : public testing::TestWithParam<AuthCase> {};

TEST_P(BasicAuthorization, EncodesOrRefuses) {
  const AuthCase& c = GetParam();
  const auto value = backend_basic_authorization_header({c.username, c.password});
  if (c.fails) {
    ASSERT_FALSE(value);
    EXPECT_EQ(value.error().outermost(), c.expected);
    // Credentials that cannot be encoded must give no header at all, not one with an empty value.
    EXPECT_FALSE(backend_authorization({c.username, c.password}));
  } else {
    ASSERT_TRUE(value) << value.error().outermost();
    EXPECT_EQ(*value, "Basic " + encoding::base64_encode(c.expected));
    const auto header = backend_authorization({c.username, c.password});
    ASSERT_TRUE(header);
    EXPECT_EQ(header->name, "Authorization");
    EXPECT_EQ(header->value, *value);
  }
}

const std::string kUserRequired = "Tessan backend username is required";
const std::string kPasswordRequired = "Tessan backend password is required";
const std::string kColon =
    "Tessan backend username must not contain ':' because HTTP Basic Auth separates the username and password "
    "at the first colon";

// The user name is trimmed first, including the wide space U+3000, then checked for being blank
// and for a colon; the password comes last, so its error shows only when the name is fine. A blank
// password is refused, but spaces around other text belong to it and are kept. Colons in a
// password are allowed because the first colon ends the name: listener:a:b:c reads as listener and
// a:b:c.
INSTANTIATE_TEST_SUITE_P(Cases, BasicAuthorization,
                         testing::Values(AuthCase{"plain", "listener", "secret", "listener:secret"},
                                         AuthCase{"user_trimmed_password_kept", " \u3000listener\t", "  pass word ",
                                                  "listener:  pass word "},
                                         AuthCase{"colon_in_password", "listener", "a:b:c", "listener:a:b:c"},
                                         AuthCase{"utf8_bytes", "J\u00fcrgen", "\u00e9t\u00e9",
                                                  "J\u00fcrgen:\u00e9t\u00e9"},
                                         AuthCase{"no_user", std::nullopt, "secret", kUserRequired, true},
                                         AuthCase{"blank_user", " \n", "secret", kUserRequired, true},
                                         AuthCase{"colon_in_user", "a:b", "secret", kColon, true},
                                         AuthCase{"colon_checked_before_password", "a:b", std::nullopt, kColon, true},
                                         AuthCase{"no_password", "listener", std::nullopt, kPasswordRequired, true},
                                         AuthCase{"blank_password", "listener", "   ", kPasswordRequired, true},
                                         AuthCase{"user_checked_first", "", "", kUserRequired, true}),
                         [](const testing::TestParamInfo<AuthCase>& test) { return std::string(test.param.name); });

// The table builds its expected values with encoding::base64_encode; this literal does not depend
// on that encoder.
TEST(BasicAuthorization, MatchesTheStandardEncoding) {
  // RFC 7617's example.
  EXPECT_EQ(*backend_basic_authorization_header({"Aladdin", "open sesame"}), "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==");
}

}  // namespace
}  // namespace dusklane::net::http
