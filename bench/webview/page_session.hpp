#pragma once

// Helpers shared by the benchmarks that drive the real program's page.

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include "e2e/webdriver_client.hpp"

namespace dusklane::bench {

// Polls `script` until it answers something other than null or false; none
// after 60 s.
inline std::optional<nlohmann::json> poll(e2e::WebDriverSession& session, const std::string& script,
                                          nlohmann::json args = nlohmann::json::array()) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    auto answer = session.execute(script, args);
    if (answer && !answer->is_null() && *answer != false) return *answer;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::fprintf(stderr, "timed out waiting for the page: %s\n", script.substr(0, 80).c_str());
  return std::nullopt;
}

// The figures are only as good as the machine is quiet.
inline void print_load_average(const char* when) {
  std::ifstream in("/proc/loadavg");
  std::string load;
  std::getline(in, load);
  std::printf("machine load %s: %s (%u cores)\n", when, load.c_str(), std::thread::hardware_concurrency());
  std::fflush(stdout);
}

// Removes the bench's folder however the run ends.
struct TempRoot {
  std::filesystem::path path;
  ~TempRoot() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

}  // namespace dusklane::bench
