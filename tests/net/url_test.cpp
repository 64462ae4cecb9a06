// What the URL data of web-platform-tests leaves out: scheme changes, the
// parts the server code reads, error reasons, and the http-only layer.

#include <gtest/gtest.h>

#include "net/http_url.hpp"
#include "net/url.hpp"

namespace dusklane::net {
namespace {

// The URL's href after setting `scheme`, or "refused: " and the reason.
std::string after_scheme_change(std::string_view input, std::string_view scheme) {
  // The input must itself be a valid URL, so that a "refused: " result can only come from the
  // scheme change below.
  auto url = MUST(Url::parse(input));
  auto changed = url.set_scheme(scheme);
  return changed ? url.href() : "refused: " + error_text(changed.error());
}

// A change must stay within the special schemes (http, https, ftp, file and the like) or within
// the others. Moves to or from file have further conditions, because a file URL can hold neither
// credentials nor a port, and the schemes that need a host cannot take over an empty one.
TEST(UrlScheme, ChangesFollowTheProtocolSetterRules) {
  struct Case {
    const char* input;
    const char* scheme;
    const char* expected;
  };
  const Case cases[] = {
      {"http://example.com/", "https", "https://example.com/"},
      {"http://example.com:443/", "https", "https://example.com/"},  // now the default port
      {"http://example.com:80/", "https", "https://example.com/"},   // 80 was already dropped
      {"http://example.com:8080/", "HTTPS", "https://example.com:8080/"},
      {"https://example.com/", "http", "http://example.com/"},
      {"http://example.com/", "file", "file://example.com/"},
      {"http://example.com/", "http", "http://example.com/"},
      {"http://example.com/", "foo", "refused: a URL cannot change between a special and a non-special scheme"},
      {"foo://example.com/", "http", "refused: a URL cannot change between a special and a non-special scheme"},
      {"foo://example.com/", "bar", "bar://example.com/"},
      {"http://user@example.com/", "file", "refused: a URL with credentials or a port cannot become a file URL"},
      {"http://example.com:81/", "file", "refused: a URL with credentials or a port cannot become a file URL"},
      {"file:///etc/hosts", "http", "refused: a file URL with an empty host cannot change its scheme"},
      {"file://host/share", "https", "https://host/share"},
      {"http://example.com/", "ht tp", "refused: invalid URL scheme"},
      {"http://example.com/", "", "refused: invalid URL scheme"},
      {"http://example.com/", "https:", "refused: invalid URL scheme"},
  };
  for (const auto& c : cases) EXPECT_EQ(after_scheme_change(c.input, c.scheme), c.expected) << c.input;
}

// A network scheme gives scheme, host and any port that is not the default. The rest give the text
// "null". A blob URL takes the origin of the URL inside its path, but only for some inner schemes:
// blob:ftp gives "null" although ftp has an origin of its own.
TEST(UrlOrigin, TupleOriginsOnlyForNetworkSchemes) {
  struct Case {
    const char* input;
    const char* origin;
  };
  // The literal with the "ü" is split because a hex escape takes in every hex digit that follows,
  // so "\xbc" next to the "c" of "cher" would be read as one escape. In "0x7f.1" the first part is
  // 127 and the last part fills the remaining three bytes, which gives 127.0.0.1.
  const Case cases[] = {
      {"HTTPS://User:Pw@Example.COM:443/a?b#c", "https://example.com"},
      {"http://example.com:8080/", "http://example.com:8080"},
      {"http://B\xc3\xbc"
       "cher.example/",
       "http://xn--bcher-kva.example"},
      {"http://[0:0::1]:81/", "http://[::1]:81"},
      {"http://0x7f.1/", "http://127.0.0.1"},
      {"ws://example.com:80/", "ws://example.com"},
      {"ftp://example.com/", "ftp://example.com"},
      {"file:///etc/hosts", "null"},
      {"data:text/plain,x", "null"},
      {"foo://example.com/", "null"},
      {"blob:https://example.com:8443/uuid", "https://example.com:8443"},
      {"blob:ftp://example.com/uuid", "null"},
      {"blob:not a url", "null"},
  };
  for (const auto& c : cases) EXPECT_EQ(MUST(Url::parse(c.input)).origin(), c.origin) << c.input;
}

// The typed parts the server code reads for its own checks.
TEST(UrlParts, StoredPartsKeepAbsentAndEmptyApart) {
  // Here "?" and "#" are both present with nothing after them, so query and fragment hold empty
  // strings and not nullopt.
  const auto full = MUST(Url::parse("http://u:p@h:81/p?#"));
  EXPECT_EQ(full.scheme(), "http");
  EXPECT_EQ(full.username(), "u");
  EXPECT_EQ(full.password(), "p");
  // The comparison covers the kind of host as well as its text, so a host stored as another kind
  // would fail here.
  EXPECT_EQ(full.host(), Host(DomainHost{"h"}));
  EXPECT_EQ(full.port(), 81);
  EXPECT_EQ(full.query(), "");
  EXPECT_EQ(full.fragment(), "");
  EXPECT_EQ(full.search(), "");  // the interface's getters do not tell them apart
  EXPECT_EQ(full.hash(), "");

  // Without "?" and "#" the query and fragment are absent. The path still reads "/", because a URL
  // with a special scheme always has at least an empty first segment.
  const auto bare = MUST(Url::parse("http://h"));
  EXPECT_EQ(bare.pathname(), "/");
  EXPECT_EQ(bare.port(), std::nullopt);
  EXPECT_EQ(bare.query(), std::nullopt);
  EXPECT_EQ(bare.fragment(), std::nullopt);

  // No slash follows "mailto:", so the rest is one opaque string: "a@b" is neither split into user
  // and host nor into segments.
  const auto mail = MUST(Url::parse("mailto:a@b"));
  EXPECT_TRUE(mail.has_opaque_path());
  EXPECT_EQ(mail.host(), std::nullopt);
  EXPECT_EQ(mail.pathname(), "a@b");
  // An empty host is a value of its own, unlike the missing host of the mailto URL above.
  EXPECT_EQ(MUST(Url::parse("file:///x")).host(), Host(EmptyHost{}));
}

TEST(UrlParse, HttpDetailsTheSharedDataLeavesOut) {
  struct Case {
    const char* input;
    const char* href;
  };
  // In "a\b\..\c" the backslashes count as slashes because http is special, so ".." removes "b"
  // and leaves /a/c. Outer blanks and tabs are trimmed, while the space inside the path becomes
  // %20. The port is judged by its value and not its length: nineteen digits that amount to 80 are
  // still the default port and disappear.
  const Case cases[] = {
      {"http://h/a^b", "http://h/a%5Eb"},        // "^" is encoded in paths
      {"http://h/?a^b'c", "http://h/?a^b%27c"},  // but not in queries; "'" is in special ones
      {"http://h/#a^b`c", "http://h/#a^b%60c"},
      {"http://h/\xff", "http://h/%EF%BF%BD"},  // invalid UTF-8 reads as U+FFFD
      {"http://h/a\\b\\..\\c", "http://h/a/c"},
      {"  http://h/a b \t", "http://h/a%20b"},
      {"http://u:p:q@h/", "http://u:p%3Aq@h/"},  // the first ":" splits the userinfo
      {"http://a@b@h/", "http://a%40b@h/"},      // the last "@" ends it
      {"http://:@h/", "http://h/"},              // empty credentials vanish
      {"http://h:0000000000000000080/", "http://h/"},
      {"http://h:65535/", "http://h:65535/"},
  };
  for (const auto& c : cases) {
    auto url = Url::parse(c.input);
    // The ASSERT has to precede the dereference below. It also ends the whole test, so rows after
    // the first failing one are not tried.
    ASSERT_TRUE(url) << c.input << ": " << error_text(url.error());
    EXPECT_EQ(url->href(), c.href) << c.input;
  }
}

TEST(UrlParse, ErrorsSayWhyTheTextIsNoUrl) {
  struct Case {
    const char* input;
    const char* error;
  };
  // The second port has twenty digits and would not fit in 64 bits, so the range has to be checked
  // while the digits are read and not after. "8o" starts like a number but is refused as a whole.
  // A host whose last part is numeric is taken as an IPv4 address, which is why five parts are an
  // error and not a domain name.
  const Case cases[] = {
      {"example.com/a", "relative URL without a base URL"},
      {"", "relative URL without a base URL"},
      {"http://", "URL has no host"},
      {"http://:80/", "URL has no host"},
      {"foo://:80/", "URL has no host"},
      {"http://user@/", "URL has credentials but no host"},
      {"http://h:65536/", "URL port is out of range"},
      {"http://h:99999999999999999999/", "URL port is out of range"},
      {"http://h:8o/", "URL port is not a number"},
      {"http://h:-1/", "URL port is not a number"},
      {"http://[::1/", "invalid IPv6 address: missing \"]\""},
      {"http://a b/", "forbidden code point in host"},
      {"http://1.2.3.4.5/", "invalid IPv4 address: more than four parts"},
  };
  for (const auto& c : cases) {
    auto url = Url::parse(c.input);
    ASSERT_FALSE(url) << c.input;
    EXPECT_EQ(error_text(url.error()), c.error) << c.input;
  }
  // An opaque path has no segments, so there is nothing that "x" could be placed next to.
  const auto mail = MUST(Url::parse("mailto:a@b"));
  auto relative = Url::parse("x", mail);
  ASSERT_FALSE(relative);
  EXPECT_EQ(error_text(relative.error()), "relative URL against a base URL with an opaque path");
}

TEST(UrlParse, RelativeReferencesResolveAgainstTheBase) {
  // The slash at the end of the path matters: "artists" counts as a directory, and a relative path
  // is added below it. Without that slash "artists" would be the last segment and would be
  // replaced.
  const auto base = MUST(Url::parse("https://music.example:8443/api/artists/?page=2#top"));
  struct Case {
    const char* input;
    const char* href;
  };
  // For "../../x" the two steps remove "artists" and "api"; further ".." steps find nothing left
  // and are ignored. The base's fragment is never inherited, while its query survives only when
  // the reference has neither path nor query, as for "#bottom" and "". A reference with its own
  // host, "//cdn.example/a", takes just the scheme and so loses port 8443. In "http:x" the scheme
  // differs from the base's, so the base plays no part and "x" is read as the host.
  const Case cases[] = {
      {"covers/7.jpg", "https://music.example:8443/api/artists/covers/7.jpg"},
      {"/covers/7.jpg", "https://music.example:8443/covers/7.jpg"},
      {"../../x", "https://music.example:8443/x"},
      {"../../../../x", "https://music.example:8443/x"},
      {"?page=3", "https://music.example:8443/api/artists/?page=3"},
      {"#bottom", "https://music.example:8443/api/artists/?page=2#bottom"},
      {"", "https://music.example:8443/api/artists/?page=2"},
      {"//cdn.example/a", "https://cdn.example/a"},
      {"https:x", "https://music.example:8443/api/artists/x"},  // same scheme: still relative
      {"http:x", "http://x/"},
      {"data:image/png;base64,AA", "data:image/png;base64,AA"},
  };
  for (const auto& c : cases) {
    auto url = Url::parse(c.input, base);
    ASSERT_TRUE(url) << c.input << ": " << error_text(url.error());
    EXPECT_EQ(url->href(), c.href) << c.input;
  }
}

TEST(HttpUrl, KeepsThePartsOfWebAddressesOnly) {
  // The empty password after "user:" and the default port 443 both come out as absent, so a caller
  // need not test for empty text or for default ports.
  const auto url = MUST(parse_http_url("HTTPS://user:@Example.com:443/a/./b?q#f"));
  EXPECT_EQ(url.scheme, "https");
  EXPECT_EQ(url.username, "user");
  EXPECT_EQ(url.password, std::nullopt);
  EXPECT_EQ(url.host, "example.com");
  EXPECT_EQ(url.port, std::nullopt);
  EXPECT_EQ(url.path, "/a/b");
  EXPECT_EQ(url.query, "q");
  EXPECT_EQ(url.fragment, "f");
  EXPECT_EQ(url.origin(), "https://example.com");
  // The brackets belong to the host of an IPv6 origin; without them the port could not be told
  // from the address.
  EXPECT_EQ(MUST(parse_http_url("http://[::1]:8080")).origin(), "http://[::1]:8080");

  struct Case {
    const char* input;
    const char* error;
  };
  // The ftp and file rows are valid URLs turned down for their scheme. The other two carry the
  // same reasons that Url::parse gives, so these reach the caller unchanged.
  const Case refused[] = {
      {"ftp://example.com/", "not an http or https URL"},
      {"file:///x", "not an http or https URL"},
      {"/relative", "relative URL without a base URL"},
      {"https://", "URL has no host"},
  };
  for (const auto& c : refused) {
    auto parsed = parse_http_url(c.input);
    ASSERT_FALSE(parsed) << c.input;
    EXPECT_EQ(error_text(parsed.error()), c.error) << c.input;
  }
}

}  // namespace
}  // namespace dusklane::net
