// Listing and removing offline copies: rows whose file is gone are dropped,
// only regular files count, removal deletes only inside the offline folder,
// and temporary files of killed downloads are swept at the next listing.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "db/offline.hpp"
#include "server/commands.hpp"
#include "server/offline_commands.hpp"
#include "server/offline_test_support.hpp"
#include "server/stream_sources.hpp"

namespace dusklane::server {
namespace {

namespace fs = std::filesystem;
using testing::folder_names;
using testing::ProgressLog;
using Status_ = OfflineDownloadStatus;

// Checks that listing and removing offline copies keep the rows, the files and the answers in
// step, for one server and user at a time. Tests put a file and a row in place with `keep`, run
// `list_offline_downloads` or `remove_offline_tracks` on the temporary store, then compare the
// answer with the rows and the folder. `use_server` has to run before any row is written or looked
// up, because both go by the `account` it sets. `SetUp` does this once, and a test calls it again
// to switch accounts.
class OfflineRemovalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(folder());
    use_server("http://127.0.0.1:9", "me");
  }
  fs::path folder() const { return store.dir() / "offline-cache"; }

  // Saves the server and user whose copies the commands see.
  void use_server(const std::string& address, const std::string& user) {
    AppSettings settings;
    settings.library_source = LibrarySource::tessan_backend;
    settings.tessan_backend_url = address;
    settings.tessan_backend_username = user;
    store.save(settings);
    // Derived from the same settings that were just saved, so rows written directly to the
    // database belong to the account the commands work out from the store. Changing one without
    // the other would hide the test's rows from the commands.
    account = backend_account(settings).value();
  }

  // A copy as a finished download leaves it: the file (unless `file` is
  // false) and its row.
  db::OfflineDownloadEntry keep(const std::string& id, std::string at = "2025-01-31T08:05:09.123Z", bool file = true) {
    // One id names both sides: "a" gives the reference "tessan-track:a" and the file "a.mp3" in
    // the offline folder. With `file` false the row still carries that path, so a test can put
    // something else there.
    db::OfflineDownloadEntry entry{
        "tessan-track:" + id, (folder() / (id + ".mp3")).string(), "audio/mpeg", AudioQuality::original, 3,
        std::move(at)};
    // The stream is a temporary, so it is closed and its bytes are written by the end of this
    // statement, before the row exists.
    if (file) std::ofstream(entry.local_path) << "mp3";
    EXPECT_TRUE(db::upsert_offline_download(store.db_path(), account, entry));
    return entry;
  }
  std::vector<std::string> listed() {
    std::vector<std::string> references;
    const auto listing = list_offline_downloads(store.db_path());
    EXPECT_TRUE(listing) << listing.error();
    // A failed listing is reported by the check above and then read as an empty list, so the loop
    // never touches a missing value.
    for (const auto& entry : listing.value_or(std::vector<db::OfflineDownloadEntry>{})) {
      references.push_back(entry.track_path);
    }
    return references;
  }
  bool has_row(const std::string& reference) {
    // Asks the database directly, because a listing drops rows itself and could not show whether
    // one was there before. The outer result is the query's outcome, the inner optional the row.
    return db::get_offline_download(store.db_path(), account, reference)->has_value();
  }

  testing::TempStore store;
  BackendAccount account;
  ProgressLog log;
};

