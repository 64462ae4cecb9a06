// A "write to files" album genre edit whose program is killed (SIGKILL)
// while it writes the files, in the real program: the next start finishes
// the edit, leaves no temporary copy beside the audio, and where a file can
// no longer be written, the window shows that file's old genre and says
// which file kept it.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "audio_fixtures.hpp"
#include "e2e/screens_under_webdriver.hpp"
#include "media/tag_writer.hpp"
#include "media/track_reader.hpp"

namespace dusklane::e2e {
namespace {
namespace fs = std::filesystem;
using nlohmann::json;

constexpr int kTracks = 20;
constexpr const char* kOldGenre = "Old Genre";
constexpr const char* kNewGenre = "Kill Genre";

// Fires the album genre edit and answers at once: the edit's answer comes
// before its file job runs, and the test kills the program during that job.
constexpr const char* kSaveGenre = R"JS(
  const [paths, genre] = arguments;
  window.__DUSKLANE__.invoke('save_album_genre', {
    album: 'Kill Album', albumArtist: null, trackPaths: paths, genre, mode: 'write_to_files' })
    .catch(() => undefined);
  return true;
)JS";

class KilledEdit : public ScreensUnderWebDriver {
 protected:
  void prepare() override {
    album_ = music_.path() / "Kill Album";
    for (int i = 0; i < kTracks; ++i) {
      const fs::path file = album_ / (std::to_string(10 + i) + ".flac");
      library::testing::make_audio(library::testing::Format::flac, file);
      library::testing::set_xiph(file, {{"TITLE", "Kill " + std::to_string(10 + i)},
                                        {"ARTIST", "Kill Band"},
                                        {"ALBUM", "Kill Album"},
                                        {"GENRE", kOldGenre}});
      paths_.push_back(file.string());
    }
  }

  // The genre the window's library gives each file.
  std::map<std::string, std::string> shown_genres() {
    std::map<std::string, std::string> shown;
    const json state = invoke("bootstrap_cached_app_state");
    for (const json& track : state["ok"]["bootstrap"]["library"]["tracks"]) {
      shown[track["path"]] = track["genre"].is_string() ? track["genre"].get<std::string>() : "";
    }
    return shown;
  }

  std::vector<std::string> write_copies() const {
    std::vector<std::string> copies;
    for (const auto& entry : fs::directory_iterator(album_)) {
      if (media::is_write_copy_name(entry.path().filename().string())) copies.push_back(entry.path().string());
    }
    return copies;
  }

  library::testing::TempDir music_;
  fs::path album_;
  std::vector<std::string> paths_;
};

TEST_F(KilledEdit, TheNextStartFinishesTheEditAndNamesTheFileThatKeptItsOldGenre) {
  ASSERT_NO_FATAL_FAILURE(add_music_folder(music_.path(), kTracks));

  // While the eighth file is a FIFO that nothing writes, the job waits in
  // reading it, after it wrote the seven before: that is where the program
  // is killed.
  const std::string held = paths_[7];
  fs::rename(held, held + ".aside");
  ASSERT_EQ(::mkfifo(held.c_str(), 0644), 0);
  ASSERT_TRUE(session_->execute(kSaveGenre, {paths_, kNewGenre}));
  bool seventh_written = false;
  for (int attempt = 0; attempt < 600 && !seventh_written; ++attempt) {
    seventh_written = media::read_track(paths_[6]).genre == kNewGenre;
    if (!seventh_written) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(seventh_written) << "the edit's job never wrote the seventh file";
  const std::string gone = paths_[11];
  ASSERT_NO_FATAL_FAILURE(kill_and_start_again([&] {
    for (int i = 0; i < kTracks; ++i) {
      if (i == 7) continue;
      EXPECT_EQ(media::read_track(paths_[i]).genre == kNewGenre, i < 7) << paths_[i];
    }
    // While the program is down the eighth file comes back, and the twelfth
    // goes: the job can no longer write it.
    fs::remove(held);
    fs::rename(held + ".aside", held);
    fs::rename(gone, album_ / "elsewhere.bin");
  }));

  wait_for_text("body", "Unable to write the album genre into 1 file, which keeps its old genre: " + gone);
  const auto shown = shown_genres();
  for (const std::string& path : paths_) {
    if (path == gone) {
      EXPECT_EQ(shown.at(path), kOldGenre) << "the window shows a genre the file never got";
      continue;
    }
    EXPECT_EQ(media::read_track(path).genre, kNewGenre) << path;
    EXPECT_EQ(shown.at(path), kNewGenre) << path;
  }
  EXPECT_EQ(write_copies(), std::vector<std::string>{});
  save_screenshot("killed-edit-notice.png");
}

}  // namespace
}  // namespace dusklane::e2e
