// The files of offline copies: safe names for any server id, what counts as
// a copy, deletions kept inside the folder, and temporary files that never
// outlive their download.

#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <fcntl.h>

#include <filesystem>
#include <set>
#include <string>

#include "server/offline_files.hpp"
#include "server/offline_test_support.hpp"

namespace dusklane::server {
namespace {

namespace fs = std::filesystem;
using testing::file_bytes;
using testing::folder_names;

// Exercises the file side of offline copies on a real temporary directory, without a server. The
// path runs from an id to a file name, to the check that a path lies directly in the folder, to a
// PartialFile that is written and then committed under its final name. Removal and the sweep are
// tested against entries they must leave alone. SetUp creates the folder first, because the tests
// put files straight into it.
class OfflineFilesTest : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(folder()); }
  fs::path folder() const { return store.dir() / "offline-cache"; }
  // The stream is a temporary that closes at the end of the statement, so the bytes are in the
  // file before the next line of a test runs.
  void write(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

  testing::TempStore store;
};

TEST_F(OfflineFilesTest, EveryIdGivesOneNameInsideTheFolder) {
  struct Case {
    std::string id;
    std::string stem;
  };
  // Bytes outside the plain set become "%" and two uppercase hex digits, one byte at a time, so
  // the two bytes of "é" give %C3%A9. The stem ".." may stay as it is: with the extension it
  // becomes "...mp3", an ordinary name.
  const Case cases[] = {
      {"t00102", "t00102"},
      {"a/b", "a%2Fb"},
      {"..", ".."},
      {"../../etc/passwd", "..%2F..%2Fetc%2Fpasswd"},
      {"line\nbreak\x01", "line%0Abreak%01"},
      {"caf\xC3\xA9 ~x", "caf%C3%A9%20~x"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(offline_file_stem(c.id), c.stem) << c.id;
    EXPECT_TRUE(lies_in_offline_folder(folder(), folder() / (offline_file_stem(c.id) + ".mp3"))) << c.id;
  }

  // Long ids stay short enough for a file name (with extension and temporary
  // suffix) and stay apart, also from an id written like a shortened name.
  const std::string long_a(400, '/');
  // Differs from long_a only in its last character, so cutting both to a length would give them
  // the same name. Fully encoded, 400 slashes would take 1200 characters.
  const std::string long_b = std::string(399, '/') + "x";
  const std::string stem_a = offline_file_stem(long_a);
  // The extension and temporary suffix take 18 characters, which leaves at most 237 for the stem
  // within the 255 bytes Linux file systems commonly allow for a name.
  EXPECT_LE(stem_a.size() + std::string(".audio.XXXXXX.part").size(), 255u);
  EXPECT_NE(stem_a, offline_file_stem(long_b));
  // "h" is not a hex digit, so "%h" cannot come from encoding a byte and marks a shortened name.
  EXPECT_NE(stem_a.find("%h"), std::string::npos);
  EXPECT_NE(offline_file_stem(stem_a), stem_a);  // "%" itself is encoded
  EXPECT_TRUE(PartialFile::create(folder() / (stem_a + ".audio")));
}

TEST_F(OfflineFilesTest, OnlyNamesDirectlyInTheFolderAreOurs) {
  const fs::path f = folder();
  EXPECT_TRUE(lies_in_offline_folder(f, f / "t1.mp3"));
  // "sub" is never created here; the path is accepted because it reduces to folder/t1.mp3.
  EXPECT_TRUE(lies_in_offline_folder(f, f / "sub" / ".." / "t1.mp3"));
  EXPECT_FALSE(lies_in_offline_folder(f, f / ".." / "library.sqlite"));
  EXPECT_FALSE(lies_in_offline_folder(f, f / "sub" / "t1.mp3"));
  EXPECT_FALSE(lies_in_offline_folder(f, f));
  EXPECT_FALSE(lies_in_offline_folder(f, f / "."));
  EXPECT_FALSE(lies_in_offline_folder(f, "/etc/passwd"));
  // A relative path is not taken as relative to the folder, so it is refused even though its name
  // looks right.
  EXPECT_FALSE(lies_in_offline_folder(f, "t1.mp3"));
}

TEST_F(OfflineFilesTest, OnlyARegularFileCountsAsACopy) {
  write(folder() / "file.mp3", "x");
  fs::create_directory(folder() / "dir.mp3");
  // The link leads to a file that does count, so refusing it shows that links are not followed.
  fs::create_symlink(folder() / "file.mp3", folder() / "link.mp3");
  ASSERT_EQ(::mkfifo((folder() / "fifo.mp3").c_str(), 0600), 0);
  EXPECT_TRUE(is_offline_copy_file(folder() / "file.mp3"));
  EXPECT_FALSE(is_offline_copy_file(folder() / "dir.mp3"));
  EXPECT_FALSE(is_offline_copy_file(folder() / "link.mp3"));
  EXPECT_FALSE(is_offline_copy_file(folder() / "fifo.mp3"));
  EXPECT_FALSE(is_offline_copy_file(folder() / "missing.mp3"));
}

TEST_F(OfflineFilesTest, RemovalStaysInsideTheFolderAndNeverTakesADirectory) {
  const fs::path outside = store.dir() / "keep.mp3";
  write(outside, "mine");
  write(folder() / "t1.mp3", "copy");
  fs::create_directory(folder() / "dir.mp3");
  write(folder() / "dir.mp3" / "inner", "x");

  EXPECT_TRUE(remove_offline_file(folder(), folder() / "t1.mp3"));
  EXPECT_FALSE(fs::exists(folder() / "t1.mp3"));
  EXPECT_TRUE(remove_offline_file(folder(), folder() / "t1.mp3"));  // already gone
  // Success means that nothing of ours is left at the path, not that something was deleted. That
  // is why a missing file and a file outside the folder both give true.
  EXPECT_TRUE(remove_offline_file(folder(), outside));              // not ours: left alone
  EXPECT_TRUE(remove_offline_file(folder(), folder() / ".." / "keep.mp3"));
  EXPECT_EQ(file_bytes(outside), "mine");
  // The path is inside the folder but cannot be removed as a file, so this is the one call that
  // reports failure.
  EXPECT_FALSE(remove_offline_file(folder(), folder() / "dir.mp3"));
  EXPECT_TRUE(fs::exists(folder() / "dir.mp3" / "inner"));
}

TEST_F(OfflineFilesTest, ATemporaryFileIsUniqueAndGoesUnlessCommitted) {
  const fs::path final_path = folder() / "t1.mp3";
  write(final_path, "old copy");
  {
    auto first = PartialFile::create(final_path);
    // Same target, different temporary name: two downloads of one track never write into the same
    // file. Both objects go out of scope uncommitted, and their files must go with them.
    auto second = PartialFile::create(final_path);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first->path(), second->path());
    EXPECT_TRUE(first->path().filename().string().ends_with(".part"));
    ASSERT_TRUE(first->write("new"));
    EXPECT_EQ(first->size(), 3u);
  }
  EXPECT_EQ(folder_names(folder()), std::vector<std::string>{"t1.mp3"});
  EXPECT_EQ(file_bytes(final_path), "old copy");

  auto file = PartialFile::create(final_path);
  ASSERT_TRUE(file);
  ASSERT_TRUE(file->write("new copy"));
  // Replaces the old copy in one step and leaves no .part name behind.
  ASSERT_TRUE(file->commit(final_path));
  EXPECT_EQ(file_bytes(final_path), "new copy");
  EXPECT_EQ(folder_names(folder()), std::vector<std::string>{"t1.mp3"});
}

TEST_F(OfflineFilesTest, TheSweepTakesOnlyAbandonedTemporaryFiles) {
  write(folder() / "t1.mp3.abc123.part", "left by a killed run");
  write(folder() / "t2.mp3", "a copy");
  write(folder() / "notes.partial", "not ours to judge");
  fs::create_directory(folder() / "dir.part");
  // Its name ends in .part as well, so the name alone cannot tell the sweep that this file is
  // still in use.
  auto running = PartialFile::create(folder() / "t3.mp3");
  ASSERT_TRUE(running);
  ASSERT_TRUE(running->write("still coming"));

  sweep_abandoned_partial_files(folder());
  const std::vector<std::string> names = folder_names(folder());
  const std::set<std::string> left(names.begin(), names.end());
  EXPECT_FALSE(left.contains("t1.mp3.abc123.part"));
  EXPECT_TRUE(left.contains("t2.mp3"));
  EXPECT_TRUE(left.contains("notes.partial"));
  EXPECT_TRUE(left.contains("dir.part"));
  EXPECT_TRUE(left.contains(running->path().filename().string()));
  // The commit still works after the sweep, so the file was not taken from under its owner.
  ASSERT_TRUE(running->commit(folder() / "t3.mp3"));
  EXPECT_EQ(file_bytes(folder() / "t3.mp3"), "still coming");

  sweep_abandoned_partial_files(folder() / "missing");  // no folder yet: nothing to do
}

TEST(OfflineFolderTest, SitsBesideTheDatabase) {
  EXPECT_EQ(*offline_folder("/home/u/.local/share/app/library.sqlite"), "/home/u/.local/share/app/offline-cache");
  // A bare file name has no parent directory to put the folder in, so this is an error rather than
  // a folder in the current directory.
  EXPECT_EQ(offline_folder("library.sqlite").error().outermost(), "Unable to determine offline cache directory");
}

}  // namespace
}  // namespace dusklane::server
