#include "e2e/program_under_webdriver.hpp"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <fstream>
#include <iterator>
#include <thread>

namespace dusklane::e2e {
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Polls for up to 20 s until `selector` matches an element whose text
// contains `text`; answers with the texts of every match or {"missing": …}.
constexpr const char* kWaitForText = R"JS(
  const [selector, text, done] = arguments;
  const texts = () => Array.from(document.querySelectorAll(selector), (e) => e.textContent.trim());
  (async () => {
    for (let i = 0; i < 200; ++i) {
      if (texts().some((t) => t.includes(text))) return done({ found: texts() });
      await new Promise((r) => setTimeout(r, 100));
    }
    done({ missing: texts() });
  })();
)JS";

constexpr const char* kWaitUntilGone = R"JS(
  const [selector, done] = arguments;
  (async () => {
    for (let i = 0; i < 200; ++i) {
      if (!document.querySelector(selector)) return done(true);
      await new Promise((r) => setTimeout(r, 100));
    }
    done(false);
  })();
)JS";

// The player bar's elapsed time, read as m:ss; a loaded machine may skip
// the very second a test waits for.
constexpr const char* kWaitForElapsed = R"JS(
  const [seconds, done] = arguments;
  const elapsed = () => {
    const shown = document.querySelector('.player-bar .player-time')?.textContent.trim() ?? '';
    const parts = /^(\d+):(\d\d)$/.exec(shown);
    return parts ? Number(parts[1]) * 60 + Number(parts[2]) : -1;
  };
  (async () => {
    for (let i = 0; i < 300; ++i) {
      if (elapsed() >= seconds) return done(true);
      await new Promise((r) => setTimeout(r, 100));
    }
    done(document.querySelector('.player-bar .player-time')?.textContent ?? 'no player time');
  })();
)JS";

// Answers once the pictures in the page are decoded (or three seconds have
// passed: a picture may never load) and two more frames have been drawn, so
// a screenshot shows what the page shows now. Then it keeps the page drawing
// until kStopDrawing: the screenshot waits for a frame drawn after it was
// asked for, and a window painted without compositing draws only on a
// change, so a dot in a corner changes between two invisible colours.
constexpr const char* kAfterPaint = R"JS(
  const [done] = arguments;
  const pictures = Array.from(document.images, (image) => image.decode().catch(() => undefined));
  const patience = new Promise((resolve) => setTimeout(resolve, 3000));
  const keepDrawing = () => {
    const dot = document.body.appendChild(document.createElement('div'));
    dot.id = 'e2e-drawing-dot';
    dot.style.cssText = 'position:fixed;right:0;bottom:0;width:1px;height:1px;pointer-events:none';
    const colours = ['rgba(0,0,0,0)', 'rgba(255,255,255,0)'];
    const step = (frame) => {
      if (!dot.isConnected) return;
      dot.style.backgroundColor = colours[frame % 2];
      requestAnimationFrame(() => step(frame + 1));
    };
    step(0);
  };
  Promise.race([Promise.all(pictures), patience]).then(() =>
    requestAnimationFrame(() => requestAnimationFrame(() => { keepDrawing(); done(true); })));
)JS";
constexpr const char* kStopDrawing = "document.getElementById('e2e-drawing-dot')?.remove();";

// Finds the first element matching `selector` whose text or label contains
// `text`, once there is one, then clicks it ("click": true) or answers its
// centre, scrolled into sight ("centre"); false or null if none shows up.
constexpr const char* kFindShown = R"JS(
  const [selector, text, action, done] = arguments;
  const matches = (e) => e.textContent.includes(text) || (e.getAttribute('aria-label') ?? '').includes(text);
  (async () => {
    for (let i = 0; i < 200; ++i) {
      const target = Array.from(document.querySelectorAll(selector)).find(matches);
      if (target && action === 'click') {
        target.click();
        return done(true);
      }
      if (target) {
        target.scrollIntoView({ block: 'nearest' });
        await new Promise((r) => requestAnimationFrame(() => r()));
        const box = target.getBoundingClientRect();
        return done({ x: box.left + box.width / 2, y: box.top + box.height / 2 });
      }
      await new Promise((r) => setTimeout(r, 100));
    }
    done(action === 'click' ? false : null);
  })();
)JS";

}  // namespace

