/*
 * Checks what a folder scan does to the stored library: it adds and updates the files found,
 * removes tracks missing below the scanned root, and leaves other roots alone. Many tests scan
 * once, attach user data to a path, scan again with a different file list, and then look at both
 * the tracks and the rows tied to their paths. They also cover folders that could not be read,
 * rollback of a failed scan, syncing tags without a scan, registering and removing roots, and
 * purging hidden files.
 */
#include "db/scans.hpp"

#include <gtest/gtest.h>

#include "db/library_roots.hpp"
#include "store_fixture.hpp"

namespace dusklane::db {
namespace {

using testing::StoreTest;

class ScansTest : public StoreTest {
 protected:
  void SetUp() override { init(); }

  std::vector<std::string> paths() { return rows_of("SELECT path FROM tracks ORDER BY path"); }

  // A playlist entry, an override, a loudness and a tempo row for `path`.
  void attach_user_rows(std::string_view path) {
    auto connection = Connection::open(db());
    ASSERT_TRUE(connection->execute("INSERT OR IGNORE INTO playlists (id, name) VALUES (1, 'p')"));
    // The position is the number of playlist rows so far, so repeated calls get 0, 1, 2 and so on.
    // All calls share playlist 1, which the line above creates only if it is not there.
    ASSERT_TRUE(
        connection->execute("INSERT INTO playlist_tracks (playlist_id, track_path, position) "
                            "VALUES (1, ?1, (SELECT COUNT(*) FROM playlist_tracks))",
                            path));
    ASSERT_TRUE(
        connection->execute("INSERT INTO track_metadata_overrides (track_path, genre) VALUES (?1, 'Jazz')", path));
    ASSERT_TRUE(
        connection->execute("INSERT INTO track_loudness (track_path, integrated_lufs, true_peak_db, target_gain_db, "
                            "file_size, file_modified_at) VALUES (?1, -14, -1, -4, 1, 1)",
                            path));
    ASSERT_TRUE(
        connection->execute("INSERT INTO track_bpm_analysis (track_path, bpm, confidence, file_size, "
                            "file_modified_at) VALUES (?1, 120, 0.9, 1, 1)",
                            path));
  }