// Seven rows go in and three come back. The others point at nothing, at a directory, at a symbolic
// link and at a file outside the offline folder. "b" is kept before "a", so insertion order cannot
// explain the sorted answer.
TEST_F(OfflineRemovalTest, ListingDropsRowsWithoutARegularFile) {
  keep("new", "2025-02-01T00:00:00.000Z");
  keep("b");
  keep("a");
  keep("gone", "2025-01-01T00:00:00.000Z", false);
  const auto dir = keep("dir", "2025-01-01T00:00:00.000Z", false);
  fs::create_directory(dir.local_path);
  const auto link = keep("link", "2025-01-01T00:00:00.000Z", false);
  // The link's target is a regular file inside the folder, so a check that followed links would
  // list this row too.
  fs::create_symlink(folder() / "a.mp3", link.local_path);
  const fs::path elsewhere = store.dir() / "elsewhere.mp3";
  std::ofstream(elsewhere) << "mp3";
  ASSERT_TRUE(db::upsert_offline_download(
      store.db_path(), account,
      {"tessan-track:elsewhere", elsewhere.string(), std::nullopt, AudioQuality::original, 3, "z"}));

  // Newest first, equal times by reference.
  EXPECT_EQ(listed(), (std::vector<std::string>{"tessan-track:new", "tessan-track:a", "tessan-track:b"}));
  EXPECT_FALSE(has_row("tessan-track:gone"));
  EXPECT_FALSE(has_row("tessan-track:dir"));
  EXPECT_FALSE(has_row("tessan-track:elsewhere"));
  EXPECT_TRUE(fs::is_directory(dir.local_path));  // files are never touched by a listing
  EXPECT_TRUE(fs::exists(elsewhere));

  // The player streams a track whose "copy" is a directory.
  AppSettings settings;
  settings.library_source = LibrarySource::tessan_backend;
  settings.tessan_backend_url = "http://127.0.0.1:9";
  // The map is built by hand and still names the directory, although the listing has dropped that
  // row. The choice therefore rests on what is at the path: a directory gives the stream address,
  // with the id "dir" taken from the reference, and a regular file gives its local path.
  const OfflineCopies copies{{"tessan-track:dir", dir.local_path}, {"tessan-track:a", (folder() / "a.mp3").string()}};
  EXPECT_EQ(*backend_playback_source_for_track(settings, copies, "tessan-track:dir"),
            "http://127.0.0.1:9/api/stream/dir?quality=streaming");
  EXPECT_EQ(*backend_playback_source_for_track(settings, copies, "tessan-track:a"), (folder() / "a.mp3").string());
}

TEST_F(OfflineRemovalTest, TheListingSweepsTemporaryFilesOfKilledDownloads) {
  keep("a");
  std::ofstream(folder() / "b.mp3.Xy12Zz.part") << "half";
  EXPECT_EQ(listed(), std::vector<std::string>{"tessan-track:a"});
  // Read after `listed()`, since the listing does the sweeping. The finished "a.mp3" beside the
  // partial file has to survive it.
  EXPECT_EQ(folder_names(folder()), std::vector<std::string>{"a.mp3"});
}

// Five entries come down to three tracks: the blank one and the second "a" are skipped, while
// "none" counts although it has no copy. That is why each event gives a total of 3.
TEST_F(OfflineRemovalTest, RemovesCopiesAndTheirRowsWithProgress) {
  keep("a");
  keep("b");
  keep("c");
  const auto answer = remove_offline_tracks(
      store.db_path(), {"tessan-track:a", "  ", "tessan-track:a", "tessan-track:none", "tessan-track:c"}, log.sink());
  ASSERT_TRUE(answer) << answer.error();
  // The answer is the list of copies that remain, not of those removed.
  ASSERT_EQ(answer->size(), 1u);
  EXPECT_EQ(answer->front().track_path, "tessan-track:b");
  EXPECT_EQ(folder_names(folder()), std::vector<std::string>{"b.mp3"});

  struct Seen {
    Status_ status;
    std::uint64_t completed;
    std::optional<std::string> current;
    bool operator==(const Seen&) const = default;
  };
  std::vector<Seen> seen;
  for (const auto& event : log.events()) {
    EXPECT_EQ(event.operation, OfflineDownloadOperation::remove);
    EXPECT_EQ(event.total_tracks, 3u);
    EXPECT_EQ(event.current_track_downloaded_bytes, std::nullopt);
    seen.push_back({event.status, event.completed_tracks, event.current_track_path});
  }
  // Eight events: an opening one with the first track at 0, two for each of the three tracks, and
  // a closing one without a track. Each pair names the track at the old count, then at the count
  // plus one, so "none" goes from 1 to 2 like a real copy.
  const std::vector<Seen> expected = {
      {Status_::running, 0, "tessan-track:a"},    {Status_::running, 0, "tessan-track:a"},
      {Status_::running, 1, "tessan-track:a"},    {Status_::running, 1, "tessan-track:none"},
      {Status_::running, 2, "tessan-track:none"}, {Status_::running, 2, "tessan-track:c"},
      {Status_::running, 3, "tessan-track:c"},    {Status_::completed, 3, std::nullopt},
  };
  EXPECT_EQ(seen, expected);
}

