#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "app/runtime_commands.hpp"

namespace dusklane {
namespace {
namespace fs = std::filesystem;

TEST(RuntimeInfo, ReportsTheVersionAndTheAnalysisVersions) {
  const auto info = get_runtime_info(AppHandle({}, "1.0.0"));
  EXPECT_EQ(info.app_version, "1.0.0");
  EXPECT_EQ(info.loudness_analysis_version, 2);
  EXPECT_EQ(info.bpm_analysis_version, 1);
}

TEST(OpenExternalUrl, RefusesAnythingButHttpAndHttps) {
  for (const char* url : {"HTTPS://example.com", "Http://example.com", "mailto:ada@example.com", "file:///etc/passwd",
                          "", "   ", "javascript:alert(1)", "ftp://example.com"}) {
    const auto result = open_external_url(url);
    ASSERT_FALSE(result) << url;
    EXPECT_EQ(result.error(), "Only http:// and https:// URLs can be opened") << url;
  }
}

// Runs with a search path that holds only a fake opener (or nothing).
class OpenerOnPath : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("dusklane-opener-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "bin");
    const char* path = ::getenv("PATH");
    saved_path_ = path ? path : "";
    ::setenv("PATH", (dir_ / "bin").c_str(), 1);
  }
  void TearDown() override {
    ::setenv("PATH", saved_path_.c_str(), 1);
    fs::remove_all(dir_);
  }
  fs::path dir_;
  std::string saved_path_;
};

TEST_F(OpenerOnPath, HandsTheTrimmedAddressOverAsOneArgument) {
  // The fake opener logs its argument count and first argument, using only
  // shell built-ins (the search path holds nothing else).
  const fs::path log = dir_ / "opened";
  const fs::path opener = dir_ / "bin" / "xdg-open";
  std::ofstream(opener) << "#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" >> '" << log.string() << "'\n";
  fs::permissions(opener, fs::perms::owner_all);

  // Shell syntax in the address must reach the opener untouched; the bare
  // prefix is accepted too.
  ASSERT_TRUE(open_external_url("  https://example.com/a b;$(touch x)&c=1 \n"));
  ASSERT_TRUE(open_external_url("http://"));

  const auto read_log = [&] {
    std::ifstream in(log);
    return std::string{std::istreambuf_iterator<char>(in), {}};
  };
  std::string seen = read_log();
  for (int i = 0; i < 1000 && std::count(seen.begin(), seen.end(), '\n') < 2; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    seen = read_log();
  }
  // The two openers run independently; compare without their order.
  std::vector<std::string> lines;
  for (std::size_t start = 0, end; (end = seen.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(seen.substr(start, end - start));
  }
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines, (std::vector<std::string>{"1|http://", "1|https://example.com/a b;$(touch x)&c=1"}));
}

TEST_F(OpenerOnPath, NoOpenerIsReportedWithTheSystemsText) {
  const auto result = open_external_url("https://example.com");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Failed to open external URL: No such file or directory");
}

}  // namespace
}  // namespace dusklane
