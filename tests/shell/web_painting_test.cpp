/*
 * Runs the GPU check and the painting choice against a made-up device directory, and reads the
 * outcome from two environment variables. The fixture clears both variables and its scratch
 * directory around each test, because the environment outlives a test within the process.
 */
#include "shell/web_painting.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace dusklane::shell {
namespace {
namespace fs = std::filesystem;

// CPU painting, and no compositing layers.
constexpr const char* kChoices[] = {"WEBKIT_SKIA_ENABLE_CPU_RENDERING", "WEBKIT_DISABLE_COMPOSITING_MODE"};

class WebPainting : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs running at the same time out of each other's directory.
    root_ = fs::temp_directory_path() / ("dusklane-dri-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_);
    for (const char* choice : kChoices) ::unsetenv(choice);
  }
  void TearDown() override {
    for (const char* choice : kChoices) ::unsetenv(choice);
    fs::remove_all(root_);
  }

  // Adds to whatever the directory already holds. The nodes are ordinary one-byte files, so a
  // check that demanded real devices would fail here.
  fs::path dri_with(const std::vector<std::string>& nodes) {
    const fs::path dir = root_ / "dri";
    fs::create_directories(dir);
    for (const auto& node : nodes) std::ofstream(dir / node).put('\0');
    return dir;
  }

  fs::path root_;
};

TEST_F(WebPainting, OnlyARenderNodeCountsAsAGpu) {
  struct Case {
    std::vector<std::string> nodes;
    bool gpu;
  };
  const Case cases[] = {
      {{}, false},
      {{"card0"}, false},
      {{"card0", "renderD128"}, true},
      {{"renderD129"}, true},
  };
  for (const auto& c : cases) {
    // Without this, renderD128 from the third case would still be there for the fourth.
    fs::remove_all(root_ / "dri");
    EXPECT_EQ(has_gpu_render_node(dri_with(c.nodes)), c.gpu) << testing::PrintToString(c.nodes);
  }
  EXPECT_FALSE(has_gpu_render_node(root_ / "missing"));
}

TEST_F(WebPainting, PaintsOnTheCpuWithoutAGpuAndKeepsTheUsersChoice) {
  choose_web_painting(dri_with({"renderD128"}));
  for (const char* choice : kChoices) EXPECT_EQ(std::getenv(choice), nullptr) << choice;

  EXPECT_FALSE(draws_without_compositing());

  choose_web_painting(root_ / "missing");
  for (const char* choice : kChoices) EXPECT_STREQ(std::getenv(choice), "1") << choice;
  EXPECT_TRUE(draws_without_compositing());

  // A set "0" counts as a choice too: it survives the missing GPU, and compositing is judged by
  // the value, not by mere presence.
  for (const char* choice : kChoices) ::setenv(choice, "0", 1);
  choose_web_painting(root_ / "missing");
  for (const char* choice : kChoices) EXPECT_STREQ(std::getenv(choice), "0") << choice;
  EXPECT_FALSE(draws_without_compositing());
}

}  // namespace
}  // namespace dusklane::shell
