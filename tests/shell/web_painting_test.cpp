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

constexpr const char* kCpuPainting = "WEBKIT_SKIA_ENABLE_CPU_RENDERING";

class WebPainting : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("dusklane-dri-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_);
    ::unsetenv(kCpuPainting);
  }
  void TearDown() override {
    ::unsetenv(kCpuPainting);
    fs::remove_all(root_);
  }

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
    fs::remove_all(root_ / "dri");
    EXPECT_EQ(has_gpu_render_node(dri_with(c.nodes)), c.gpu) << testing::PrintToString(c.nodes);
  }
  EXPECT_FALSE(has_gpu_render_node(root_ / "missing"));
}

TEST_F(WebPainting, PaintsOnTheCpuWithoutAGpuAndKeepsTheUsersChoice) {
  choose_web_painting(dri_with({"renderD128"}));
  EXPECT_EQ(std::getenv(kCpuPainting), nullptr);

  choose_web_painting(root_ / "missing");
  ASSERT_NE(std::getenv(kCpuPainting), nullptr);
  EXPECT_STREQ(std::getenv(kCpuPainting), "1");

  ::setenv(kCpuPainting, "0", 1);
  choose_web_painting(root_ / "missing");
  EXPECT_STREQ(std::getenv(kCpuPainting), "0");
}

}  // namespace
}  // namespace dusklane::shell
