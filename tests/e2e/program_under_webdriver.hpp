#pragma once
#include <chrono>

// A test fixture that starts the real program with a temporary HOME through
// WebKitWebDriver, reads back its process id and exit status, and offers the
// page-side steps the end-to-end tests share (waiting for texts, clicking).

#include <gtest/gtest.h>
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "e2e/webdriver_client.hpp"
#include "platform/process.hpp"

namespace dusklane::e2e {

// Calls a command from the page: {"ok": value} or {"error": text}.
inline constexpr const char* kInvoke = R"JS(
  const [command, args, done] = arguments;
  window.__DUSKLANE__.invoke(command, args).then(
      (value) => done({ ok: value === undefined ? null : value }),
      (error) => done({ error }));
)JS";

std::string read_text(const std::filesystem::path& file);

class ProgramUnderWebDriver : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Work done before the program first starts (e.g. generating a music folder).
  virtual void prepare() {}

  // Closes the window, expects exit status 0 and starts the program again
  // over the same HOME; `while_stopped` runs in between.
  void restart(const std::function<void()>& while_stopped = {});
  // Kills the program (SIGKILL: nothing of its own runs) and starts it
  // again over the same HOME; `while_stopped` runs in between.
  void kill_and_start_again(const std::function<void()>& while_stopped = {});

  std::optional<pid_t> program_pid() const;
  // The program's exit status once the launcher has seen it end.
  std::optional<int> wait_for_exit_status() const;

  nlohmann::json run_async(const char* script, nlohmann::json args);
  nlohmann::json invoke(const std::string& command, nlohmann::json args = nlohmann::json::object());

  // Texts of the elements matching `selector` once one of them contains
  // `text`; fails the test (and gives what was there) if none does within
  // `bound`. Background work (analysis runs at a low priority) gets a longer one.
  nlohmann::json wait_for_text(const std::string& selector, const std::string& text,
                               std::chrono::seconds bound = std::chrono::seconds(20));
  // Waits until the player bar shows at least `seconds` played; fails the
  // test otherwise.
  void wait_for_elapsed(int seconds);
  // Waits until no element matches `selector`.
  bool wait_until_gone(const std::string& selector);
  // Clicks the first element matching `selector` whose text (or label)
  // contains `text`, once there is one; false if none shows up.
  bool click(const std::string& selector, const std::string& text = "");
  // The centre ({"x", "y"}) of that element, scrolled into sight; null if
  // none shows up.
  nlohmann::json centre_of(const std::string& selector, const std::string& text = "");
  // Reloads the page and waits for the new document.
  bool reload_page();
  // Sets the text field matching `selector` the way typing does, so the
  // page's change handlers run, then leaves it; false if no such field
  // shows up.
  bool set_field(const std::string& selector, const std::string& value);

  // Starts a private sound server whose only output is a null sink and hands
  // it to the program: the player paces itself in real time as on a
  // desktop, and no sound card is needed. Call it from prepare().
  void start_sound_server();

  // Writes the window's picture next to the test binary and answers its
  // PNG bytes (empty, with the test failed, when the driver gave none).
  std::string save_screenshot(const std::string& name);

  std::filesystem::path root_;  // short, so the player socket path fits
  std::unique_ptr<WebDriverSession> session_;

 private:
  void launch();

  std::optional<process::Child> sound_server_;  // killed with the fixture
};

}  // namespace dusklane::e2e
