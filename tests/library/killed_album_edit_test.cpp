// A "write_to_files" album genre edit whose program is killed (SIGKILL)
// while its job writes the files, and the next start of the program: the job
// is finished there, the temporary copies the killed write left are removed,
// and a file that cannot be written keeps its old genre on screen too, with
// the user told which.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <cstdlib>
#include <memory>

#include "audio_fixtures.hpp"
#include "db/album_file_jobs.hpp"
#include "db/database.hpp"
#include "db/library.hpp"
#include "db/schema.hpp"
#include "library/commands.hpp"
#include "media/tag_writer.hpp"
#include "media/track_reader.hpp"
#include "platform/process.hpp"
#include "platform/unique_fd.hpp"
#include "support/stand_in.hpp"

namespace dusklane::library {
namespace {

using namespace testing;

constexpr const char* kGenre = "Kill Genre";
constexpr int kTracks = 20;

class KilledAlbumEdit : public ::testing::Test {
 protected:
  // A fresh library of one album of kTracks files.
  void make_library() {
    dir_ = std::make_unique<TempDir>();
    db_ = dir_->path() / "library.sqlite";
    ASSERT_TRUE(db::init_database(db_));
    album_ = dir_->path() / "music" / "Album";
    paths_.clear();
    for (int i = 0; i < kTracks; ++i) {
      paths_.push_back(make_audio(Format::flac, album_ / (std::to_string(10 + i) + ".flac")).string());
    }
    ASSERT_TRUE(scan_library(db_, (dir_->path() / "music").string()));
  }

  void start_edit() {
    std::vector<std::string> argv{ALBUM_EDIT_HOST, "edit", db_.string(), kGenre};
    argv.insert(argv.end(), paths_.begin(), paths_.end());
    auto host = stand_in::start(std::move(argv));
    ASSERT_TRUE(host) << host.error().full_text();
    host_ = std::move(*host);
  }

  // The next start: the page's first library load. Answers its notice.
  std::string next_start() {
    auto output = process::run(process::Command{.argv = {ALBUM_EDIT_HOST, "start", db_.string()}});
    EXPECT_TRUE(output && output->status.success()) << (output ? output->stderr_bytes : output.error().full_text());
    return output ? output->stdout_bytes : "";
  }

  std::vector<std::string> write_copies() const {
    std::vector<std::string> copies;
    for (const auto& entry : fs::directory_iterator(album_)) {
      if (media::is_write_copy_name(entry.path().filename().string()))
        copies.push_back(entry.path().filename().string());
    }
    return copies;
  }

  // The genre the library shows for each file, overrides applied.
  std::map<std::string, std::optional<std::string>> shown_genres() const {
    std::map<std::string, std::optional<std::string>> shown;
    auto library = db::load_bootstrap(db_);
    EXPECT_TRUE(library) << error_text(library.error());
    if (library) {
      for (const Track& track : library->library.tracks) shown[track.path] = track.genre;
    }
    return shown;
  }

  std::size_t recorded_jobs() const {
    auto jobs = db::load_album_file_jobs(db_);
    EXPECT_TRUE(jobs);
    return jobs ? jobs->size() : 0;
  }

  std::optional<process::Child> host_;
  std::unique_ptr<TempDir> dir_;
  fs::path db_, album_;
  std::vector<std::string> paths_;
};

TEST_F(KilledAlbumEdit, TheNextStartFinishesTheJob) {
  make_library();
  // While the eighth file is a FIFO that nothing writes, the job waits in
  // reading it, after it wrote the seven before (a writer would let it read
  // past it).
  const std::string held = paths_[7];
  fs::rename(held, held + ".aside");
  ASSERT_EQ(::mkfifo(held.c_str(), 0644), 0);
  ASSERT_NO_FATAL_FAILURE(start_edit());
  ASSERT_TRUE(stand_in::eventually([&] { return media::read_track(paths_[6]).genre == kGenre; }))
      << "the job never wrote the seventh file";
  ASSERT_NO_FATAL_FAILURE(stand_in::kill(*host_));
  fs::remove(held);
  fs::rename(held + ".aside", held);

  for (int i = 0; i < kTracks; ++i) {
    EXPECT_EQ(media::read_track(paths_[i]).genre == kGenre, i < 7) << paths_[i];
    EXPECT_EQ(shown_genres()[paths_[i]], kGenre);
  }
  EXPECT_EQ(recorded_jobs(), 1u);

  EXPECT_EQ(next_start(), "");
  const auto shown = shown_genres();
  for (const std::string& path : paths_) {
    EXPECT_EQ(media::read_track(path).genre, kGenre) << path;
    EXPECT_EQ(shown.at(path), kGenre) << path;
  }
  auto connection = db::open_database(db_);
  ASSERT_TRUE(connection);
  EXPECT_EQ(db::query_count(*connection, "SELECT count(*) FROM track_metadata_overrides WHERE genre IS NOT NULL")
                .value_or(-1),
            0);
  EXPECT_EQ(recorded_jobs(), 0u);
}

TEST_F(KilledAlbumEdit, TheNextStartRemovesLeftCopiesAndNamesTheFilesItCannotWrite) {
  // A kill must land while a write holds its copy: each try kills the
  // program as the third copy appears, until one is left behind.
  bool copy_left = false;
  for (int attempt = 0; attempt < 10 && !copy_left; ++attempt) {
    make_library();
    UniqueFd watch(::inotify_init1(IN_CLOEXEC));
    ASSERT_TRUE(watch);
    ASSERT_GE(::inotify_add_watch(watch.get(), album_.c_str(), IN_CREATE), 0);
    ASSERT_NO_FATAL_FAILURE(start_edit());
    for (int copies = 0; copies < 3;) {
      pollfd ready{watch.get(), POLLIN, 0};
      ASSERT_EQ(::poll(&ready, 1, 60'000), 1) << "the job never wrote";
      alignas(inotify_event) char events[4096];
      const ssize_t got = ::read(watch.get(), events, sizeof events);
      ASSERT_GT(got, 0);
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(events + at);
        if (event->len > 0 && media::is_write_copy_name(event->name)) ++copies;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    ASSERT_NO_FATAL_FAILURE(stand_in::kill(*host_));
    copy_left = !write_copies().empty();
  }
  ASSERT_TRUE(copy_left) << "no kill landed during a write";

  // The last file cannot be written at the next start.
  const std::string stuck = paths_.back();
  const bool root = ::geteuid() == 0;
  if (root && std::system(("chattr +i '" + stuck + "' 2>/dev/null").c_str()) != 0) GTEST_SKIP();
  if (!root) fs::permissions(stuck, fs::perms::owner_read);
  const std::string notice = next_start();
  if (root) std::system(("chattr -i '" + stuck + "'").c_str());

  EXPECT_EQ(notice, "Unable to write the album genre into 1 file, which keeps its old genre: " + stuck);
  EXPECT_TRUE(write_copies().empty());
  const auto shown = shown_genres();
  for (const std::string& path : paths_) {
    const std::optional<std::string> genre = path == stuck ? std::nullopt : std::optional<std::string>(kGenre);
    EXPECT_EQ(media::read_track(path).genre, genre) << path;
    EXPECT_EQ(shown.at(path), genre) << path;
  }
  EXPECT_EQ(recorded_jobs(), 0u);
}

}  // namespace
}  // namespace dusklane::library
