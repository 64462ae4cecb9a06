/*
 * Checks playlists from both sides: manual ones, whose ordered track rows can be edited, and rule
 * ones, whose tracks are worked out from the library at load time. The store tests share a small
 * scanned library, change it through the playlist functions or raw SQL, and then load again, since
 * loading also deletes rows left behind by removed tracks. Later tests need no store: they check
 * id parsing, path deduplication, the rule filter on single tracks, and rule matching over a
 * library split into shares.
 */
#include "db/playlists.hpp"

#include <gtest/gtest.h>

#include "db/library.hpp"
#include "db/playlist_rules.hpp"
#include "json/json.hpp"
#include "store_fixture.hpp"

namespace dusklane::db {
namespace {

using testing::StoreTest;

class PlaylistsTest : public StoreTest {
 protected:
  // Scans five files, so these are the paths a manual playlist can hold; others, such as
  // /m/y.flac, are skipped as unknown.
  void SetUp() override {
    init();
    scan("/m", {file("/m/x.flac"), file("/m/z.flac"), file("/m/a.flac"), file("/m/b.flac"), file("/m/c.flac")});
  }

  // Creates a manual playlist and returns its id.
  std::string create(const std::string& name, const std::vector<std::string>& paths) {
    auto created = create_playlist(db(), name, paths, std::nullopt);
    EXPECT_TRUE(created) << created.error().full_text();
    // The id is copied out before the temporary list from loaded() is destroyed. The lookup is by
    // name and takes the first match, so a test that needs the right id should use distinct names.
    return find(loaded(), name).id;
  }

  // A failed load is reported as a test failure and gives an empty list, so the caller can go on
  // without reading a missing value.
  std::vector<SavedPlaylist> loaded() {
    auto playlists = load_playlists(db());
    EXPECT_TRUE(playlists) << playlists.error().full_text();
    return playlists ? *playlists : std::vector<SavedPlaylist>{};
  }

  // Returns a reference into the list passed in, so that list must outlive the use of the result.
  // An unknown name records a failure and returns a static empty playlist, which stays valid after
  // the call.
  static const SavedPlaylist& find(const std::vector<SavedPlaylist>& playlists, const std::string& name) {
    for (const SavedPlaylist& playlist : playlists) {
      if (playlist.name == name) return playlist;
    }
    static const SavedPlaylist none;
    ADD_FAILURE() << "no playlist " << name;
    return none;
  }

  // Runs a full load, which also prunes orphaned rows, and returns the paths by value so nothing
  // refers to the temporary list.
  std::vector<std::string> tracks_of(const std::string& name) { return find(loaded(), name).track_paths; }

