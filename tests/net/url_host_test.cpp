// Host parsing and writing: IPv4 short forms, IPv6 compression, domains
// through IDNA, and the forbidden code points of each host kind.

#include <gtest/gtest.h>

#include "net/url_host.hpp"

namespace dusklane::net {
namespace {

// The parsed host as written, or "error: " and the reason.
std::string host_result(std::string_view input, HostRules rules = HostRules::special) {
  auto host = parse_host(input, rules);
  return host ? serialize_host(*host) : "error: " + error_text(host.error());
}

TEST(UrlHost, Ipv4ShortFormsAreExpanded) {
  struct Case {
    const char* input;
    const char* expected;
  };
  const Case cases[] = {
      {"192.168.0.1", "192.168.0.1"},
      {"0xC0.0250.0.1", "192.168.0.1"},  // hexadecimal and octal parts
      {"3232235521", "192.168.0.1"},     // one number fills all four bytes
      {"192.168.1", "192.168.0.1"},      // the last part fills the last two bytes
      {"192.11010049", "192.168.0.1"},   // ... or the last three
      {"0x", "0.0.0.0"},                 // a bare prefix is zero
      {"00", "0.0.0.0"},
      {"127.1.", "127.0.0.1"},  // one trailing dot is allowed
      {"4294967295", "255.255.255.255"},
      {"0xffffffff", "255.255.255.255"},
  };
  for (const auto& c : cases) {
    auto ipv4 = parse_ipv4(c.input);
    ASSERT_TRUE(ipv4) << c.input << ": " << error_text(ipv4.error());
    EXPECT_EQ(serialize_host(*ipv4), c.expected) << c.input;
    EXPECT_EQ(host_result(c.input), c.expected) << c.input;
  }
}

TEST(UrlHost, Ipv4ErrorsSayWhichRuleFailed) {
  struct Case {
    const char* input;
    const char* error;
  };
  const Case cases[] = {
      {"1.2.3.4.5", "invalid IPv4 address: more than four parts"},
      {"1..2", "invalid IPv4 address: a part is not a number"},
      {"09", "invalid IPv4 address: a part is not a number"},  // 9 is no octal digit
      {"0x1g", "invalid IPv4 address: a part is not a number"},
      {"256.0.0.1", "invalid IPv4 address: a part is out of range"},
      {"1.2.3.256", "invalid IPv4 address: the last part is out of range"},
      {"1.2.65536", "invalid IPv4 address: the last part is out of range"},
      {"4294967296", "invalid IPv4 address: the last part is out of range"},
      {"99999999999999999999999", "invalid IPv4 address: the last part is out of range"},
  };
  for (const auto& c : cases) {
    auto ipv4 = parse_ipv4(c.input);
    ASSERT_FALSE(ipv4) << c.input;
    EXPECT_EQ(error_text(ipv4.error()), c.error) << c.input;
  }
}

// A name is an IPv4 address, or refused, exactly when its last label is a number.
TEST(UrlHost, NamesEndingInANumberMustBeIpv4) {
  EXPECT_EQ(host_result("foo.0x"), "error: invalid IPv4 address: a part is not a number");
  EXPECT_EQ(host_result("foo.09"), "error: invalid IPv4 address: a part is not a number");
  EXPECT_EQ(host_result("foo.1a"), "foo.1a");
  EXPECT_EQ(host_result("1.0x1g"), "1.0x1g");
  EXPECT_EQ(host_result("0x7F.1"), "127.0.0.1");
  EXPECT_EQ(host_result("%30%78%37%66.1"), "127.0.0.1");  // percent-decoded first
}

TEST(UrlHost, Ipv6IsWrittenInItsShortestForm) {
  struct Case {
    const char* input;
    const char* expected;
  };
  const Case cases[] = {
      {"[::]", "[::]"},
      {"[0:0:0:0:0:0:0:1]", "[::1]"},
      {"[1:0:0:0:0:0:0:0]", "[1::]"},
      {"[1:0:0:1:0:0:0:1]", "[1:0:0:1::1]"},       // the longest run of zeros
      {"[1:0:0:2:0:0:3:4]", "[1::2:0:0:3:4]"},     // the first of equal runs
      {"[1:2:3:4:5:6:7:0]", "[1:2:3:4:5:6:7:0]"},  // a single zero stays
      {"[ABCD:EF01::]", "[abcd:ef01::]"},
      {"[0001:02:003::]", "[1:2:3::]"},
      {"[::ffff:192.168.0.1]", "[::ffff:c0a8:1]"},  // embedded IPv4
      {"[1:2:3:4:5:6:1.2.3.4]", "[1:2:3:4:5:6:102:304]"},
      {"[fe80::1%25eth0]", "error: invalid IPv6 address: unexpected character"},  // no zone ids
  };
  for (const auto& c : cases) EXPECT_EQ(host_result(c.input), c.expected) << c.input;
}

TEST(UrlHost, Ipv6ErrorsSayWhichRuleFailed) {
  struct Case {
    const char* input;
    const char* error;
  };
  const Case cases[] = {
      {"[::1", "invalid IPv6 address: missing \"]\""},
      {"[]", "invalid IPv6 address: too few pieces"},
      {"[:1]", "invalid IPv6 address: a leading \":\" must be doubled"},
      {"[1:::2]", "invalid IPv6 address: more than one \"::\""},
      {"[1::2::3]", "invalid IPv6 address: more than one \"::\""},
      {"[1:2:3:4:5:6:7:8:9]", "invalid IPv6 address: more than eight pieces"},
      {"[1:2:3:4:5:6:7]", "invalid IPv6 address: too few pieces"},
      {"[1:]", "invalid IPv6 address: it ends with a single \":\""},
      {"[12345::]", "invalid IPv6 address: unexpected character"},
      {"[::1.2.3]", "invalid IPv6 address: an IPv4 part needs four numbers"},
      {"[::1.2.3.4.5]", "invalid IPv6 address: malformed IPv4 part"},
      {"[::1.2.3.04]", "invalid IPv6 address: an IPv4 number has a leading zero"},
      {"[::1.2.3.256]", "invalid IPv6 address: an IPv4 number is out of range"},
      {"[1:2:3:4:5:6:7:1.2.3.4]", "invalid IPv6 address: no room for an IPv4 part"},
  };
  for (const auto& c : cases) EXPECT_EQ(host_result(c.input), std::string("error: ") + c.error) << c.input;
}

TEST(UrlHost, HostKindsKeepTheirValues) {
  EXPECT_EQ(*parse_host("Example.COM.", HostRules::special), Host(DomainHost{"example.com."}));
  EXPECT_EQ(*parse_host("10.1", HostRules::special), Host(Ipv4Host{0x0A000001}));
  EXPECT_EQ(*parse_host("[fe80::1]", HostRules::special), Host(Ipv6Host{{0xfe80, 0, 0, 0, 0, 0, 0, 1}}));
  EXPECT_EQ(*parse_host("[::1]", HostRules::opaque), Host(Ipv6Host{{0, 0, 0, 0, 0, 0, 0, 1}}));
  EXPECT_EQ(*parse_host("Host", HostRules::opaque), Host(OpaqueHost{"Host"}));
  EXPECT_EQ(*parse_host("", HostRules::opaque), Host(EmptyHost{}));
}

TEST(UrlHost, ForbiddenCodePointsDependOnTheHostKind) {
  struct Case {
    const char* input;
    HostRules rules;
    const char* expected;
  };
  const Case cases[] = {
      {"a b", HostRules::special, "error: forbidden code point in host"},
      {"a%20b", HostRules::special, "error: forbidden code point in host"},  // decoded before the check
      {"a%b", HostRules::special, "error: forbidden code point in host"},
      {"a\x7f", HostRules::special, "error: forbidden code point in host"},
      {"a^b", HostRules::special, "error: forbidden code point in host"},
      {"a_b*c", HostRules::special, "a_b*c"},
      {"a%20b", HostRules::opaque, "a%20b"},  // opaque hosts stay encoded
      {"a%b", HostRules::opaque, "a%b"},
      {"a\x7f\xc3\xa9", HostRules::opaque, "a%7F%C3%A9"},
      {"a b", HostRules::opaque, "error: forbidden code point in host"},
      {"a<b", HostRules::opaque, "error: forbidden code point in host"},
  };
  for (const auto& c : cases) EXPECT_EQ(host_result(c.input, c.rules), c.expected) << c.input;
}

TEST(UrlHost, DomainsGoThroughIdna) {
  struct Case {
    const char* input;
    const char* expected;
  };
  // clang-format off
  const Case cases[] = {
      {"EXAMPLE.com", "example.com"},
      {"B\xc3\xbc" "cher.example", "xn--bcher-kva.example"},
      {"fa\xc3\x9f.de", "xn--fa-hia.de"},                // non-transitional: ß is kept
      {"\xef\xbd\x85xample.com", "example.com"},          // full-width letters are mapped
      {"%C3%A9.fr", "xn--9ca.fr"},                        // percent-decoded first
      {"xn--a", "xn--a"},                                 // ASCII names are not validated
      {"xn--a.\xc3\x9f", "error: invalid international domain name: a punycode label decodes to an invalid label"},
      {"a\xe2\x80\x8d" "b", "error: invalid international domain name: a joiner is used out of context"},
      {"\xd9\x8a" "a", "error: invalid international domain name: a label breaks the bidirectional text rules"},
      {"\xef\xbf\xbd.com", "error: invalid international domain name: a code point is not allowed"},
      {"%FF.com", "error: invalid international domain name: a code point is not allowed"},  // not UTF-8
      {"\xc2\xad", "error: empty host"},  // a soft hyphen maps to nothing
      {"\xef\xbc\x85" "41.com", "error: forbidden code point in host"},  // a full-width "%" maps to "%"
  };
  // clang-format on
  for (const auto& c : cases) EXPECT_EQ(host_result(c.input), c.expected) << c.input;
}

}  // namespace
}  // namespace dusklane::net
