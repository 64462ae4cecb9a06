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

  // WebDriver launches this wrapper, which reports the program's process id
  // and, once it ends, its exit status.
  const fs::path launcher = root_ / "launch-dusklane";
  std::ofstream(launcher) << "#!/bin/sh\n"
                          << "'" << DUSKLANE_BINARY << "' \"$@\" &\n"
                          << "child=$!\n"
                          << "echo $child > '" << (root_ / "pid").string() << "'\n"
                          << "wait $child\n"
                          << "echo $? > '" << (root_ / "status.tmp").string() << "'\n"
                          << "mv '" << (root_ / "status.tmp").string() << "' '" << (root_ / "status").string()
                          << "'\n";
  fs::permissions(launcher, fs::perms::owner_all);

  auto session = WebDriverSession::start(launcher, {"--automation"},
                                         {{"HOME", (root_ / "home").string()},
                                          {"XDG_DATA_HOME", (root_ / "home/.local/share").string()}});
  ASSERT_TRUE(session) << session.error().full_text();
  session_ = std::move(*session);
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

void ProgramUnderWebDriver::save_screenshot(const std::string& name) {
  auto png = session_->screenshot();
  ASSERT_TRUE(png) << png.error().full_text();
  ASSERT_TRUE(png->starts_with("\x89PNG"));
  std::ofstream(fs::path(DUSKLANE_E2E_OUTPUT_DIR) / name, std::ios::binary) << *png;
}

}  // namespace dusklane::e2e
