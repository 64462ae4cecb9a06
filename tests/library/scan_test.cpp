// Scanning a folder: what the walk keeps and leaves out, links, names that
// are not UTF-8, unreadable folders, damaged files, and the copies that
// interrupted tag writes left.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <iterator>

#include "audio_fixtures.hpp"
#include "library/scan.hpp"
#include "media/tag_writer.hpp"
#include "platform/unique_fd.hpp"

namespace dusklane::library {
namespace {

using namespace testing;

std::vector<std::string> relative_paths(const FolderScan& scan, const fs::path& root) {
  std::vector<std::string> paths;
  for (const media::FileTrack& track : scan.tracks)
    paths.push_back(fs::path(track.path).lexically_relative(root).string());
  return paths;
}

TEST(ScanFolder, KeepsAudioFilesAndSkipsHiddenEntries) {
  TempDir dir;
  const fs::path root = dir / ".music";  // a hidden root is still scanned
  make_audio(Format::mp3, root / "Song.MP3");
  make_audio(Format::flac, root / ".hidden.flac");
  write_file(root / "cover.jpg", "jpeg");
  make_audio(Format::flac, root / ".git" / "objects.flac");
  make_audio(Format::flac, root / "Disc 2" / "01 Intro.flac");
  make_audio(Format::wav, dir / "outside" / "Linked.wav");
  make_audio(Format::ogg, dir / "outside" / "sub" / "Deep.ogg");
  fs::create_symlink(dir / "outside" / "Linked.wav", root / "Link.wav");
  fs::create_directory_symlink(dir / "outside" / "sub", root / "LinkedFolder");
  fs::create_symlink(dir / "missing.mp3", root / "Dangling.mp3");

  for (std::size_t threads : {1u, 4u}) {
    FolderScan scan = scan_folder(root.string(), ScanOptions{threads});
    // Untagged: no artist or album, so disc then track then title decide.
    EXPECT_EQ(relative_paths(scan, root), (std::vector<std::string>{"Link.wav", "Song.MP3", "Disc 2/01 Intro.flac"}));
    ASSERT_EQ(scan.tracks.size(), 3u);
    EXPECT_EQ(scan.tracks[2].disc_number, 2);
    EXPECT_EQ(scan.tracks[2].track_number, 1);
    EXPECT_EQ(scan.tracks[1].format, "MP3");
    EXPECT_TRUE(scan.root_readable);
  }
}

TEST(ScanFolder, MissingRootAndFileRoot) {
  TempDir dir;
  FolderScan missing = scan_folder((dir / "nope").string());
  EXPECT_TRUE(missing.tracks.empty());
  EXPECT_FALSE(missing.root_readable);

  const fs::path file = make_audio(Format::opus, dir / "single.opus");
  FolderScan single = scan_folder(file.string());
  ASSERT_EQ(single.tracks.size(), 1u);
  EXPECT_EQ(single.tracks[0].path, file.string());
}

TEST(ScanFolder, DamagedFilesAreListedAndCountedWithoutStoppingTheScan) {
  TempDir dir;
  make_audio(Format::m4a, dir / "01 Good.m4a");
  write_file(dir / "02 Empty.flac", "");
  write_file(dir / "03 Noise.ogg", std::string(4096, '\x7f'));
  fs::copy_file(make_audio(Format::wav, dir / "x" / "w.wav"), dir / "04 Wrong.mp3");
  fs::remove_all(dir / "x");
  FolderScan scan = scan_folder(dir.path().string());
  EXPECT_EQ(scan.tracks.size(), 4u);
  EXPECT_EQ(scan.unreadable_files, 3u);
}

TEST(ScanFolder, NamesThatAreNotUtf8AreSkippedNotMangled) {
  TempDir dir;
  // Two names that would both read as "a\uFFFD.mp3" if decoded lossily.
  make_audio(Format::mp3, dir.path() / std::string("a\xff.mp3"));
  make_audio(Format::mp3, dir.path() / std::string("a\xfe.mp3"));
  make_audio(Format::mp3, dir.path() / std::string("b\xff") / "inner.mp3");
  make_audio(Format::mp3, dir / "ok.mp3");
  FolderScan scan = scan_folder(dir.path().string());
  EXPECT_EQ(relative_paths(scan, dir.path()), std::vector<std::string>{"ok.mp3"});
  EXPECT_EQ(scan.skipped_entries, 3u);
}

// A scan removes the copies that killed writes left (see tag_writer.hpp),
// and nothing else: not a name that only looks like one, not a copy a write
// still holds, not a link, and nothing when told to leave the folder alone.
TEST(ScanFolder, RemovesOnlyAbandonedWriteCopies) {
  TempDir dir;
  const fs::path album = dir / "Album";
  make_audio(Format::mp3, album / "01 Song.mp3");
  const std::pair<std::string, bool> files[] = {
      {".dusklane-write-Ab12Cd.flac", true},
      {".dusklane-write-zz99ZZ.MP3", true},
      {".dusklane-write-Ab12C.flac", false},    // five random characters
      {".dusklane-write-Ab12Cde.flac", false},  // seven
      {".dusklane-write-Ab_2Cd.flac", false},   // not one of mkstemps's characters
      {".dusklane-write-Ab12Cd.txt", false},    // not an audio extension
      {".dusklane-write-Ab12Cd.flac.bak", false},
      {".dusklane-write-Ab12Cd.alac", false},  // scanned, but never written
      {"dusklane-write-Ab12Cd.flac", false},   // not hidden
      {".Dusklane-write-Ab12Cd.flac", false},
      {".01 Song.mp3.Ab12Cd.mp3", false},  // a user's hidden file
      {".hidden.flac", false},
  };
  for (const auto& [name, ours] : files) write_file(album / name, "copy");
  fs::create_directory(album / ".dusklane-write-Dir123.flac");
  write_file(dir / "elsewhere.flac", "a user's file");
  fs::create_symlink(dir / "elsewhere.flac", album / ".dusklane-write-Link12.flac");
  // A write in progress holds its copy locked.
  write_file(album / ".dusklane-write-Held12.ogg", "copy");
  UniqueFd held(::open((album / ".dusklane-write-Held12.ogg").c_str(), O_RDONLY | O_CLOEXEC));
  ASSERT_TRUE(held);
  ASSERT_EQ(::flock(held.get(), LOCK_EX), 0);

  FolderScan untouched = scan_folder(dir.path().string(), ScanOptions{1, false});
  for (const auto& [name, ours] : files) EXPECT_TRUE(fs::exists(album / name)) << name;

  FolderScan scan = scan_folder(dir.path().string(), ScanOptions{1});
  EXPECT_EQ(scan.tracks.size(), untouched.tracks.size());
  for (const auto& [name, ours] : files) EXPECT_EQ(fs::exists(album / name), !ours) << name;
  EXPECT_TRUE(fs::is_directory(album / ".dusklane-write-Dir123.flac"));
  EXPECT_TRUE(fs::is_symlink(album / ".dusklane-write-Link12.flac"));
  EXPECT_TRUE(fs::exists(dir / "elsewhere.flac"));
  EXPECT_TRUE(fs::exists(album / ".dusklane-write-Held12.ogg"));

  held.reset();
  scan_folder(dir.path().string(), ScanOptions{1});
  EXPECT_FALSE(fs::exists(album / ".dusklane-write-Held12.ogg"));
}

// Permissions do not stop root, so the unreadable case runs as "nobody" in a
// child process when the tests run as root.
TEST(ScanFolderDeathTest, UnreadableFolderIsReportedAndSkipped) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  TempDir dir(fs::temp_directory_path());  // reachable by an unprivileged user
  make_audio(Format::mp3, dir / "open" / "a.mp3");
  make_audio(Format::mp3, dir / "locked" / "b.mp3");
  fs::permissions(dir.path(), fs::perms::all);
  for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
    fs::permissions(entry.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read |
                                      fs::perms::group_exec | fs::perms::others_exec);
  }
  fs::permissions(dir / "locked", fs::perms::none);
  auto scan_as_unprivileged = [&] {
    if (::geteuid() == 0) {
      const passwd* nobody = ::getpwnam("nobody");
      if (!nobody || ::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0) std::_Exit(3);
    }
    FolderScan scan = scan_folder(dir.path().string(), ScanOptions{1});
    const bool ok = scan.tracks.size() == 1 &&
                    scan.unreadable_folders == std::vector<std::string>{(dir / "locked").string()};
    std::_Exit(ok ? 0 : 1);
  };
  EXPECT_EXIT(scan_as_unprivileged(), ::testing::ExitedWithCode(0), "");
}

