// The status probe against the fake library server: what a connected server
// gives, and the one text each way of failing gives, none of which carries
// the Authorization value.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "db/schema.hpp"
#include "db/settings.hpp"
#include "fakes/server/fake_library_server.hpp"
#include "net/http/http_test_support.hpp"
#include "platform/encoding.hpp"
#include "platform/secret/memory_secret_store.hpp"
#include "server/backend_url.hpp"
#include "server/commands.hpp"
#include "server/status_probe.hpp"

namespace dusklane::server {
namespace {

using namespace std::chrono_literals;
using fakes::Delivery;
using fakes::FakeLibraryServer;
using fakes::Knob;
using net::http::ClientKind;

// Runs the status probe against a fake server and checks either the status it gives or the
// outermost error text. The fixture's settings point at its own server; a case changes them or
// sets a knob on the route, and then probes. Failed probes pass through one helper that also
// searches the error chain for credentials. The last test does without the fixture and calls the
// command on a database of its own, so that loading the saved settings is covered too.
constexpr const char* kRoute = "/api/tessan/status";
// Both texts spell the route out, so they have to change together with the route above.
constexpr const char* kUnreachable = "Unable to reach Tessan backend route /api/tessan/status";
constexpr const char* kUnreadable = "Tessan backend returned unreadable JSON for /api/tessan/status";

// Gives each case a fresh server, client and settings, so a knob or a changed setting does not
// reach the next case. The server is declared first because the settings take their address and
// credentials from it while they are built.
class StatusProbeTest : public ::testing::Test {
 protected:
  FakeLibraryServer server;
  // The probe's own time-outs; the stall cases use a tenth of them.
  net::http::Client client = net::http::testing_support::make_scaled_client(ClientKind::status_probe, 1);
  AppSettings settings = [this] {
    AppSettings s;
    s.library_source = LibrarySource::tessan_backend;
    s.tessan_backend_url = server.origin();
    s.tessan_backend_username = server.options().username;
    s.tessan_backend_password = server.options().password;
    return s;
  }();

  Result<TessanBackendStatus> probe(const std::optional<std::string>& override_address = std::nullopt) {
    // Settings and client are read at the time of the call, so a case changes the members first
    // and probes afterwards.
    return fetch_backend_status(override_address, settings, client);
  }