  // Adds up the matches in the four tables filled by attach_user_rows(), so after one call 4 means
  // that nothing was lost and 0 that everything was pruned.
  std::int64_t user_rows_of(std::string_view path) {
    auto connection = Connection::open(db());
    auto statement = connection->prepare(
        "SELECT (SELECT COUNT(*) FROM playlist_tracks WHERE track_path = ?1) + "
        "(SELECT COUNT(*) FROM track_metadata_overrides WHERE track_path = ?1) + "
        "(SELECT COUNT(*) FROM track_loudness WHERE track_path = ?1) + "
        "(SELECT COUNT(*) FROM track_bpm_analysis WHERE track_path = ?1)");
    statement->bind_all(path);
    return statement->first_row([](ColumnReader& row) { return row.integer(0); }).value();
  }
};

TEST_F(ScansTest, RescanKeepsUserStateAndUpdatesFileColumns) {
  Track retagged = file("/music/a.flac", "Old title");
  scan("/music", {retagged, file("/music/b.flac")});
  // Sets the columns that belong to the user or the store and not to the file; the second scan
  // must leave them as they are.
  sql("UPDATE tracks SET play_count = 3, last_played_at = '2024-01-01 10:00:00', "
      "is_favorite = 1, rating = 4, added_at = '2020-01-01 00:00:00' WHERE path = '/music/a.flac'");
  const auto id_before = text_of("SELECT CAST(id AS TEXT) FROM tracks WHERE path = '/music/a.flac'");

  retagged.title = "New title";
  retagged.bpm = 128;
  retagged.source_tags = {"vinyl-rip", "live \"set\""};
  retagged.is_vinyl_rip = true;
  retagged.sample_rate = 44100;
  // The root now ends in a slash but must still mean the same folder.
  scan("/music/", {retagged, file("/music/b.flac")});

  // An unchanged id shows that the row was updated in place and not deleted and inserted again.
  EXPECT_EQ(text_of("SELECT CAST(id AS TEXT) FROM tracks WHERE path = '/music/a.flac'"), id_before);
  EXPECT_EQ(text_of("SELECT title || '|' || bpm || '|' || source_tags || '|' || is_vinyl_rip || '|' || "
                    "sample_rate || '|' || play_count || '|' || last_played_at || '|' || is_favorite "
                    "|| '|' || rating || '|' || added_at FROM tracks WHERE path = '/music/a.flac'"),
            "New title|128|[\"vinyl-rip\",\"live \\\"set\\\"\"]|1|44100|3|2024-01-01 10:00:00|1|4|"
            "2020-01-01 00:00:00");
}

TEST_F(ScansTest, ScanRemovesMissingTracksOfItsRootOnly) {
  // The last file has the root's own path, so the match has to cover the root itself as well as
  // what lies below it.
  scan("/music", {file("/music/a.flac"), file("/music/x/b.flac"), file("/music")});
  scan("/music2", {file("/music2/c.flac")});
  // Neighbours that a loose match would catch: one differs only in case, the other starts with the
  // same text but has no slash after it.
  sql("INSERT INTO tracks (path, title) VALUES ('/Music/d.flac', 'D'), ('/music.flac', 'E')");
  attach_user_rows("/music/a.flac");
  attach_user_rows("/music2/c.flac");
  sql("INSERT INTO track_loudness (track_path, integrated_lufs, true_peak_db, target_gain_db, "
      "file_size, file_modified_at) VALUES ('tessan-track:9', -14, -1, -4, 1, 1)");

  // An empty file list means that nothing is left under this root, so all its tracks and their
  // attached rows go.
  scan("/music", {});

  EXPECT_EQ(paths(), (std::vector<std::string>{"/Music/d.flac", "/music.flac", "/music2/c.flac"}));
  EXPECT_EQ(user_rows_of("/music/a.flac"), 0);
  EXPECT_EQ(user_rows_of("/music2/c.flac"), 4);
  EXPECT_EQ(count_of("SELECT COUNT(*) FROM track_loudness WHERE track_path = 'tessan-track:9'"), 1)
      << "rows of server tracks are never pruned";
}

TEST_F(ScansTest, RowsUnderUnreadFoldersStayAsTheyAre) {
  scan("/music", {file("/music/locked/a.flac"), file("/music/locked/sub/b.flac"), file("/music/locked2/c.flac"),
                  file("/music/open/d.flac")});
  // Stored text the store itself would not write back the same way.
  sql("UPDATE tracks SET source_tags = 'not json', rating = 5 WHERE path = '/music/locked/a.flac'");
  // Rows tied to a kept track must survive too, including one in a subfolder of the unread folder.
  attach_user_rows("/music/locked/sub/b.flac");

  // "locked" could not be read; "locked2" and "open" were read and are empty.
  ASSERT_TRUE(replace_tracks(db(), "/music", {file("/music/new.flac")}, {"/music/locked/"}));

  // c goes although "locked2" begins with "locked", so unread folders are matched by whole path
  // parts. The unread folder is also passed with a trailing slash, which must not matter.
  EXPECT_EQ(paths(), (std::vector<std::string>{"/music/locked/a.flac", "/music/locked/sub/b.flac", "/music/new.flac"}));
  // The odd text comes back unchanged, which shows that the row was left alone and not parsed and
  // written again.
  EXPECT_EQ(text_of("SELECT source_tags || '|' || rating FROM tracks WHERE path = '/music/locked/a.flac'"),
            "not json|5");
  EXPECT_EQ(user_rows_of("/music/locked/sub/b.flac"), 4);
}

TEST_F(ScansTest, RootCharactersAreNotWildcards) {
  scan("/m/a_b%", {file("/m/a_b%/1.flac")});
  scan("/m/axb", {file("/m/axb/2.flac")});
  // In an SQL LIKE pattern, _ stands for any one character and % for any run of them, so this root
  // used as a pattern would also match /m/axb/2.flac and delete it.
  scan("/m/a_b%", {});
  EXPECT_EQ(paths(), std::vector<std::string>{"/m/axb/2.flac"});
}

TEST_F(ScansTest, MovedFileBecomesANewRow) {
  scan("/music", {file("/music/a.flac")});
  sql("UPDATE tracks SET play_count = 5");
  attach_user_rows("/music/a.flac");
  // A scan goes by path alone: the old path is missing and the new one is unknown. The play count
  // therefore starts again at 0 and the rows attached to the old path are pruned.
  scan("/music", {file("/music/sub/a.flac")});
  EXPECT_EQ(text_of("SELECT CAST(play_count AS TEXT) FROM tracks"), "0");
  EXPECT_EQ(user_rows_of("/music/a.flac"), 0);
}

TEST_F(ScansTest, FailedScanLeavesTheLibraryAsItWas) {
  scan("/music", {file("/music/a.flac"), file("/music/b.flac")});
  // Makes one insert fail during the scan. The new c.flac must not remain and a and b, absent from
  // the list, must not be removed, so all changes have to roll back together.
  sql("CREATE TRIGGER refuse BEFORE INSERT ON tracks WHEN NEW.path = '/music/poison.flac' "
      "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
  auto failed = replace_tracks(db(), "/music", {file("/music/c.flac"), file("/music/poison.flac")});
  ASSERT_FALSE(failed);
  EXPECT_EQ(error_text(failed.error()), "disk full");
  EXPECT_EQ(paths(), (std::vector<std::string>{"/music/a.flac", "/music/b.flac"}));
}

TEST_F(ScansTest, BlankRootIsRefused) {
  scan("/music", {file("/music/a.flac")});
  // A blank root must be refused before any work, because an empty prefix would cover all paths
  // and an empty scan would then clear the library. Removing and registering roots refuse it as
  // well.
  for (const char* root : {"", "  "}) {
    auto scanned = replace_tracks(db(), root, {});
    ASSERT_FALSE(scanned);
    EXPECT_EQ(error_text(scanned.error()), "Library folder path cannot be empty");
    EXPECT_FALSE(remove_library_root(db(), root));
    EXPECT_FALSE(insert_or_update_library_root(db(), root));
  }
  EXPECT_EQ(paths(), std::vector<std::string>{"/music/a.flac"});
}

TEST_F(ScansTest, SyncRewritesFileColumnsOfStoredTracksOnly) {
  scan("/music", {file("/music/a.flac", "A")});
  sql("UPDATE tracks SET rating = 5");
  Track retagged = file("/music/a.flac", "A2");
  retagged.genre = "Soul";
  // Only the stored path is rewritten, with its rating kept. The unknown file is not added, unlike
  // in a scan.
  ASSERT_TRUE(sync_tracks_from_files(db(), {retagged, file("/music/unknown.flac")}));
  EXPECT_EQ(text_of("SELECT title || ' ' || genre || ' ' || rating FROM tracks"), "A2 Soul 5");
  EXPECT_EQ(count_of("SELECT COUNT(*) FROM tracks"), 1);
}

TEST_F(ScansTest, RootsAreRegisteredListedAndRemoved) {
  auto empty = list_library_roots(db());
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());

  // The repeated "/a" gives one row, but "/a/" is kept as a separate spelling. The listing is in
  // byte order, so capital B comes before a.
  for (const char* root : {"/a", "/B", "/a", "/a/"}) ASSERT_TRUE(insert_or_update_library_root(db(), root));
  EXPECT_EQ(*list_library_roots(db()), (std::vector<std::string>{"/B", "/a", "/a/"}));

  scan("/a", {file("/a/1.flac"), file("/a/x/2.flac")});
  scan("/ab", {file("/ab/3.flac")});
  attach_user_rows("/a/1.flac");
  // Tracks are removed by folder, so "/a/" also clears what was scanned as "/a", while /ab is a
  // different folder and stays.
  ASSERT_TRUE(remove_library_root(db(), "/a/"));
  EXPECT_EQ(paths(), std::vector<std::string>{"/ab/3.flac"});
  EXPECT_EQ(user_rows_of("/a/1.flac"), 0);
  EXPECT_EQ(*list_library_roots(db()), (std::vector<std::string>{"/B", "/a"}))
      << "only the root row spelled exactly as given goes";

  // Removing a root that was never registered is a success.
  ASSERT_TRUE(remove_library_root(db(), "/not/registered"));
}

TEST_F(ScansTest, PurgeDeletesHiddenPathsBelowTheirRoot) {
  ASSERT_TRUE(insert_or_update_library_root(db(), "/m"));
  // This root lies inside a hidden folder itself. Only the parts below a root are judged, so its
  // plain files must stay.
  ASSERT_TRUE(insert_or_update_library_root(db(), "/home/u/.local/music"));
  sql("INSERT INTO tracks (path, title) VALUES ('/m/.hidden/a.mp3', 'x'), ('/m/b.mp3', 'x'), "
      "('/m/sub/.c.mp3', 'x'), ('/home/u/.local/music/a.mp3', 'x'), "
      "('/home/u/.local/music/x/b.mp3', 'x'), ('/home/u/.local/music/.cache/c.mp3', 'x'), "
      "('/elsewhere/.d/e.mp3', 'x'), ('.top/f.mp3', 'x')");
  attach_user_rows("/home/u/.local/music/a.mp3");

  auto purged = purge_dotfile_tracks(db());
  ASSERT_TRUE(purged);
  // The four are the .hidden and .c.mp3 files under /m, the .cache file under the second root, and
  // the .d file, which is under no root and is judged by its whole path. The relative ".top" path
  // has no slash before its dot and stays.
  EXPECT_EQ(*purged, 4u);
  EXPECT_EQ(paths(), (std::vector<std::string>{".top/f.mp3", "/home/u/.local/music/a.mp3",
                                               "/home/u/.local/music/x/b.mp3", "/m/b.mp3"}));
  EXPECT_EQ(user_rows_of("/home/u/.local/music/a.mp3"), 4);
  // A second run finds nothing more to delete and reports 0.
  EXPECT_EQ(*purge_dotfile_tracks(db()), 0u);
}

}  // namespace
}  // namespace dusklane::db
