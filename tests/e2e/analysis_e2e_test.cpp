// Tempo and loudness analysis in the real program over a generated album of
// click tracks at known tempi and loudness: the album view's BPM run shows
// the detected tempos on the tracks and the BPM menu halves one; the
// settings view's loudness run shows its progress and log; with volume
// levelling on, the player's filter carries the gain the run stored for the
// playing track (read back from the player itself). Screenshots of the album
// with its tempos and of the loudness job are written next to the test binary.

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "db/offline.hpp"
#include "e2e/program_under_webdriver.hpp"
#include "platform/process.hpp"
#include "platform/unique_fd.hpp"

namespace dusklane::e2e {
namespace {
namespace fs = std::filesystem;
using nlohmann::json;

constexpr std::chrono::seconds kRunBound{300};
constexpr const char* kAlbum = "Pulse Study";
constexpr const char* kArtist = "Mira Okonkwo";
struct Clicks {
  const char* title;
  int bpm;
  double volume_db;  // so the tracks need different gains
};
constexpr Clicks kTracks[] = {{"Slow Walk", 90, -3}, {"Even Step", 120, 0}, {"Quick March", 150, -1.5}};

void make_track(const fs::path& file, int number) {
  const Clicks& track = kTracks[number - 1];
  const std::string beat = std::to_string(60.0 / track.bpm);
  process::Command command;
  command.argv = {"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi",
                  // Clicks over a steady tone: loud enough that each level needs its own (negative) gain.
                  "-i",
                  "aevalsrc=exprs='if(lt(mod(t\\," + beat +
                      ")\\,0.02)\\,0.6*sin(2*PI*1000*t)\\,0)"
                      "+0.3*sin(2*PI*220*t)':s=44100",
                  "-t", "20", "-af", "volume=" + std::to_string(track.volume_db) + "dB", "-metadata",
                  std::string("title=") + track.title, "-metadata", std::string("artist=") + kArtist, "-metadata",
                  std::string("album=") + kAlbum, "-metadata", "track=" + std::to_string(number), file.string()};
  auto output = process::run(std::move(command));
  ASSERT_TRUE(output) << output.error().full_text();
  ASSERT_TRUE(output->status.success()) << output->stderr_bytes;
}

class AnalysisUnderWebDriver : public ProgramUnderWebDriver {
 protected:
  void prepare() override {
    ASSERT_NO_FATAL_FAILURE(start_sound_server());
    fs::create_directories(music());
    for (int number = 1; number <= 3; ++number) ASSERT_NO_FATAL_FAILURE(make_track(track_file(number), number));
  }

  fs::path music() const { return root_ / "music"; }
  fs::path track_file(int number) const { return music() / ("0" + std::to_string(number) + ".mp3"); }

  // The program's data folder: the one holding the player's socket.
  std::optional<fs::path> app_data_dir() const {
    const fs::path share = root_ / "home/.local/share";
    if (!fs::exists(share)) return std::nullopt;
    for (const auto& entry : fs::directory_iterator(share)) {
      if (fs::exists(entry.path() / "mpv.sock")) return entry.path();
    }
    return std::nullopt;
  }