// With nothing left after the blanks are skipped, the call removes nothing and sends neither a
// running nor a completed event.
TEST_F(OfflineRemovalTest, OnlyBlankEntriesAnswerTheListWithoutEvents) {
  keep("a");
  const auto answer = remove_offline_tracks(store.db_path(), {"", " \t"}, log.sink());
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->size(), 1u);
  EXPECT_TRUE(log.events().empty());
}

TEST_F(OfflineRemovalTest, ListingAndRemovalSeeOnlyTheSavedServersAndUsersCopies) {
  const auto first = keep("a");
  keep("only-first");
  use_server("http://127.0.0.1:10", "me");
  // Both accounts share one folder, so this copy needs its own file name; `keep("a")` would write
  // over the first server's "a.mp3".
  const fs::path second_file = folder() / "second-a.mp3";
  std::ofstream(second_file) << "mp3";
  ASSERT_TRUE(db::upsert_offline_download(
      store.db_path(), account,
      {"tessan-track:a", second_file.string(), "audio/mpeg", AudioQuality::original, 3, "2025-02-01T00:00:00.000Z"}));
  EXPECT_EQ(listed(), std::vector<std::string>{"tessan-track:a"});

  // Removing "a" for this server takes its copy; the first server's stays.
  const auto answer = remove_offline_tracks(store.db_path(), {"tessan-track:a", "tessan-track:only-first"}, {});
  ASSERT_TRUE(answer) << answer.error();
  // This account had only "a". "only-first" was asked for as well, but its row belongs to the
  // other server, so its file stays.
  EXPECT_TRUE(answer->empty());
  EXPECT_FALSE(fs::exists(second_file));
  EXPECT_TRUE(fs::exists(first.local_path));
  EXPECT_TRUE(fs::exists(folder() / "only-first.mp3"));

  // Same address, different user: the user alone is enough to separate the copies.
  use_server("http://127.0.0.1:9", "someone else");
  EXPECT_EQ(listed(), std::vector<std::string>{});
  use_server("http://127.0.0.1:9", "me");
  // The listings and the removal made for other accounts left these rows alone. Their times are
  // equal, so the reference decides the order.
  EXPECT_EQ(listed(), (std::vector<std::string>{"tessan-track:a", "tessan-track:only-first"}));
}

TEST_F(OfflineRemovalTest, NeverDeletesOutsideTheFolderNorADirectory) {
  const fs::path outside = store.dir() / "library-export.mp3";
  std::ofstream(outside) << "not a copy";
  db::OfflineDownloadEntry foreign{"tessan-track:x",       outside.string(), std::nullopt,
                                   AudioQuality::original, std::nullopt,     "2025-01-01T00:00:00.000Z"};
  ASSERT_TRUE(db::upsert_offline_download(store.db_path(), account, foreign));
  foreign.track_path = "tessan-track:y";
  // This path begins with the offline folder and leaves it through "..", so comparing the start of
  // the text would not be enough to keep the file from being deleted.
  foreign.local_path = (folder() / ".." / "library.sqlite").string();
  ASSERT_TRUE(db::upsert_offline_download(store.db_path(), account, foreign));
  const auto dir = keep("dir", "2025-01-01T00:00:00.000Z", false);
  // Gives the directory some content, which a recursive delete would take with it.
  fs::create_directories(fs::path(dir.local_path) / "inside");

  ASSERT_TRUE(remove_offline_tracks(store.db_path(), {"tessan-track:x", "tessan-track:y", "tessan-track:dir"}, {}));
  EXPECT_TRUE(fs::exists(outside));
  EXPECT_TRUE(fs::exists(store.db_path()));
  EXPECT_TRUE(fs::exists(fs::path(dir.local_path) / "inside"));
  EXPECT_FALSE(has_row("tessan-track:x"));  // the row goes; the file was never ours
}

}  // namespace
}  // namespace dusklane::server
