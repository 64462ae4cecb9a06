// The settings view's library server check against a real HTTP server: the
// address and credentials typed into the library tab, then "Check backend"
// shows a connected server, a refused password, and a server that has gone.
// Screenshots server-connected.png, server-unauthorized.png and
// server-unreachable.png are written next to the test binary.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "e2e/program_under_webdriver.hpp"
#include "fakes/server/fake_library_server.hpp"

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

  std::optional<fakes::FakeLibraryServer> server_{std::in_place,
                                                  fakes::FakeLibraryServer::Options{"ada", "open sesame"}};
};

TEST_F(ServerSettings, TheCheckShowsConnectedRefusedAndUnreachable) {
  // A server that answers its status but does not serve a desktop library
  // yet, so a good check ends at the status box.
  std::string status = fakes::FakeLibraryServer::default_status_json();
  status.replace(status.find("\"enabled\":true"), 14, "\"enabled\":false");
  server_->set_status_json(status);
  const std::string origin = server_->origin();
  ASSERT_TRUE(click(".nav-item", "Settings"));
  wait_for_text(".settings-tab", "Library");
  ASSERT_TRUE(click(".settings-choice-button", "dusklane audio backend"));
  type("Backend address", origin);
  type("Backend username", "ada");

  ASSERT_NO_FATAL_FAILURE(check_with_password("open sesame"));
  wait_for_text(".settings-status", "Backend responded");
  wait_for_text(".settings-box h4", "Backend reachable");
  wait_for_text(".settings-box", "/srv/music");
  photograph("server-connected.png", "Backend responded");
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
  wait_for_text(".settings-status", "Backend responded");
  server_.reset();
  ASSERT_TRUE(click(".settings-actions .ghost-button", "Check backend"));
  wait_for_text(".settings-status", "Unable to reach");
  photograph("server-unreachable.png", "Unable to reach");
}

}  // namespace
}  // namespace dusklane::e2e
