#pragma once

// A test fixture that starts the real program with a temporary HOME through
// WebKitWebDriver and reads back its process id and exit status.

#include <gtest/gtest.h>
#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "e2e/webdriver_client.hpp"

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

  // Work done before the program starts (e.g. generating a music folder).
  virtual void prepare() {}

  std::optional<pid_t> program_pid() const;
  // The program's exit status once the launcher has seen it end.
  std::optional<int> wait_for_exit_status() const;

  nlohmann::json run_async(const char* script, nlohmann::json args);
  nlohmann::json invoke(const std::string& command, nlohmann::json args = nlohmann::json::object());
  // Writes the window's picture next to the test binary.
  void save_screenshot(const std::string& name);

  std::filesystem::path root_;  // short, so the player socket path fits
  std::unique_ptr<WebDriverSession> session_;
};

}  // namespace dusklane::e2e