  static SavedPlaylistRule rule() { return SavedPlaylistRule{}; }
};

TEST_F(PlaylistsTest, ManualPlaylistKeepsOrderAndSkipsUnknownPaths) {
  ASSERT_TRUE(
      create_playlist(db(), "  Mix  ", {"/m/x.flac", "/m/x.flac", "  ", "/m/y.flac", "/m/z.flac"}, std::nullopt));
  // The repeat and the blank are dropped before numbering, leaving x, y, z as 0, 1, 2. The unknown
  // y is then skipped but its number is not reused, so z stays at 2 and the positions may have
  // gaps.
  EXPECT_EQ(rows_of("SELECT track_path || '@' || position FROM playlist_tracks ORDER BY position"),
            (std::vector<std::string>{"/m/x.flac@0", "/m/z.flac@2"}));
  EXPECT_EQ(tracks_of("Mix"), (std::vector<std::string>{"/m/x.flac", "/m/z.flac"}));
  EXPECT_EQ(text_of("SELECT name FROM playlists"), "Mix");
}

TEST_F(PlaylistsTest, OrderedByLowerCasedNameThenId) {
  create("b", {});
  create("A", {});
  create("a", {});
  auto playlists = load_playlists(db());
  ASSERT_TRUE(playlists);
  std::vector<std::string> names;
  for (const auto& playlist : *playlists) names.push_back(playlist.name + "#" + playlist.id);
  // "A" and "a" are equal once lower-cased, so their ids, 2 and 3, decide. "b" comes last although
  // it was created first.
  EXPECT_EQ(names, (std::vector<std::string>{"A#2", "a#3", "b#1"}));
}

TEST_F(PlaylistsTest, TrackEdits) {
  const std::string id = create("P", {"/m/a.flac", "/m/b.flac", "/m/c.flac"});
  // The target index counts after the track has been taken out: a leaves b, c and goes in at 2,
  // giving b, c, a. Removing index 1 then drops c.
  ASSERT_TRUE(move_playlist_track(db(), id, 0, 2));
  EXPECT_EQ(tracks_of("P"), (std::vector<std::string>{"/m/b.flac", "/m/c.flac", "/m/a.flac"}));
  ASSERT_TRUE(remove_playlist_track(db(), id, 1));
  EXPECT_EQ(tracks_of("P"), (std::vector<std::string>{"/m/b.flac", "/m/a.flac"}));
  // Appending skips a, which is already in the playlist, and adds x once although it is given
  // twice. The id is accepted with spaces around it.
  ASSERT_TRUE(append_tracks_to_playlist(db(), " " + id + " ", {"/m/a.flac", "/m/x.flac", "/m/x.flac"}));
  EXPECT_EQ(tracks_of("P"), (std::vector<std::string>{"/m/b.flac", "/m/a.flac", "/m/x.flac"}));
  ASSERT_TRUE(replace_playlist_tracks(db(), id, {"/m/z.flac"}));
  EXPECT_EQ(tracks_of("P"), std::vector<std::string>{"/m/z.flac"});

  // One track is left, so index 1 is just past the end for both the move and the removal. Both
  // calls run while the list is built, before the loop checks them.
  for (auto result : {move_playlist_track(db(), id, 1, 0), remove_playlist_track(db(), id, 1)}) {
    ASSERT_FALSE(result);
    EXPECT_EQ(error_text(result.error()), "Track is out of range for this playlist");
  }
}

TEST_F(PlaylistsTest, RefusalsByIdAndName) {
  // The calls run as the array is filled, and each row pairs the outcome with its message. Ids
  // that do not parse, including one too large for 64 bits, are refused differently from a
  // well-formed id with no row. A blank new name is reported even when the id is bad too, so the
  // name is checked first.
  const struct {
    Status result;
    const char* error;
  } cases[] = {
      {delete_playlist(db(), "abc"), "Playlist is not available in local-library mode"},
      {delete_playlist(db(), "1 2"), "Playlist is not available in local-library mode"},
      {delete_playlist(db(), "+"), "Playlist is not available in local-library mode"},
      {delete_playlist(db(), "99999999999999999999"), "Playlist is not available in local-library mode"},
      {delete_playlist(db(), "999"), "Playlist not found"},
      {rename_playlist(db(), "abc", "  "), "Playlist name cannot be empty"},
      {rename_playlist(db(), "999", "x"), "Playlist not found"},
      {move_playlist_track(db(), "999", 0, 0), "Playlist not found"},
      {replace_playlist_tracks(db(), "999", {}), "Playlist not found"},
      {create_playlist(db(), " \t", {}, std::nullopt), "Playlist name cannot be empty"},
  };
  for (const auto& c : cases) {
    ASSERT_FALSE(c.result);
    EXPECT_EQ(error_text(c.result.error()), c.error);
  }
}

TEST_F(PlaylistsTest, RenameAndDelete) {
  const std::string id = create("Old", {"/m/a.flac"});
  // Both the id and the new name are given with outer spaces, and the stored name is trimmed.
  ASSERT_TRUE(rename_playlist(db(), "  " + id + "  ", " New "));
  EXPECT_EQ(text_of("SELECT name FROM playlists"), "New");
  ASSERT_TRUE(delete_playlist(db(), id));
  EXPECT_TRUE(loaded().empty());
  // Deleting the playlist must take its track rows along.
  EXPECT_EQ(count_of("SELECT COUNT(*) FROM playlist_tracks"), 0);
}

TEST_F(PlaylistsTest, RuleChecksOnCreate) {
  // The year range runs from 2000 down to 1990 and can match nothing, so it is refused at
  // creation.
  SavedPlaylistRule backwards = rule();
  backwards.year_from = 2000;
  backwards.year_to = 1990;
  // A search of spaces alone counts as no filter, so this rule would otherwise select the whole
  // library.
  SavedPlaylistRule blank = rule();
  blank.search = "   ";
  const std::pair<SavedPlaylistRule, const char*> refused[] = {
      {backwards, "Auto-updating playlist year range is invalid"},
      {blank, "Auto-updating playlists need at least one filter"},
  };
  for (const auto& [refused_rule, error] : refused) {
    auto created = create_playlist(db(), "Rule", {}, refused_rule);
    ASSERT_FALSE(created);
    EXPECT_EQ(error_text(created.error()), error);
  }
  // A refused rule must not leave a playlist row without its rule behind.
  EXPECT_EQ(count_of("SELECT COUNT(*) FROM playlists"), 0);
}

TEST_F(PlaylistsTest, RulePlaylistsAreComputedAndNotEditable) {
  sql("UPDATE tracks SET year = 1999 WHERE path = '/m/a.flac';"
      "UPDATE tracks SET year = 2001 WHERE path = '/m/b.flac'");
  // The upper year is inclusive, so the track from 1999 matches and the one from 2001 does not.
  // The path c passed at creation is ignored because the rule decides the contents.
  SavedPlaylistRule until_1999 = rule();
  until_1999.year_to = 1999;
  auto created = create_playlist(db(), "Old", {"/m/c.flac"}, until_1999);
  ASSERT_TRUE(created) << created.error().full_text();
  // Kept in a named variable because find() returns a reference into it.
  const std::vector<SavedPlaylist> playlists = loaded();
  const SavedPlaylist& playlist = find(playlists, "Old");
  EXPECT_EQ(playlist.rule, until_1999);
  EXPECT_EQ(playlist.track_paths, std::vector<std::string>{"/m/a.flac"});
  EXPECT_EQ(text_of("SELECT rule_json FROM playlist_rules"), json::to_json(until_1999));

  // Index 0 and path a are both valid for this playlist, so the refusals come from the rule and
  // not from a range check. Renaming is still allowed.
  for (auto edit : {move_playlist_track(db(), playlist.id, 0, 0), remove_playlist_track(db(), playlist.id, 0),
                    replace_playlist_tracks(db(), playlist.id, {"/m/a.flac"}),
                    append_tracks_to_playlist(db(), playlist.id, {"/m/a.flac"})}) {
    ASSERT_FALSE(edit);
    EXPECT_EQ(error_text(edit.error()), "Auto-updating playlists can't be edited manually");
  }
  EXPECT_TRUE(rename_playlist(db(), playlist.id, "Older"));
}

TEST_F(PlaylistsTest, UnreadableRuleSkipsOnlyItsPlaylist) {
  create("Fine", {"/m/a.flac"});
  // Written as raw SQL because the rule's kind is one the reader does not know.
  sql("INSERT INTO playlists (id, name) VALUES (50, 'Broken');"
      "INSERT INTO playlist_rules (playlist_id, rule_json) VALUES (50, '{\"kind\":\"other\"}')");
  auto playlists = load_playlists(db());
  ASSERT_TRUE(playlists) << playlists.error().full_text();
  ASSERT_EQ(playlists->size(), 1u);
  EXPECT_EQ((*playlists)[0].name, "Fine");

  // An edit must read the rule to tell whether the playlist is manual, so here the parse error is
  // returned instead of being skipped as in the load. Column 15 is the closing quote of "other" in
  // the stored text.
  auto edit = replace_playlist_tracks(db(), "50", {});
  ASSERT_FALSE(edit);
  EXPECT_EQ(error_text(edit.error()), "unknown variant `other`, expected `filtered_library` at line 1 column 15");
}

TEST_F(PlaylistsTest, LoadPrunesEntriesOfRemovedTracks) {
  create("P", {"/m/a.flac", "/m/b.flac"});
  scan("/m", {file("/m/b.flac")});
  // Added after the scan, so only the load can remove this row. Playlist 1 is the one created
  // above, the first in a fresh store.
  sql("INSERT INTO playlist_tracks (playlist_id, track_path, position) VALUES (1, '/gone.flac', 9)");
  // This call does the load that prunes, so it has to come before the direct look at the table.
  EXPECT_EQ(tracks_of("P"), std::vector<std::string>{"/m/b.flac"});
  EXPECT_EQ(rows_of("SELECT track_path FROM playlist_tracks"), std::vector<std::string>{"/m/b.flac"});
}

// The library's load looks for orphans beside its read of the tracks: it
// prunes as the playlist load does, its rules select from the tracks it
// read, and a load with nothing to prune leaves the rows as they are.
TEST_F(PlaylistsTest, LibraryLoadPrunesAndMatchesRulesOverItsTracks) {
  create("P", {"/m/a.flac", "/m/b.flac"});
  SavedPlaylistRule kept_title = rule();
  // Lower case on purpose: it has to match the title "Kept" that the next scan gives to b.
  kept_title.search = "kept";
  ASSERT_TRUE(create_playlist(db(), "Kept", {}, kept_title));
  scan("/m", {file("/m/b.flac", "Kept"), file("/m/c.flac")});
  sql("INSERT INTO playlist_tracks (playlist_id, track_path, position) VALUES (1, '/gone.flac', 9)");
  // The first pass has the orphan to prune and the second finds none; both must return the same
  // playlists and leave the same single row.
  for (int load = 0; load < 2; ++load) {
    auto loaded = load_library_with_playlists(db());
    ASSERT_TRUE(loaded) << loaded.error().full_text();
    EXPECT_EQ(loaded->library.tracks.size(), 2u);
    EXPECT_EQ(find(loaded->playlists, "P").track_paths, std::vector<std::string>{"/m/b.flac"}) << load;
    EXPECT_EQ(find(loaded->playlists, "Kept").track_paths, std::vector<std::string>{"/m/b.flac"}) << load;
    EXPECT_EQ(rows_of("SELECT track_path FROM playlist_tracks"), std::vector<std::string>{"/m/b.flac"}) << load;
  }
}

// The load matches each table's keys against the library's paths before it
// deletes. Each orphan, wherever it falls in byte order, must go on its
// own; rows of server tracks stay; a key that is not text is left to SQL's
// comparison (a blob never equals a path).
TEST_F(PlaylistsTest, LoadPrunesOrphansOfEveryPerTrackTable) {
  // One table keyed by track path, with the statement that adds a row and the one that lists its
  // keys. The list goes through quote(), so a blob key would show up as different from text.
  struct Table {
    const char* name;
    Sql insert;  // a row keyed ?1, stored as blob when ?2 is 1
    Sql keys;
  };
// A macro so that it can be joined to the string literals around it. It stores the same characters
// as text or as a blob, depending on the second parameter.
#define DL_KEY "CASE ?2 WHEN 1 THEN CAST(?1 AS BLOB) ELSE ?1 END"
  const Table tables[] = {
      {"playlist_tracks",
       "INSERT INTO playlist_tracks (playlist_id, track_path, position) VALUES (1, " DL_KEY
       ", (SELECT IFNULL(MAX(position), -1) + 1 FROM playlist_tracks))",
       "SELECT quote(track_path) FROM playlist_tracks ORDER BY 1"},
      {"track_metadata_overrides", "INSERT INTO track_metadata_overrides (track_path) VALUES (" DL_KEY ")",
       "SELECT quote(track_path) FROM track_metadata_overrides ORDER BY 1"},
      {"track_loudness",
       "INSERT INTO track_loudness (track_path, integrated_lufs, true_peak_db, target_gain_db, "
       "file_size, file_modified_at) VALUES (" DL_KEY ", -12.0, -1.0, -4.0, 1, 1)",
       "SELECT quote(track_path) FROM track_loudness ORDER BY 1"},
      {"track_bpm_analysis",
       "INSERT INTO track_bpm_analysis (track_path, bpm, confidence, file_size, file_modified_at) "
       "VALUES (" DL_KEY ", 120, 0.9, 1, 1)",
       "SELECT quote(track_path) FROM track_bpm_analysis ORDER BY 1"},
  };
#undef DL_KEY
  struct Orphan {
    const char* key;
    bool blob;
  };
  // The keys fall at different places among the library's paths: "/" sorts before them all,
  // "/m/a.fla" just before a, "/m/b.flac.bak" between b and c, and "/m/zz.flac" after z. The
  // accented name sorts last, since its first non-ASCII byte is above any ASCII letter. The blob
  // has the characters of a real path but must still go.
  const Orphan orphans[] = {
      {"/", false},          {"/m/a.fla", false},  {"/m/b.flac.bak", false},
      {"/m/zz.flac", false}, {"/m/é.flac", false}, {"/m/a.flac", true},
  };
  const std::vector<std::string> kept = {"'/m/a.flac'", "'/m/c.flac'", "'tessan-track:9'"};

  auto connection = Connection::open(db());
  ASSERT_TRUE(connection);
  for (const Table& table : tables) {
    for (const char* key : {"/m/a.flac", "/m/c.flac", "tessan-track:9"}) {
      ASSERT_TRUE(connection->execute(table.insert, key, false));
    }
    // Each orphan is added alone and followed by its own load, so one that is missed cannot hide
    // behind another that triggers the deletion. The three kept rows are added once and must
    // survive each of these loads.
    for (const Orphan& orphan : orphans) {
      ASSERT_TRUE(connection->execute(table.insert, orphan.key, orphan.blob));
      ASSERT_TRUE(load_playlists(db()));
      EXPECT_EQ(rows_of(table.keys), kept) << table.name << ": " << orphan.key;
    }
  }
}

TEST_F(PlaylistsTest, FailedCreateLeavesNoPlaylist) {
  // Lets a go in and refuses c, so the create fails halfway with a playlist row and a track row
  // already written. Both must be rolled back.
  sql("CREATE TRIGGER refuse BEFORE INSERT ON playlist_tracks WHEN NEW.track_path = '/m/c.flac' "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  auto created = create_playlist(db(), "P", {"/m/a.flac", "/m/c.flac"}, std::nullopt);
  ASSERT_FALSE(created);
  EXPECT_EQ(count_of("SELECT COUNT(*) FROM playlists"), 0);
  EXPECT_EQ(count_of("SELECT COUNT(*) FROM playlist_tracks"), 0);
}

TEST(PlaylistIds, ParseAndDedupe) {
  // Outer spaces, a sign and leading zeros are accepted. The last refused value is one more than
  // the largest signed 64-bit number.
  EXPECT_EQ(parse_local_playlist_id(" 12 ").value(), 12);
  EXPECT_EQ(parse_local_playlist_id("+007").value(), 7);
  EXPECT_EQ(parse_local_playlist_id("-3").value(), -3);
  for (const char* bad : {"", "-", "1.0", "0x1", "9223372036854775808"}) {
    EXPECT_FALSE(parse_local_playlist_id(bad)) << bad;
  }
  // Blank paths are dropped and the first of each repeat is kept in order. Paths are compared
  // untrimmed, so " a" and "a" are two different entries.
  EXPECT_EQ(dedupe_paths({" a", "b", " a", "", "\t", "b", "a"}), (std::vector<std::string>{" a", "b", "a"}));
}

// Rule matching over single tracks.
TEST(RuleFilter, Matching) {
  auto track = [](std::optional<std::int64_t> bpm) {
    Track t;
    t.path = "/p";
    t.title = "Upbeat Morning";
    t.artist = "Heartbeats";
    t.album = "Σ Album";
    t.genre = "Soul / RnB";
    t.year = 1999;
    t.bpm = bpm;
    return t;
  };
  auto with = [](auto set) {
    SavedPlaylistRule rule;
    set(rule);
    return RuleFilter(rule);
  };
  // The text cache is declared before the view that uses it, so it outlives the view. A new one
  // per call keeps cases from affecting each other.
  auto matches = [](const RuleFilter& filter, const Track& candidate) {
    RuleTextCache texts;
    RuleTrack view(candidate, texts);
    return filter.matches(view);
  };
  struct Case {
    const char* name;
    RuleFilter filter;
    std::optional<std::int64_t> bpm;
    bool matches;
  };
  // Each filter is tried against the one sample track, varying only its tempo. Search and artist
  // ignore outer spaces, but only search ignores case. Genres are compared by segment, so "R&B"
  // finds the "RnB" in "Soul / RnB" while "Sou" finds nothing. Groove covers 110 to 119 inclusive,
  // and a tempo of 0 counts as unknown, like a missing one.
  const Case cases[] = {
      {"search in title", with([](auto& r) { r.search = " BEAT "; }), 100, true},
      {"search in album, Unicode case", with([](auto& r) { r.search = "σ al"; }), 100, true},
      {"search misses", with([](auto& r) { r.search = "jazz"; }), 100, false},
      {"artist exact", with([](auto& r) { r.artist = " Heartbeats "; }), 100, true},
      {"artist case-sensitive", with([](auto& r) { r.artist = "heartbeats"; }), 100, false},
      {"genre segment key", with([](auto& r) { r.genre = "R&B"; }), 100, true},
      {"genre whole words only", with([](auto& r) { r.genre = "Sou"; }), 100, false},
      {"groove low end", with([](auto& r) { r.vibe = "groove"; }), 110, true},
      {"groove high end", with([](auto& r) { r.vibe = "groove"; }), 119, true},
      {"below groove", with([](auto& r) { r.vibe = "groove"; }), 109, false},
      {"above groove", with([](auto& r) { r.vibe = "groove"; }), 120, false},
      {"chaos open-ended", with([](auto& r) { r.vibe = "chaos"; }), 300, true},
      {"vibe needs a bpm", with([](auto& r) { r.vibe = "slowdown"; }), std::nullopt, false},
      {"vibe bpm 0", with([](auto& r) { r.vibe = "slowdown"; }), 0, false},
      {"vibe case-sensitive", with([](auto& r) { r.vibe = "Groove"; }), 115, false},
      {"year inside", with([](auto& r) {
         r.year_from = 1999;
         r.year_to = 1999;
       }),
       1, true},
      {"year before", with([](auto& r) { r.year_from = 2000; }), 1, false},
  };
  for (const Case& c : cases) EXPECT_EQ(matches(c.filter, track(c.bpm)), c.matches) << c.name;

  Track rock_and_roll = track(100);
  // The word "and" does not split a genre into segments, so "Rock" must not match here.
  rock_and_roll.genre = "Rock and Roll";
  EXPECT_FALSE(matches(with([](auto& r) { r.genre = "Rock"; }), rock_and_roll));
  Track primary = track(100);
  primary.genre = "R&B";
  primary.primary_genre = "Jazz";
  EXPECT_FALSE(matches(with([](auto& r) { r.genre = "R&B"; }), primary))
      << "the album's primary genre replaces the track's own";
  // The reverse of the case above: the track's own genre no longer fits, but the primary one does,
  // because "r and b" and "R&B" reduce to the same key.
  primary.genre = "Jazz";
  primary.primary_genre = "r and b";
  EXPECT_TRUE(matches(with([](auto& r) { r.genre = "R&B"; }), primary));
}

// Matched in shares of any size, rules matched together each select the
// tracks they select in one share, in library order, and a later match over
// the same shares too.
TEST(RuleLibrary, SharesSelectWhatTheWholeLibrarySelects) {
  TrackList library;
  // Tempos run 100, 103 and so on up to 124, so tracks 4, 5 and 6 (112, 115, 118) are in groove.
  // The even tracks are by "Écho", which leaves 4 and 6, while "Beat" is in the titles of 0, 3 and
  // 6.
  for (int i = 0; i < 9; ++i) {
    Track track;
    track.path = "/m/" + std::to_string(i) + ".flac";
    track.title = i % 3 == 0 ? "Beat " + std::to_string(i) : "Calm";
    track.artist = i % 2 == 0 ? "Écho" : "Other";
    track.bpm = 100 + i * 3;
    library.push_back(std::move(track));
  }
  SavedPlaylistRule beats;
  beats.search = "beat";
  SavedPlaylistRule echo_groove;
  echo_groove.artist = "Écho";
  echo_groove.vibe = "groove";
  const std::vector<std::string> expected_beats{"/m/0.flac", "/m/3.flac", "/m/6.flac"};
  const std::vector<std::string> expected_echo_groove{"/m/4.flac", "/m/6.flac"};
  // Small minimums allow the nine tracks to be cut into many shares, and the class's own constant
  // is tried as well. The selection and its order must not depend on the split.
  for (const std::size_t least_per_share : {std::size_t{1}, std::size_t{2}, RuleLibrary::kLeastPerShare}) {
    RuleLibrary rules(library, least_per_share);
    const std::vector<RuleFilter> together{RuleFilter(beats), RuleFilter(echo_groove)};
    using Selected = std::vector<std::vector<std::string>>;
    EXPECT_EQ(rules.paths_matching(together), (Selected{expected_beats, expected_echo_groove})) << least_per_share;
    // Uses the same object again with fewer filters, so results left over from the first match
    // would show up here.
    const std::vector<RuleFilter> later{RuleFilter(echo_groove)};
    EXPECT_EQ(rules.paths_matching(later), Selected{expected_echo_groove}) << least_per_share;
  }
}

}  // namespace
}  // namespace dusklane::db
