// The settings view's library server check against a real HTTP server: the
// address and credentials typed into the library tab, then "Check backend"
// shows a connected server, a refused password, and a server that has gone.
// Screenshots server-connected.png, server-unauthorized.png and
// server-unreachable.png are written next to the test binary. A second run
// types into the fields with real keystrokes (server-typed.png) and sees a
// stale "Unable to reach" go once the server answers again
// (server-unreachable-then-ready.png, server-ready-again.png).

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>
#include <string>
#include <vector>

#include "e2e/program_under_webdriver.hpp"
#include "e2e/screens_under_webdriver.hpp"
#include "platform/encoding.hpp"
#include "fakes/server/fake_library_server.hpp"
#include "fakes/server/fake_server_library.hpp"

namespace dusklane::e2e {
namespace {
using nlohmann::json;

// The value of a field once it holds `value` (or what it holds when it never does).
constexpr const char* kWaitForFieldValue = R"JS(
  const [selector, value, done] = arguments;
  (async () => {
    let field = null;
    for (let i = 0; i < 200; ++i) {
      field = document.querySelector(selector);
      if (field?.value === value) break;
      await new Promise((r) => setTimeout(r, 100));
    }
    done(field ? field.value : null);
  })();
)JS";

// True once the feedback box no longer says `text` while the status box reads "Backend ready".
constexpr const char* kWaitForStaleNoticeGone = R"JS(
  const [text, done] = arguments;
  (async () => {
    for (let i = 0; i < 600; ++i) {
      const ready = [...document.querySelectorAll('.settings-box h4')].some((h) => h.textContent === 'Backend ready');
      const stale = [...document.querySelectorAll('.settings-status')].some((p) => p.textContent.includes(text));
      if (ready && !stale) return done(true);
      await new Promise((r) => setTimeout(r, 100));
    }
    done(false);
  })();
)JS";

// Clicks "Check backend" until the status reads `outcome`. A click while the
// heartbeat's own check runs is answered "already in progress" and does not
// check: a user clicks again, and so does this.
constexpr const char* kCheckUntil = R"JS(
  const [outcome, done] = arguments;
  const busy = 'A backend connection check is already in progress';
  const status = () => Array.from(document.querySelectorAll('.settings-status'), (p) => p.textContent).join(' | ');
  const check = () =>
    [...document.querySelectorAll('.settings-actions .ghost-button')].find((b) => b.textContent.includes('Check backend'))?.click();
  (async () => {
    check();
    for (let i = 0; i < 190; ++i) {
      await new Promise((r) => setTimeout(r, 100));
      if (status().includes(outcome)) return done(true);
      if (status().includes(busy)) check();
    }
    done(status());
  })();
)JS";

class ServerSettings : public ProgramUnderWebDriver {
 protected:
  void type(const std::string& label, const std::string& value) {
    EXPECT_TRUE(set_field("input[aria-label=\"" + label + "\"]", value)) << label;
  }

  // Types the password, and checks once it is stored.
  void check_with_password(const std::string& password, const std::string& outcome) {
    type("Backend password", password);
    ASSERT_EQ(run_async(kWaitForStoredPassword, {password}), true) << "the typed password was not stored";
    check_until(outcome);
  }

  void check_until(const std::string& outcome) {
    json answer;
    for (int attempt = 0; attempt < 3 && answer != true; ++attempt) answer = run_async(kCheckUntil, {outcome});
    EXPECT_EQ(answer, true) << "the check never showed \"" << outcome << "\"";
  }

  // Shows the check's outcome in the window and photographs it while it
  // still reads `outcome`.
  void photograph(const std::string& name, const std::string& outcome) {
    ASSERT_TRUE(session_->execute("document.querySelector('.settings-status').scrollIntoView({block: 'center'});"));
    save_screenshot(name);
    wait_for_text(".settings-status", outcome);
  }

  void connect_as_ada() {
    library_.emplace(*server_, fakes::FakeLibraryShape{.albums = 3, .tracks_per_album = 4},
                     std::vector<std::filesystem::path>{});
    ASSERT_TRUE(click(".nav-item", "Settings"));
    wait_for_text(".settings-tab", "Library");
    ASSERT_TRUE(click(".settings-choice-button", "dusklane audio backend"));
    type("Backend address", server_->origin());
    type("Backend username", "ada");
    ASSERT_NO_FATAL_FAILURE(check_with_password("open sesame", "Backend API connected at"));
    wait_for_text(".settings-box h4", "Backend ready");
  }