  // The failure's whole chain, checked for every form the credentials take.
  std::string failure_of(const Result<TessanBackendStatus>& status) {
    EXPECT_FALSE(status);
    // The text stands in for an error when the probe succeeded by mistake: there is no error to
    // read then, and the caller's comparison fails as well.
    if (status) return "(status)";
    const std::string chain = status.error().full_text();
    const std::string password = server.options().password;
    // Four forms are searched for: the header value, the encoded pair, the bare password, and the
    // encoded pair with the password that the refused-credentials case uses. The last is needed
    // because that case does not send the server's own password.
    for (const std::string& secret :
         {server.authorization(), encoding::base64_encode(server.options().username + ":" + password), password,
          encoding::base64_encode(server.options().username + ":wrong")}) {
      EXPECT_EQ(chain.find(secret), std::string::npos) << chain;
    }
    // The search covers the whole chain, but the caller gets just the outermost text, which is
    // what the cases compare.
    return status.error().outermost();
  }
};

TEST_F(StatusProbeTest, ReportsAConnectedServer) {
  const auto status = probe();
  ASSERT_TRUE(status) << status.error().full_text();
  TessanBackendStatus expected;
  expected.url = server.origin();
  expected.reachable = true;
  expected.enabled = true;
  expected.mode = "library";
  expected.roots_configured = 1;
  expected.configured_roots = {"/srv/music"};
  expected.track_count = 3;
  expected.album_count = 1;
  expected.artist_count = 1;
  expected.last_scan_status = "completed";
  // The last member is left unset, because this change record names nothing there.
  expected.library_change = LibraryChangeState{1, "2024-05-01T12:00:00Z", "scan", std::nullopt};
  EXPECT_EQ(*status, expected);

  const auto requests = server.requests();
  // One probe costs one request: there is no trial without credentials and no retry.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].target, kRoute);
  EXPECT_EQ(requests[0].header("Authorization"), server.authorization());
  EXPECT_EQ(requests[0].header("User-Agent"), "TessanDesktop/0.1");
}

TEST_F(StatusProbeTest, PassesTheAnswerThroughUnchanged) {
  // The five configured roots disagree with the three listed, and /z is listed twice. Both come
  // through as sent, so the count is not worked out from the list and the list is neither sorted
  // nor stripped of duplicates.
  server.set_status_json(
      R"({"enabled":false,"scanning":true,"rootsConfigured":5,"roots":[{"path":"/z"},{"path":"/a"},{"path":"/z"}],)"
      R"("lastScan":{}})");
  auto status = probe();
  ASSERT_TRUE(status) << status.error().full_text();
  EXPECT_TRUE(status->reachable);
  EXPECT_FALSE(status->enabled);
  EXPECT_TRUE(status->scanning);
  EXPECT_EQ(status->roots_configured, 5u);
  EXPECT_EQ(status->configured_roots, (std::vector<std::string>{"/z", "/a", "/z"}));
  // An empty lastScan object is accepted and gives no scan status, just as a missing one does.
  EXPECT_FALSE(status->last_scan_status);
  EXPECT_FALSE(status->mode);
  EXPECT_FALSE(status->library_change);
  EXPECT_FALSE(status->error);

  // Leaves out the roots and the last scan altogether. The count of 2 stands although no path is
  // known.
  server.set_status_json(R"({"enabled":true,"scanning":false,"rootsConfigured":2})");
  status = probe();
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->configured_roots.empty());
  EXPECT_EQ(status->roots_configured, 2u);
}

TEST_F(StatusProbeTest, GoesToTheOverrideWithTheSavedCredentials) {
  // The saved mode and address would both lead away from the fake server, so a good answer shows
  // that the override alone decides where the probe goes.
  settings.library_source = LibrarySource::local_folders;
  settings.tessan_backend_url = "https://elsewhere.example";
  // Typed as a user might: blanks around it, the scheme in capitals and a slash at the end. The
  // reported address is the cleaned form, with none of these.
  const std::string typed = "  HTTP://127.0.0.1:" + std::to_string(server.port()) + "/ ";
  const auto status = probe(typed);
  ASSERT_TRUE(status) << status.error().full_text();
  EXPECT_EQ(status->url, "http://127.0.0.1:" + std::to_string(server.port()));
  EXPECT_EQ(server.requests().at(0).header("Authorization"), server.authorization());
}

TEST_F(StatusProbeTest, FailsBeforeSendingWithoutAddressOrCredentials) {
  struct Case {
    // A plain function pointer is enough, as the lambdas in the table capture nothing.
    void (*arrange)(AppSettings&);
    std::optional<std::string> override_address;
    std::string message;
  };
  // In local folders mode the saved address does not count, and a blank override is the same as
  // none. The public host is refused for its plain http scheme, even though credentials are
  // present.
  const std::vector<Case> cases{
      {[](AppSettings& s) { s.library_source = LibrarySource::local_folders; }, std::nullopt, kBackendUrlNotConfigured},
      {[](AppSettings& s) { s.library_source = LibrarySource::local_folders; }, " \t ", kBackendUrlNotConfigured},
      {[](AppSettings& s) { s.tessan_backend_url.reset(); }, std::nullopt, kBackendUrlNotConfigured},
      {[](AppSettings&) {}, "http://example.com",
       "Public Tessan backend origins must use HTTPS; HTTP is allowed only for local or private-network hosts"},
      {[](AppSettings& s) { s.tessan_backend_password.reset(); }, std::nullopt, "Tessan backend password is required"},
      {[](AppSettings& s) { s.tessan_backend_username = " "; }, std::nullopt, "Tessan backend username is required"},
  };
  const AppSettings saved = settings;
  for (const Case& c : cases) {
    // Each case starts from the untouched settings; otherwise a password removed by one case would
    // decide the error of the next.
    settings = saved;
    c.arrange(settings);
    EXPECT_EQ(failure_of(probe(c.override_address)), c.message);
  }
  // Checked once after the loop, so it covers the six cases together.
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(StatusProbeTest, GivesOneTextPerFailure) {
  struct Case {
    const char* what;
    std::optional<Knob> knob;
    // Compared as a beginning, since a text may go on with a cause whose wording is not fixed
    // here.
    std::string message_start;
  };
  // An answer with status 200 that cannot be read is unreadable, while one that breaks off counts
  // as unreachable. In server messages runs of blanks shrink to one, and the retry value is
  // trimmed from " 30 " to 30. The redirect is reported as status 302 and not followed.
  const std::vector<Case> cases{
      {"html page", Knob::html(200, "<html><body>Welcome</body></html>"), kUnreadable},
      {"empty body", Knob::answer(200, ""), kUnreadable},
      {"not UTF-8", Knob::invalid_utf8(200), kUnreadable},
      {"rootsConfigured missing", Knob::answer(200, R"({"enabled":true,"scanning":false})"), kUnreadable},
      {"body cut off", Knob::broken(Delivery::cut_midway), std::string(kUnreachable) + "\nerror reading response body"},
      {"proxy error page", Knob::html(502, "<html><body><h1>Bad   Gateway</h1></body></html>"),
       "Tessan backend request failed. [route=/api/tessan/status; status=502 Bad Gateway] Server message: "
       "<html><body><h1>Bad Gateway</h1></body></html>"},
      {"throttled", Knob::error(429, "slow down", "authentication_throttled", " 30 "),
       "Tessan backend authentication is temporarily throttled. Wait for the indicated retry interval before trying "
       "again. [route=/api/tessan/status; status=429 Too Many Requests; code=authentication_throttled; "
       "Retry-After=30] Server message: slow down"},
      {"redirect", Knob::redirect("http://127.0.0.1:1/elsewhere"),
       "Tessan backend request failed. [route=/api/tessan/status; status=302 Found]"},
  };
  for (const Case& c : cases) {
    server.set_knob(kRoute, *c.knob);
    const std::string message = failure_of(probe());
    EXPECT_TRUE(message.starts_with(c.message_start)) << c.what << ": " << message;
  }
}

TEST_F(StatusProbeTest, RefusedCredentialsGiveTheAuthenticationText) {
  // Differs from the server's password, so the fake answers 401. The helper looks for the encoded
  // form of this very value.
  settings.tessan_backend_password = "wrong";
  const std::string message = failure_of(probe());
  EXPECT_EQ(message,
            "Tessan backend authentication failed. Check the configured username and password. "
            "[route=/api/tessan/status; status=401 Unauthorized] Server message: Invalid username or password");
}

TEST_F(StatusProbeTest, AStoppedServerIsUnreachable) {
  settings.tessan_backend_url = "http://127.0.0.1:" + std::to_string(net::http::testing_support::closed_port());
  // Equal to the bare text, with no second line, whereas the stalled cases below add a cause after
  // a line break.
  EXPECT_EQ(failure_of(probe()), kUnreachable);
}

TEST_F(StatusProbeTest, AStalledServerEndsAtTheProbeTimeOut) {
  // Shortens the time-outs to a tenth, so that the case can wait for a real one to run out.
  client = net::http::testing_support::make_scaled_client(ClientKind::status_probe, 10);
  server.set_knob(kRoute, Knob::broken(Delivery::stall));
  // The probe after the stream operator runs only when the check fails, so a passing test waits
  // for one time-out here.
  EXPECT_TRUE(failure_of(probe()).starts_with(std::string(kUnreachable) + "\n")) << failure_of(probe());

  // Once the head is in, a body that never comes is a failed transfer too.
  server.set_knob(kRoute, Knob::broken(Delivery::stall_after_head));
  // Kept in a variable because two checks use it, and each further probe would wait for the
  // time-out again.
  const std::string message = failure_of(probe());
  EXPECT_TRUE(message.starts_with(std::string(kUnreachable) + "\nerror reading response body: ")) << message;
  // The beginning and the end are fixed, while the part between them may vary.
  EXPECT_TRUE(message.ends_with("operation timed out")) << message;
}

TEST(StatusCommand, AnswersFromTheSavedSettings) {
  // mkdtemp writes the final name over the X characters, so it needs a string of its own that can
  // be changed.
  std::string pattern = (std::filesystem::temp_directory_path() / "dusklane-server-XXXXXX").string();
  const std::filesystem::path folder = ::mkdtemp(pattern.data());
  const std::filesystem::path db = folder / "library.sqlite";
  secret::MemorySecretStore secrets;
  ASSERT_TRUE(db::init_database(db, secrets));

  // Local folders with a saved address, no override: nothing to probe.
  AppSettings settings = *db::load_settings(db, secrets);
  settings.tessan_backend_url = "http://127.0.0.1:1";
  ASSERT_TRUE(db::save_settings(db, settings, secrets));
  EXPECT_EQ(get_tessan_backend_status(db, std::nullopt).error(), kBackendUrlNotConfigured);
  EXPECT_EQ(get_tessan_backend_status(db, "   ").error(), kBackendUrlNotConfigured);
  // The override is checked for its scheme before anything is sent, so the host need not exist.
  EXPECT_EQ(get_tessan_backend_status(db, "ftp://nas").error(), "Tessan backend URL must use http:// or https://");

  // A database that cannot be opened rejects the call with the store's text.
  const auto unreadable = get_tessan_backend_status(folder / "missing" / "library.sqlite", "http://127.0.0.1:1");
  ASSERT_FALSE(unreadable);
  EXPECT_FALSE(unreadable.error().empty());

  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace dusklane::server
