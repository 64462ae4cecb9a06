// A loudness run whose program is killed (SIGKILL) mid-run: the ffmpeg
// children it started must end with it rather than decode on.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <csignal>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "analysis_fixtures.hpp"
#include "db/store_fixture.hpp"
#include "support/stand_in.hpp"

namespace dusklane::analysis {
namespace {

namespace fs = std::filesystem;

// A field of /proc/<pid>/status ("" when the process is gone).
std::string status_field(pid_t pid, const std::string& name) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with(name + ":")) {
      std::string value = line.substr(name.size() + 1);
      value.erase(0, value.find_first_not_of(" \t"));
      return value;
    }
  }
  return "";
}

// The running ffmpeg processes whose parent is `parent`.
std::vector<pid_t> ffmpeg_children(pid_t parent) {
  std::vector<pid_t> children;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = std::stoi(name);
    if (status_field(pid, "PPid") == std::to_string(parent) && status_field(pid, "Name") == "ffmpeg") {
      children.push_back(pid);
    }
  }
  return children;
}

// Gone, dead, or with a SIGKILL on its way.
bool ending(pid_t pid) {
  const std::string state = status_field(pid, "State");
  if (state.empty() || state.starts_with('Z') || state.starts_with('X')) return true;
  const unsigned long long kill_bit = 1ull << (SIGKILL - 1);
  for (const char* pending : {"ShdPnd", "SigPnd"}) {
    const std::string mask = status_field(pid, pending);
    if (!mask.empty() && (std::stoull(mask, nullptr, 16) & kill_bit) != 0) return true;
  }
  return false;
}

class KilledRun : public db::testing::StoreTest {};

TEST_F(KilledRun, FfmpegChildrenEndWithTheProgram) {
  init();
  const fs::path music = folder_.path() / "music";
  fs::create_directories(music);
  // Long enough that ffmpeg is far from done when the program dies.
  std::vector<Track> tracks;
  for (const char* name : {"a.wav", "b.wav"}) {
    const fs::path audio = testing::make_from_source(music / name, "sine=frequency=440:sample_rate=8000", 900);
    tracks.push_back(file(audio.string()));
  }
  scan(music.string(), tracks);

  auto host = stand_in::start({ANALYSIS_RUN_HOST, db().string()});
  ASSERT_TRUE(host) << host.error().full_text();
  std::vector<pid_t> children;
  ASSERT_TRUE(stand_in::eventually([&] { return !(children = ffmpeg_children(host->pid())).empty(); }))
      << "the run never started ffmpeg";

  ASSERT_NO_FATAL_FAILURE(stand_in::kill(*host));
  // The kernel sends the children their SIGKILL as the program exits.
  for (const pid_t child : children) EXPECT_TRUE(ending(child)) << "ffmpeg " << child << " runs on";
  for (const pid_t child : children) {
    EXPECT_TRUE(stand_in::eventually([&] {
      const std::string state = status_field(child, "State");
      return state.empty() || state.starts_with('Z');
    })) << "ffmpeg "
        << child << " runs on";
  }
}

}  // namespace
}  // namespace dusklane::analysis
