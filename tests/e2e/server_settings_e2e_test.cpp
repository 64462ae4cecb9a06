// The settings view's library server check against a real HTTP server: the
// address and credentials typed into the library tab, then "Check backend"
// shows a connected server, a refused password, and a server that has gone.
// Screenshots server-connected.png, server-unauthorized.png and
// server-unreachable.png are written next to the test binary.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "e2e/program_under_webdriver.hpp"
#include "fakes/server/fake_library_server.hpp"
#include "fakes/server/fake_server_library.hpp"

namespace dusklane::e2e {
namespace {
using nlohmann::json;

// Waits until the program has stored the given password (the page saves
// each change of the settings at once).
constexpr const char* kWaitForStoredPassword = R"JS(
  const [password, done] = arguments;
  (async () => {
    for (let i = 0; i < 200; ++i) {
      const state = await window.__DUSKLANE__.invoke('bootstrap_cached_app_state', {}).catch(() => null);
      if (state?.bootstrap?.settings?.tessan_backend_password === password) return done(true);
      await new Promise((r) => setTimeout(r, 100));
    }
    done(false);
  })();
)JS";

class ServerSettings : public ProgramUnderWebDriver {
 protected:
  void type(const std::string& label, const std::string& value) {
    EXPECT_TRUE(set_field("input[aria-label=\"" + label + "\"]", value)) << label;
  }

  void check_with_password(const std::string& password) {
    type("Backend password", password);
    ASSERT_EQ(run_async(kWaitForStoredPassword, {password}), true) << "the typed password was not stored";
    ASSERT_TRUE(click(".settings-actions .ghost-button", "Check backend"));
  }

  // Shows the check's outcome in the window and photographs it while it
  // still reads `outcome`.
  void photograph(const std::string& name, const std::string& outcome) {
    ASSERT_TRUE(session_->execute("document.querySelector('.settings-status').scrollIntoView({block: 'center'});"));
    save_screenshot(name);
    wait_for_text(".settings-status", outcome);
  }

  // Destroyed in reverse: the server stops before the library it serves.
  std::optional<fakes::FakeServerLibrary> library_;
  std::optional<fakes::FakeLibraryServer> server_{std::in_place,
                                                  fakes::FakeLibraryServer::Options{"ada", "open sesame"}};
};

TEST_F(ServerSettings, TheCheckShowsConnectedRefusedAndUnreachable) {
  // A server with a small library, so that a good check loads it.
  library_.emplace(*server_, fakes::FakeLibraryShape{.albums = 3, .tracks_per_album = 4},
                   std::vector<std::filesystem::path>{});
  const std::string origin = server_->origin();
  ASSERT_TRUE(click(".nav-item", "Settings"));
  wait_for_text(".settings-tab", "Library");
  ASSERT_TRUE(click(".settings-choice-button", "dusklane audio backend"));
  type("Backend address", origin);
  type("Backend username", "ada");

  ASSERT_NO_FATAL_FAILURE(check_with_password("open sesame"));
  wait_for_text(".settings-status", "Backend API connected at " + origin);
  wait_for_text(".settings-box h4", "Backend ready");
  wait_for_text(".settings-box", "/srv/music");
  photograph("server-connected.png", "Backend API connected at");
  bool authorized = false;
  for (const auto& request : server_->requests()) {
    if (request.path == "/api/tessan/status" && request.header("Authorization") == server_->authorization()) {
      authorized = true;
    }
  }
  EXPECT_TRUE(authorized) << "the status request did not carry the typed credentials";

  ASSERT_NO_FATAL_FAILURE(check_with_password("wrong"));
  wait_for_text(".settings-status", "authentication failed");
  photograph("server-unauthorized.png", "authentication failed");

  ASSERT_NO_FATAL_FAILURE(check_with_password("open sesame"));
  wait_for_text(".settings-status", "Backend API connected at");
  server_.reset();
  ASSERT_TRUE(click(".settings-actions .ghost-button", "Check backend"));
  wait_for_text(".settings-status", "Unable to reach");
  photograph("server-unreachable.png", "Unable to reach");
}

}  // namespace
}  // namespace dusklane::e2e