  // One property of the running player, asked over its own IPC socket.
  std::optional<json> player_property(const std::string& name) {
    const auto dir = app_data_dir();
    if (!dir) return std::nullopt;
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = (*dir / "mpv.sock").string();
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    if (!fd || ::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return std::nullopt;
    const std::string request = json{{"command", {"get_property", name}}, {"request_id", 4242}}.dump() + "\n";
    if (::write(fd.get(), request.data(), request.size()) != static_cast<ssize_t>(request.size())) return std::nullopt;
    std::string received;
    char buffer[4096];
    while (true) {
      for (std::size_t end; (end = received.find('\n')) != std::string::npos; received.erase(0, end + 1)) {
        const json line = json::parse(received.substr(0, end), nullptr, false);
        if (line.is_object() && line.value("request_id", 0) == 4242) return line.value("data", json());
      }
      const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
      if (got <= 0) return std::nullopt;
      received.append(buffer, static_cast<std::size_t>(got));
    }
  }

  // The levelling gain in the player's filter chain, once it is there.
  std::optional<float> player_gain_db() {
    for (int attempt = 0; attempt < 100; ++attempt) {
      if (const auto filters = player_property("af")) {
        const std::string text = filters->dump();
        const std::size_t at = text.find("volume=");
        if (at != std::string::npos) {
          float gain = 0;
          const char* begin = text.data() + at + 7;
          if (std::from_chars(begin, text.data() + text.size(), gain).ec == std::errc()) return gain;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return std::nullopt;
  }
};

TEST_F(AnalysisUnderWebDriver, TemposAndLoudnessAreMeasuredShownAndTheGainReachesThePlayer) {
  const json scanned = invoke("scan_library", {{"folder", music().string()}});
  ASSERT_TRUE(scanned.contains("ok")) << scanned.dump();
  ASSERT_EQ(scanned["ok"]["library"]["track_count"], 3);
  ASSERT_TRUE(reload_page());

  // Tempo: the album view's run shows each track's tempo on its chip.
  ASSERT_TRUE(click(".nav-item", "Albums"));
  ASSERT_TRUE(click(".card", kAlbum));
  wait_for_text(".album-hero-title", kAlbum);
  ASSERT_TRUE(click(".album-hero-actions button", "Analyze BPM"));
  // The runs yield to everything else on a busy machine.
  wait_for_text(".app-toast-message", "BPM analysis finished", kRunBound);
  const json chips = wait_for_text(".track-bpm-chip", "150 BPM");
  EXPECT_EQ(chips, json({"90 BPM", "120 BPM", "150 BPM"}));
  save_screenshot("analysis-album-tempos.png");

  // The BPM menu halves one tempo; the chip follows.
  ASSERT_TRUE(click(".track-bpm-chip", "120 BPM"));
  ASSERT_TRUE(click(".track-bpm-menu-option", "Halve to 60 BPM"));
  EXPECT_EQ(wait_for_text(".track-bpm-chip", "60 BPM"), json({"90 BPM", "60 BPM", "150 BPM"}));

  // Loudness: the settings view's run shows its progress and log.
  ASSERT_TRUE(click(".nav-item", "Settings"));
  ASSERT_TRUE(click(".settings-tab", "Playback"));
  ASSERT_TRUE(click(".settings-row", "Volume leveling"));
  ASSERT_TRUE(click(".settings-choice-button", "On"));
  ASSERT_TRUE(click(".settings-row .primary-button", "Analyze library"));
  wait_for_text(".settings-console p", "Starting loudness analysis for 3 tracks");
  wait_for_text(".settings-console p", "Loudness analysis finished. 3 analyzed, 0 already fresh, 0 missing, 0 failed.",
                kRunBound);
  wait_for_text(".settings-job-progress", "3 / 3 tracks checked");
  wait_for_text(".settings-figure", "Analyzed3");
  (void)session_->execute("document.querySelector('.settings-job-progress').scrollIntoView({block: 'center'});");
  save_screenshot("analysis-loudness-job.png");

  // The quietest track gets the largest gain; playing it puts that gain
  // into the player's filter.
  const auto dir = app_data_dir();
  ASSERT_TRUE(dir);
  std::optional<float> gains[3];
  for (int number = 1; number <= 3; ++number) {
    auto stored = db::get_track_loudness_gain(*dir / "library.sqlite", track_file(number).string());
    ASSERT_TRUE(stored && *stored) << number;
    gains[number - 1] = **stored;
  }
  EXPECT_GT(*gains[0], *gains[2]);
  EXPECT_GT(*gains[2], *gains[1]);

  ASSERT_TRUE(click(".nav-item", "Albums"));
  ASSERT_TRUE(click(".card", kAlbum));
  ASSERT_TRUE(click(".album-hero-actions button", "▶ Play"));
  wait_for_text(".player-bar .player-title", kTracks[0].title);
  const auto applied = player_gain_db();
  ASSERT_TRUE(applied) << "no levelling gain in the player's filters";
  EXPECT_NEAR(*applied, *gains[0], 0.01);
  save_screenshot("analysis-levelled-playback.png");

  ASSERT_TRUE(session_->close_window());
  EXPECT_EQ(wait_for_exit_status(), 0);
}

}  // namespace
}  // namespace dusklane::e2e
