// The typed server address becomes an exact origin, or the one message that
// says what is wrong with it; plain http only ever goes to local hosts.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "server/backend_url.hpp"

namespace dusklane::server {
namespace {

constexpr const char* kRequired = "Tessan backend URL is required";
constexpr const char* kScheme = "Tessan backend URL must use http:// or https://";
constexpr const char* kPath = "Tessan backend URL must be an exact origin without a path";
constexpr const char* kUserinfo = "Tessan backend URL must not include a username or password";
constexpr const char* kQuery = "Tessan backend URL must be an exact origin without a query or fragment";
constexpr const char* kPublicHttp =
    "Public Tessan backend origins must use HTTPS; HTTP is allowed only for local or private-network hosts";

struct OriginCase {
  const char* typed;
  const char* origin;
};

TEST(NormalizeBackendUrl, GivesTheExactOrigin) {
  const std::vector<OriginCase> cases{
      {"  http://localhost:8080 \t\n", "http://localhost:8080"},
      // No scheme: local hosts stay on http, public ones get https.
      {"localhost:8080", "http://localhost:8080"},
      {"nas:4533", "http://nas:4533"},
      {"[::1]:4533", "http://[::1]:4533"},
      {"192.168.1.10", "http://192.168.1.10"},
      {"music.example.com", "https://music.example.com"},
      {"203.0.113.5", "https://203.0.113.5"},
      {"music.example.com:443", "https://music.example.com"},
      {"music.example.com:80", "https://music.example.com"},
      {"music.example.com:8443", "https://music.example.com:8443"},
      {"bücher.example", "https://xn--bcher-kva.example"},
      // Typed schemes in any letter case; one trailing "/" is dropped.
      {"HTTPS://Music.Example.COM/", "https://music.example.com"},
      {"HtTp://192.168.1.10:4533/", "http://192.168.1.10:4533"},
      {"http://localhost:80", "http://localhost"},
      {"http://127.1", "http://127.0.0.1"},
      {"https://8.8.8.8", "https://8.8.8.8"},
      {"https://localhost:4533", "https://localhost:4533"},
      // Private names, also with trailing dots.
      {"http://nas.local", "http://nas.local"},
      {"http://nas.local.", "http://nas.local."},
      {"nas.lan", "http://nas.lan"},
      {"box.home.arpa", "http://box.home.arpa"},
      {"svc.internal", "http://svc.internal"},
      {"app.localhost", "http://app.localhost"},
      // Private address ranges at their edges.
      {"http://172.16.0.0", "http://172.16.0.0"},
      {"http://172.31.255.255", "http://172.31.255.255"},
      {"http://100.64.0.0", "http://100.64.0.0"},
      {"http://100.127.255.255", "http://100.127.255.255"},
      {"http://0.0.0.0", "http://0.0.0.0"},
      {"http://169.254.10.1", "http://169.254.10.1"},
      {"http://[::1]", "http://[::1]"},
      {"http://[::]", "http://[::]"},
      {"http://[fe80::1]:9000", "http://[fe80::1]:9000"},
      {"http://[fd00::1]", "http://[fd00::1]"},
  };
  for (const OriginCase& c : cases) {
    const auto origin = normalize_backend_url(c.typed);
    ASSERT_TRUE(origin) << c.typed << ": " << origin.error().full_text();
    EXPECT_EQ(*origin, c.origin) << c.typed;
  }
}

struct RefusalCase {
  const char* typed;
  std::string message;
};

TEST(NormalizeBackendUrl, RefusesWithTheFirstFailingRule) {
  const std::vector<RefusalCase> cases{
      {"", kRequired},
      {" \t\u00a0\n", kRequired},
      {"ftp://example.com", kScheme},
      {"WS://localhost", kScheme},
      // The first "://" decides, even inside a later part.
      {"example.com/x?u=http://y", kScheme},
      {"http://example.com/api", kPath},
      {"http://localhost//", kPath},
      {"localhost/music", kPath},
      {"http://localhost/a/../", kPath},
      // The path rule wins over user information and queries.
      {"http://user:pw@localhost/x", kPath},
      {"http://localhost/x?y=1", kPath},
      {"http://user:pw@localhost", kUserinfo},
      {"http://@localhost", kUserinfo},
      {"http://user@localhost:4533/", kUserinfo},
      {"user:pw@localhost", kUserinfo},
      {"http://localhost?", kQuery},
      {"http://localhost#", kQuery},
      {"http://localhost/?a=1", kQuery},
      {"https://example.com#top", kQuery},
      {"http://localhost:99999", "Invalid Tessan backend URL: http://localhost:99999"},
      {"http://", "Invalid Tessan backend URL: http://"},
      {" localhost:port ", "Invalid Tessan backend URL: localhost:port"},
      {"http://172.15.255.255", kPublicHttp},
      {"http://172.32.0.1", kPublicHttp},
      {"http://100.63.255.255", kPublicHttp},
      {"http://100.128.0.1", kPublicHttp},
      {"http://0.0.0.1", kPublicHttp},
      {"http://8.8.8.8", kPublicHttp},
      {"http://example.com", kPublicHttp},
      {"http://lan.example.com", kPublicHttp},
      {"http://[::ffff:127.0.0.1]", kPublicHttp},
      {"http://[2001:db8::1]", kPublicHttp},
      {"http://[fec0::1]", kPublicHttp},
  };
  for (const RefusalCase& c : cases) {
    const auto origin = normalize_backend_url(c.typed);
    ASSERT_FALSE(origin) << c.typed << " gave " << *origin;
    EXPECT_EQ(origin.error().outermost(), c.message) << c.typed;
  }
}

TEST(NormalizeBackendUrl, NeverQuotesATypedPassword) {
  const std::vector<RefusalCase> cases{
      {"http://listener:s3cret@nas:99999", "Invalid Tessan backend URL: http://***@nas:99999"},
      {"listener:s3cret@nas:bad", "Invalid Tessan backend URL: ***@nas:bad"},
      // A password holding "?" or "@" is cut by the parser in odd places;
      // everything up to the last "@" is masked.
      {"http://listener:s3c?ret@nas:99999", "Invalid Tessan backend URL: http://***@nas:99999"},
      {"http://listener:s3c@ret@nas:99999", "Invalid Tessan backend URL: http://***@nas:99999"},
  };
  for (const RefusalCase& c : cases) {
    const auto origin = normalize_backend_url(c.typed);
    ASSERT_FALSE(origin) << c.typed;
    EXPECT_EQ(origin.error().outermost(), c.message);
    EXPECT_EQ(origin.error().full_text().find("s3c"), std::string::npos) << origin.error().full_text();
    // The parser's own reason stays beneath the message.
    EXPECT_GT(origin.error().chain().size(), 1u);
  }
}

struct HostCase {
  const char* host;
  bool local;
};

TEST(BackendHostClass, DecidesWhereHttpMayGo) {
  const std::vector<HostCase> cases{
      {"localhost", true},
      {"LOCALHOST.", true},
      {"app.localhost", true},
      {"nas", true},
      {"nas.", true},
      {"nas.local", true},
      {"NAS.LAN...", true},
      {"box.home.arpa", true},
      {"svc.internal", true},
      {"notlocal.com", false},
      {"x.lan.example", false},
      {"home.arpa.example", false},
      {"mylocal.host", false},
      {"localhost.com", false},
      {"10.0.0.0", true},
      {"10.255.255.255", true},
      {"11.0.0.0", false},
      {"127.0.0.1", true},
      {"127.255.255.255", true},
      {"128.0.0.1", false},
      {"172.16.0.0", true},
      {"172.31.255.255", true},
      {"172.15.255.255", false},
      {"172.32.0.0", false},
      {"192.168.0.1", true},
      {"192.169.0.1", false},
      {"169.254.0.1", true},
      {"169.255.0.1", false},
      {"100.64.0.0", true},
      {"100.127.255.255", true},
      {"100.63.255.255", false},
      {"100.128.0.0", false},
      {"0.0.0.0", true},
      {"0.0.0.1", false},
      {"8.8.8.8", false},
      {"::1", true},
      {"[::1]", true},
      {"[::]", true},
      {"[::2]", false},
      {"[fe80::1]", true},
      {"[febf::1]", true},
      {"[fec0::1]", false},
      {"[fc00::1]", true},
      {"[fdff::1]", true},
      {"[fe00::1]", false},
      {"[::ffff:7f00:1]", false},
      {"[2001:db8::1]", false},
  };
  for (const HostCase& c : cases) EXPECT_EQ(is_local_backend_host(c.host), c.local) << c.host;
}

AppSettings settings_with(LibrarySource source, std::optional<std::string> url) {
  AppSettings settings;
  settings.library_source = source;
  settings.tessan_backend_url = std::move(url);
  return settings;
}

TEST(BackendUrlFromSettings, PrefersAnExplicitAddressAndOtherwiseNeedsServerMode) {
  struct Case {
    AppSettings settings;
    std::optional<std::string> explicit_address;
    std::string expected;  // origin or message
  };
  const std::string not_configured = kBackendUrlNotConfigured;
  const std::vector<Case> cases{
      {settings_with(LibrarySource::local_folders, "http://localhost:1"), "  https://A.example/ ", "https://a.example"},
      {settings_with(LibrarySource::tessan_backend, "http://localhost:1"), "   ", "http://localhost:1"},
      {settings_with(LibrarySource::tessan_backend, " localhost:2 "), std::nullopt, "http://localhost:2"},
      {settings_with(LibrarySource::local_folders, "http://localhost:1"), std::nullopt, not_configured},
      {settings_with(LibrarySource::local_folders, "http://localhost:1"), "", not_configured},
      {settings_with(LibrarySource::tessan_backend, std::nullopt), std::nullopt, not_configured},
      {settings_with(LibrarySource::tessan_backend, " \t "), std::nullopt, not_configured},
      {settings_with(LibrarySource::tessan_backend, "ftp://nas"), std::nullopt, kScheme},
      {settings_with(LibrarySource::tessan_backend, "http://localhost:1"), "http://example.com", kPublicHttp},
  };
  for (const Case& c : cases) {
    const auto origin = backend_url_from_settings(c.settings, c.explicit_address);
    EXPECT_EQ(origin ? *origin : origin.error().outermost(), c.expected)
        << c.explicit_address.value_or("(none)") << " / " << c.settings.tessan_backend_url.value_or("(none)");
  }
}

}  // namespace
}  // namespace dusklane::server
