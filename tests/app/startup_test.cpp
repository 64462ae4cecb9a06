// Runs the real program to check how start-up fails: every fatal failure
// prints its message and ends the process with status 101.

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

  // Runs the program with HOME at `home_`, under a virtual display unless
  // `with_display` is false.
  process::Output run_program(bool with_display) {
    std::vector<std::string> argv{"env", "-u", "XDG_DATA_HOME", "-u", "WAYLAND_DISPLAY"};
    if (!with_display) argv.insert(argv.end(), {"-u", "DISPLAY"});
    argv.push_back("HOME=" + home_.string());
    if (with_display) argv.insert(argv.end(), {"xvfb-run", "-a"});
    argv.push_back(DUSKLANE_BINARY);
    process::Command command;
    command.argv = std::move(argv);
    auto output = process::run(std::move(command));
    EXPECT_TRUE(output) << (output ? "" : output.error().full_text());
    return output ? std::move(*output) : process::Output{};
  }

  fs::path home_;
};

TEST_F(StartupFailure, NoDisplay) {
  const auto output = run_program(false);
  EXPECT_EQ(output.status.code, 101) << output.stderr_bytes;
  EXPECT_NE(output.stderr_bytes.find("error while building the application"), std::string::npos)
      << output.stderr_bytes;
}

TEST_F(StartupFailure, AppDataDirectoryCannotBeCreated) {
  std::ofstream(home_ / ".local") << "a file where a folder should be";
  const auto output = run_program(true);
  EXPECT_EQ(output.status.code, 101) << output.stderr_bytes;
  EXPECT_NE(output.stderr_bytes.find("Unable to create app data directory"), std::string::npos)
      << output.stderr_bytes;
}

TEST_F(StartupFailure, DatabaseCannotBeOpened) {
  fs::create_directories(home_ / ".local/share/org.dusklane.audiolibrary/library.sqlite");
  const auto output = run_program(true);
  EXPECT_EQ(output.status.code, 101) << output.stderr_bytes;
  EXPECT_NE(output.stderr_bytes.find("Unable to initialize SQLite database"), std::string::npos)
      << output.stderr_bytes;
}

}  // namespace
}  // namespace dusklane
