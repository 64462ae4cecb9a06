// Runs the real program to check how start-up fails without a window: the
// failure prints its message and ends the process with status 101. (A
// library that cannot be opened is shown in the window; the end-to-end
// tests cover it.)

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/process.hpp"

namespace dusklane {
namespace {
namespace fs = std::filesystem;

class StartupFailure : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = fs::temp_directory_path() / ("dusklane-startup-" + std::to_string(::getpid()));
    fs::remove_all(home_);
    fs::create_directories(home_);
  }
  void TearDown() override { fs::remove_all(home_); }

  // Runs the program with HOME at `home_` and no display.
  process::Output run_program() {
    std::vector<std::string> argv{"env", "-u",      "XDG_DATA_HOME",          "-u",           "WAYLAND_DISPLAY",
                                  "-u",  "DISPLAY", "HOME=" + home_.string(), DUSKLANE_BINARY};
    process::Command command;
    command.argv = std::move(argv);
    auto output = process::run(std::move(command));
    EXPECT_TRUE(output) << (output ? "" : output.error().full_text());
    return output ? std::move(*output) : process::Output{};
  }

  fs::path home_;
};

TEST_F(StartupFailure, NoDisplay) {
  const auto output = run_program();
  EXPECT_EQ(output.status.code, 101) << output.stderr_bytes;
  EXPECT_NE(output.stderr_bytes.find("error while building the application"), std::string::npos) << output.stderr_bytes;
}

}  // namespace
}  // namespace dusklane