TEST(ScanOrder, AbsentFirstThenBytewise) {
  auto track = [](std::optional<std::string> artist, std::string title, std::string path) {
    media::FileTrack t;
    t.artist = std::move(artist);
    t.title = std::move(title);
    t.path = std::move(path);
    t.album = "A";
    t.disc_number = 1;
    t.track_number = 1;
    return t;
  };
  std::vector<media::FileTrack> tracks{track("abba", "x", "/3"), track("Zappa", "x", "/2"),
                                       track(std::nullopt, "x", "/9"), track("Zappa", "a", "/5"),
                                       track("Zappa", "a", "/4")};
  std::stable_sort(tracks.begin(), tracks.end(), scan_order_less);
  std::vector<std::string> paths;
  for (const media::FileTrack& t : tracks) paths.push_back(t.path);
  EXPECT_EQ(paths, (std::vector<std::string>{"/9", "/4", "/5", "/2", "/3"}));
}

std::string file_bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A write killed while it copies the file (here by the file size limit, as
// abruptly as kill -9) leaves its copy behind: hidden, marked as ours, and
// removed by the next scan of the folder, while the user's hidden files stay.
TEST(ScanFolder, RemovesTheCopyAKilledTagWriteLeft) {
  TempDir dir;
  const fs::path album = dir / "Album";
  const fs::path track = make_audio(Format::flac, album / "01 - Title.flac");
  const std::string before = file_bytes(track);
  write_file(album / ".01 - Title.flac.Ab12Cd.flac", "a user's hidden file");
  const std::vector<std::string> user_names = names_in(album);

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const rlimit half{static_cast<rlim_t>(before.size() / 2), static_cast<rlim_t>(before.size() / 2)};
    ::setrlimit(RLIMIT_FSIZE, &half);
    (void)media::write_track_genre(track.string(), "Jazz");
    std::_Exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;

  std::vector<std::string> leftovers;
  for (const std::string& name : names_in(album)) {
    if (std::find(user_names.begin(), user_names.end(), name) == user_names.end()) leftovers.push_back(name);
  }
  ASSERT_EQ(leftovers.size(), 1u);
  EXPECT_TRUE(media::is_write_copy_name(leftovers.front())) << leftovers.front();

  const FolderScan scan = scan_folder(dir.path().string());
  EXPECT_EQ(scan.tracks.size(), 1u);
  EXPECT_EQ(names_in(album), user_names);
  EXPECT_EQ(file_bytes(track), before);
}

}  // namespace
}  // namespace dusklane::library