namespace {

constexpr const char* kSetField = R"JS(
  const [selector, value, done] = arguments;
  (async () => {
    for (let i = 0; i < 200; ++i) {
      const field = document.querySelector(selector);
      if (field) {
        field.focus();
        Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(field, value);
        field.dispatchEvent(new Event('input', { bubbles: true }));
        // Done with the field, as a user moving on is: fields that save when left save now.
        field.blur();
        return done(true);
      }
      await new Promise((r) => setTimeout(r, 100));
    }
    done(false);
  })();
)JS";

}  // namespace

std::string read_text(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void ProgramUnderWebDriver::SetUp() {
  static std::atomic<int> runs = 0;
  root_ = fs::temp_directory_path() / ("dusklane-e2e-" + std::to_string(::getpid()) + "-" + std::to_string(runs++));
  fs::remove_all(root_);
  fs::create_directories(root_ / "home");
  ASSERT_NO_FATAL_FAILURE(prepare());
  ASSERT_NO_FATAL_FAILURE(launch());
}

void ProgramUnderWebDriver::launch() {
  fs::remove(root_ / "pid");
  fs::remove(root_ / "status");
  // WebDriver launches this wrapper, which reports the program's process id
  // and, once it ends, its exit status.
  const fs::path launcher = root_ / "launch-dusklane";
  std::ofstream(launcher) << "#!/bin/sh\n"
                          << "'" << DUSKLANE_BINARY << "' \"$@\" &\n"
                          << "child=$!\n"
                          << "echo $child > '" << (root_ / "pid").string() << "'\n"
                          << "wait $child\n"
                          << "echo $? > '" << (root_ / "status.tmp").string() << "'\n"
                          << "mv '" << (root_ / "status.tmp").string() << "' '" << (root_ / "status").string() << "'\n";
  fs::permissions(launcher, fs::perms::owner_all);

  std::vector<std::pair<std::string, std::string>> env;
  if (sound_server_) env.emplace_back("PULSE_SERVER", "unix:" + (root_ / "pulse.sock").string());
  env.emplace_back("HOME", (root_ / "home").string());
  env.emplace_back("XDG_DATA_HOME", (root_ / "home/.local/share").string());
  // WebKitWebDriver picks the port of the program's inspector server by
  // asking for a free one and handing it on; when another driver on a busy
  // machine takes the same port in between, the program starts without it
  // and the session never opens. That program is ended and started again.
  for (int attempt = 1;; ++attempt) {
    auto session = WebDriverSession::start(launcher, {"--automation"}, env);
    if (session) {
      session_ = std::move(*session);
      return;
    }
    ASSERT_LT(attempt, 3) << session.error().full_text();
    if (auto pid = program_pid()) ::kill(*pid, SIGKILL);
    (void)wait_for_exit_status();
    fs::remove(root_ / "pid");
    fs::remove(root_ / "status");
  }
}

void ProgramUnderWebDriver::start_sound_server() {
  const fs::path socket = root_ / "pulse.sock";
  process::Command command;
  command.argv = {"pulseaudio",
                  "--daemonize=no",
                  "-n",
                  "--exit-idle-time=-1",
                  "--disable-shm=yes",
                  "--log-target=stderr",
                  "-L",
                  "module-null-sink",
                  "-L",
                  "module-native-protocol-unix auth-anonymous=1 socket=" + socket.string()};
  command.stdout_mode = process::Stdio::null;
  command.stderr_mode = process::Stdio::null;
  command.env = {{"HOME", (root_ / "home").string()}};
  auto server = process::Child::spawn(std::move(command));
  ASSERT_TRUE(server) << server.error().full_text();
  sound_server_ = std::move(*server);
  for (int attempt = 0; attempt < 100 && !fs::exists(socket); ++attempt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(fs::exists(socket)) << "the sound server did not start";
}

void ProgramUnderWebDriver::restart(const std::function<void()>& while_stopped) {
  ASSERT_TRUE(session_->close_window());
  ASSERT_EQ(wait_for_exit_status(), 0);
  session_.reset();
  if (while_stopped) {
    ASSERT_NO_FATAL_FAILURE(while_stopped());
  }
  ASSERT_NO_FATAL_FAILURE(launch());
}

void ProgramUnderWebDriver::kill_and_start_again(const std::function<void()>& while_stopped) {
  const std::optional<pid_t> pid = program_pid();
  ASSERT_TRUE(pid) << "the program's process id is unknown";
  ASSERT_EQ(::kill(*pid, SIGKILL), 0);
  ASSERT_EQ(wait_for_exit_status(), 128 + SIGKILL);
  session_.reset();
  if (while_stopped) {
    ASSERT_NO_FATAL_FAILURE(while_stopped());
  }
  ASSERT_NO_FATAL_FAILURE(launch());
}

void ProgramUnderWebDriver::TearDown() {
  session_.reset();
  if (auto pid = program_pid()) ::kill(*pid, SIGKILL);
  (void)wait_for_exit_status();  // the launcher writes it on its way out
  std::error_code ignored;
  fs::remove_all(root_, ignored);
}

std::optional<pid_t> ProgramUnderWebDriver::program_pid() const {
  const auto text = read_text(root_ / "pid");
  if (text.empty()) return std::nullopt;
  return static_cast<pid_t>(std::stol(text));
}

std::optional<int> ProgramUnderWebDriver::wait_for_exit_status() const {
  for (int attempt = 0; attempt < 600; ++attempt) {
    const auto text = read_text(root_ / "status");
    if (!text.empty()) return std::stoi(text);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return std::nullopt;
}

json ProgramUnderWebDriver::run_async(const char* script, json args) {
  auto answer = session_->execute_async(script, std::move(args));
  EXPECT_TRUE(answer) << (answer ? "" : answer.error().full_text());
  return answer ? *answer : json();
}

json ProgramUnderWebDriver::invoke(const std::string& command, json args) {
  return run_async(kInvoke, json::array({command, std::move(args)}));
}

json ProgramUnderWebDriver::wait_for_text(const std::string& selector, const std::string& text,
                                          std::chrono::seconds bound) {
  // Each script waits up to 20 s (inside the driver's script time-out).
  const auto deadline = std::chrono::steady_clock::now() + bound;
  json answer = run_async(kWaitForText, {selector, text});
  while (!answer.contains("found") && std::chrono::steady_clock::now() < deadline) {
    answer = run_async(kWaitForText, {selector, text});
  }
  EXPECT_TRUE(answer.contains("found")) << selector << " never showed \"" << text << "\": " << answer.dump();
  return answer.is_object() ? answer.value("found", json::array()) : json::array();
}

void ProgramUnderWebDriver::wait_for_elapsed(int seconds) {
  const json answer = run_async(kWaitForElapsed, {seconds});
  EXPECT_EQ(answer, true) << "the player bar never reached " << seconds << " s: " << answer.dump();
}

bool ProgramUnderWebDriver::wait_until_gone(const std::string& selector) {
  return run_async(kWaitUntilGone, {selector}) == true;
}

bool ProgramUnderWebDriver::click(const std::string& selector, const std::string& text) {
  return run_async(kFindShown, {selector, text, "click"}) == true;
}

json ProgramUnderWebDriver::centre_of(const std::string& selector, const std::string& text) {
  return run_async(kFindShown, {selector, text, "centre"});
}

bool ProgramUnderWebDriver::reload_page() {
  // The old document carries a mark the new one lacks.
  if (!session_->execute("window.__reloadMark = true; window.location.reload();")) return false;
  for (int attempt = 0; attempt < 300; ++attempt) {
    auto fresh = session_->execute("return window.__reloadMark !== true && document.readyState === 'complete';");
    if (fresh && *fresh == true) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

bool ProgramUnderWebDriver::set_field(const std::string& selector, const std::string& value) {
  return run_async(kSetField, {selector, value}) == true;
}

std::string ProgramUnderWebDriver::save_screenshot(const std::string& name) {
  EXPECT_EQ(run_async(kAfterPaint, json::array()), true) << "the page was not painted before " << name;
  auto png = session_->screenshot();
  (void)session_->execute(kStopDrawing);
  EXPECT_TRUE(png && png->starts_with("\x89PNG")) << (png ? "not a PNG" : png.error().full_text());
  if (!png || !png->starts_with("\x89PNG")) return {};
  // Copies of a test may run at once over one build folder: each writes a
  // file of its own and renames it into place, so none reads half a picture.
  const fs::path path = fs::path(DUSKLANE_E2E_OUTPUT_DIR) / name;
  const fs::path partial = path.string() + "." + std::to_string(::getpid()) + ".part";
  std::ofstream(partial, std::ios::binary) << *png;
  std::error_code error;
  fs::rename(partial, path, error);
  EXPECT_FALSE(error) << path << ": " << error.message();
  return *png;
}

}  // namespace dusklane::e2e