  bool eventually_stored(const std::string& name, const std::string& password) {
    for (int i = 0; i < 200; ++i) {
      if (stored_setting("tessan_backend_username") == name && stored_setting("tessan_backend_password") == password) {
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

  std::string stored_setting(const std::string& key) {
    const json stored = invoke("bootstrap_cached_app_state")["ok"]["bootstrap"]["settings"][key];
    return stored.is_string() ? stored.get<std::string>() : "";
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

  ASSERT_NO_FATAL_FAILURE(check_with_password("open sesame", "Backend API connected at " + origin));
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

  ASSERT_NO_FATAL_FAILURE(check_with_password("wrong", "authentication failed"));
  photograph("server-unauthorized.png", "authentication failed");

  ASSERT_NO_FATAL_FAILURE(check_with_password("open sesame", "Backend API connected at"));
  server_.reset();
  check_until("Unable to reach");
  photograph("server-unreachable.png", "Unable to reach");
}

TEST_F(ServerSettings, AStaleUnreachableNoticeGoesWhenTheServerAnswersAgain) {
  ASSERT_NO_FATAL_FAILURE(connect_as_ada());
  // The status answer breaks off mid-way: the check cannot reach the server.
  server_->set_knob("/api/tessan/status", fakes::Knob::broken(fakes::Delivery::cut_midway));
  check_until("Unable to reach");
  photograph("server-unreachable-then-ready.png", "Unable to reach");
  // The server is whole again: the next heartbeat finds it, and the notice goes.
  server_->clear_knob("/api/tessan/status");
  EXPECT_EQ(run_async(kWaitForStaleNoticeGone, {"Unable to reach"}), true)
      << "\"Unable to reach\" stayed beside \"Backend ready\"";
  save_screenshot("server-ready-again.png");
}

TEST_F(ServerSettings, FastTypingLandsInItsFieldAndOnlyFinishedValuesAreUsed) {
  ASSERT_NO_FATAL_FAILURE(connect_as_ada());
  const std::string name = "quick-typist-0123456789-abcdef";
  const std::string password = "Pass-word-with-30-characters!!";
  ASSERT_EQ(name.size(), 30u);
  ASSERT_EQ(password.size(), 30u);
  const std::string user_field = "input[aria-label=\"Backend username\"]";
  const std::string password_field = "input[aria-label=\"Backend password\"]";
  ASSERT_TRUE(
      session_->execute("const f = document.querySelector(arguments[0]); f.focus(); f.select();", {user_field}));

  // Thirty keys at full speed: all of them in the field, none saved while the field is being typed in.
  ASSERT_TRUE(session_->type_keys(name));
  EXPECT_EQ(run_async(kWaitForFieldValue, {user_field, name}), name);
  EXPECT_EQ(stored_setting("tessan_backend_username"), "ada") << "a half-typed user name was saved";

  // Tab to the password (which selects it) and type over it at once, then leave it.
  const std::string tab = "\xEE\x80\x84";  // WebDriver's Tab key, U+E004
  ASSERT_TRUE(session_->type_keys(tab + password + tab));
  EXPECT_EQ(run_async(kWaitForFieldValue, {password_field, password}), password);
  EXPECT_EQ(run_async(kWaitForFieldValue, {user_field, name}), name);
  save_screenshot("server-typed.png");
  EXPECT_TRUE(eventually_stored(name, password)) << "the finished values were not stored";

  // The heartbeat tries the new account; every request the server saw carried finished values only.
  const std::string typed = "Basic " + encoding::base64_encode(name + ":" + password);
  bool tried = false;
  for (int i = 0; i < 300 && !tried; ++i) {
    for (const auto& request : server_->requests()) tried = tried || request.header("Authorization") == typed;
    if (!tried) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(tried) << "the finished user name and password were never used";
  const std::vector<std::string> finished = {server_->authorization(), typed,
                                             "Basic " + encoding::base64_encode(name + ":open sesame")};
  for (const auto& request : server_->requests()) {
    const std::string sent = request.header("Authorization");
    EXPECT_TRUE(std::find(finished.begin(), finished.end(), sent) != finished.end())
        << request.target << " was sent with " << sent;
  }
}

}  // namespace
}  // namespace dusklane::e2e
