/*
 * Checks what load_bootstrap makes of a store filled by scans and plain SQL: tracks with overrides
 * laid over their file tags, their order, the counts, the rule playlists and the error of a row
 * that does not map. The order is compared with an SQL query, and reading in parts with reading in
 * one go. The tests that need no database call the album counting and path splitting functions
 * directly on tracks or strings built in memory. A payload is a snapshot, so a test that changes
 * rows afterwards has to load again.
 */
#include "db/library.hpp"

#include <gtest/gtest.h>

#include "db/playlists.hpp"
#include "db/track_rows.hpp"
#include "store_fixture.hpp"

namespace dusklane::db {
namespace {

using testing::StoreTest;

class LibraryTest : public StoreTest {
 protected:
  void SetUp() override { init(); }

  // On failure this records the error and returns an empty payload, so the calling test runs on
  // and may report follow-up failures. The error is touched only when the load failed, because
  // gtest evaluates the streamed text only then.
  BootstrapPayload load() {
    auto payload = load_bootstrap(db(), secrets_);
    EXPECT_TRUE(payload) << payload.error().full_text();
    return payload.value_or(BootstrapPayload{});
  }

  // Rows where every key of the library order decides somewhere.
  void insert_order_fixture() {
    // The pairs differ in one key at a time. For example, k10 and k2 agree in everything but the
    // path, and byte-wise "k10" comes before "k2". Track e has the album artist Zed but an
    // override artist Aardvark, which moves it near the front, and q goes to the album Zero
    // through its override alone.
    sql("INSERT INTO tracks (path, title, artist, album, album_artist, disc_number, track_number) VALUES "
        "('/m/k10.flac', 'Same', 'Alpha', 'One', NULL, 1, 1),"
        "('/m/e.flac', 'T', 'Alpha', 'One', 'Zed', 1, 1),"
        "('/m/f.flac', 'T', 'Alpha', 'One', NULL, 1, 1),"
        "('/m/g.flac', 'T', 'Émile', 'One', NULL, 1, 1),"
        "('/m/a.flac', 'T', 'Alpha', 'One', 'Zed', 1, 2),"
        "('/m/b.flac', 'T', 'alpha', 'One', NULL, 1, 1),"
        "('/m/c.flac', 'T', 'Alpha', NULL, NULL, NULL, 1),"
        "('/m/d.flac', 'T', 'Alpha', '', NULL, NULL, 0),"
        "('/m/h.flac', 'z', 'Alpha', 'One', NULL, NULL, NULL),"
        "('/m/i.flac', 'y', 'Alpha', 'One', NULL, 0, 0),"
        "('/m/j.flac', 'T', 'Alpha', 'One', NULL, -1, 5),"
        "('/m/k2.flac', 'Same', 'Alpha', 'One', NULL, 1, 1),"
        "('/m/m.flac', 'T', 'Alpha', 'One ', NULL, 1, 1),"
        "('/m/n.flac', 'T', 'Alpha', 'On', NULL, 1, 1),"
        "('/m/o.flac', 'T2', 'Alpha', 'One', NULL, 1, 1),"
        "('/m/p.flac', 'T', NULL, 'One', NULL, 1, 1),"
        "('/m/q.flac', 'T', 'Beta', 'One', 'Alpha', 1, 1);"
        "INSERT INTO track_metadata_overrides (track_path, artist, album_artist, album) VALUES "
        "('/m/e.flac', 'Aardvark', NULL, NULL),"
        "('/m/f.flac', 'Zulu', 'Beta', NULL),"
        "('/m/q.flac', NULL, NULL, 'Zero')");
  }

  // The reference points into the payload, so callers keep the payload in a local variable for as
  // long as they use the track. An unknown path fails the test and yields a blank static track
  // instead of a dangling reference.
  const Track& track_at(const BootstrapPayload& payload, std::string_view path) {
    for (const Track& track : payload.library.tracks) {
      if (track.path == path) return track;
    }
    static const Track none;
    ADD_FAILURE() << "no track " << path;
    return none;
  }
};

// A store with no rows loads as defaults and zeros, not as an error, and the source tag options
// are filled even without tracks.
TEST_F(LibraryTest, EmptyStore) {
  const BootstrapPayload payload = load();
  EXPECT_TRUE(payload.library.tracks.empty());
  EXPECT_EQ(payload.library.track_count, 0u);
  EXPECT_EQ(payload.library.album_count, 0u);
  EXPECT_EQ(payload.library.artist_count, 0u);
  EXPECT_EQ(payload.source_tag_options, default_source_tag_options());
  EXPECT_TRUE(payload.playlists.empty());
  EXPECT_EQ(payload.playback_session, PlaybackSession{});
  EXPECT_EQ(payload.library_change, std::nullopt);
  EXPECT_EQ(payload.settings, AppSettings{});
}

TEST_F(LibraryTest, OverridesAreLaidOverTheFileTags) {
  Track tagged = file("/m/a.flac", "File title", "File artist", "Album");
  tagged.album_artist = "File album artist";
  tagged.bpm = 120;
  tagged.genre = "Rock";
  tagged.is_vinyl_rip = true;
  tagged.duration_seconds = 215;
  tagged.sample_rate = 96000;
  tagged.bit_depth = 24;
  Track vinyl_by_tag = file("/m/b.flac");
  vinyl_by_tag.source_tags = {"needle drop"};
  scan("/m", {tagged, vinyl_by_tag, file("/m/c.flac")});
  // The NULL title leaves the file's title in place, while the other columns given replace theirs.
  // Two primary genres could apply to a.flac, one under each artist name, to show which name is
  // looked up first. The fractional tempo and the fixed id on c.flac are set here by SQL to check
  // how they are converted.
  sql("INSERT INTO track_metadata_overrides (track_path, title, artist, genre, bpm, source_tags) "
      "VALUES ('/m/a.flac', NULL, 'Override artist', 'Jazz', 97, '[\"cd-rip\"]');"
      "INSERT INTO album_primary_genres (album, album_artist, primary_genre) "
      "VALUES ('Album', 'File album artist', 'Funk'), ('Album', 'Override artist', 'Soul');"
      "UPDATE tracks SET bpm = 120.6 WHERE path = '/m/c.flac';"
      "UPDATE tracks SET id = 42 WHERE path = '/m/c.flac'");

  const BootstrapPayload payload = load();
  const Track& a = track_at(payload, "/m/a.flac");
  EXPECT_EQ(a.title, "File title");
  EXPECT_EQ(a.artist, "Override artist");
  EXPECT_EQ(a.album_artist, "File album artist");
  EXPECT_EQ(a.genre, "Jazz");
  EXPECT_EQ(a.bpm, 97);
  EXPECT_TRUE(a.bpm_overridden);
  EXPECT_EQ(a.primary_genre, "Soul") << "the override artist comes before the file's album artist";
  EXPECT_EQ(a.source_tags, std::vector<std::string>{"cd-rip"});
  EXPECT_FALSE(a.is_vinyl_rip) << "a tag override without vinyl drops the file's flag";
  EXPECT_EQ(a.duration_seconds, 215u);
  EXPECT_EQ(a.sample_rate, 96000u);
  EXPECT_EQ(a.bit_depth, 24);
  EXPECT_EQ(a.album_id, std::nullopt);
  EXPECT_EQ(a.relative_path, std::nullopt);

  // The test never sets the flag on this track; it comes from the source tag "needle drop".
  EXPECT_TRUE(track_at(payload, "/m/b.flac").is_vinyl_rip);
  const Track& c = track_at(payload, "/m/c.flac");
  EXPECT_EQ(c.id, "42");
  // The stored 120.6 is rounded to the nearest whole number, not cut off to 120.
  EXPECT_EQ(c.bpm, 121);
  EXPECT_FALSE(c.bpm_overridden);
}

TEST_F(LibraryTest, OrderAndCounts) {
  Track untitled_album = file("/m/x.flac", "X", "solo", std::nullopt);
  Track spaces_album = file("/m/y.flac", "Y", "Solo", "   ");
  Track no_artist = file("/m/z.flac", "Z", std::nullopt, "Alone");
  Track disc2 = file("/m/Album/CD 2/b.flac", "B", "Band", "Album");
  disc2.disc_number = 2;
  Track disc1 = file("/m/Album/CD 1/a.flac", "A", "Band", "Album");
  disc1.disc_number = 1;
  // Disc 2 is handed over before disc 1, so the expected order cannot come from the order of
  // scanning.
  scan("/m", {untitled_album, spaces_album, no_artist, disc2, disc1});

  const BootstrapPayload payload = load();
  std::vector<std::string> order;
  for (const Track& track : payload.library.tracks) order.push_back(track.path);
  // The track without an artist sorts as an empty name and comes first. Band follows with disc 1
  // before disc 2, and then Solo before solo, because capitals have the smaller byte values.
  EXPECT_EQ(order, (std::vector<std::string>{"/m/z.flac", "/m/Album/CD 1/a.flac", "/m/Album/CD 2/b.flac", "/m/y.flac",
                                             "/m/x.flac"}));
  EXPECT_EQ(payload.library.track_count, 5u);
  // The second album is Alone, which counts although its track has no artist.
  EXPECT_EQ(payload.library.album_count, 2u) << "CD 1 and CD 2 are one album; blank albums none";
  EXPECT_EQ(payload.library.artist_count, 3u) << "solo and Solo count twice; no artist not at all";

  // With x.flac now under Band, like the two disc tracks, and y.flac under an empty name, Band is
  // the only artist left.
  sql("INSERT INTO track_metadata_overrides (track_path, artist) VALUES "
      "('/m/x.flac', 'Band'), ('/m/y.flac', '')");
  EXPECT_EQ(load().library.artist_count, 1u) << "the overrides' artists count: Band, and an empty one not";
}

// The library is sorted after reading; SQLite's ORDER BY over the same
// keys is the reference, on rows where every key decides somewhere: the
// override's artist standing in for the album artist, missing and empty
// albums, missing, zero and negative numbers, byte-wise text with case,
// prefixes and non-ASCII, and rows equal down to the path.
TEST_F(LibraryTest, LibraryOrderIsTheSqlOrder) {
  insert_order_fixture();

  std::vector<std::string> loaded;
  for (const Track& track : load().library.tracks) loaded.push_back(track.path);
  // The LEFT JOIN keeps tracks that have no override. Each COALESCE names the override's column
  // first, and the loader's own comparison has to change together with these keys.
  EXPECT_EQ(loaded, rows_of("SELECT t.path FROM tracks t "
                            "LEFT JOIN track_metadata_overrides tmo ON tmo.track_path = t.path "
                            "ORDER BY COALESCE(tmo.album_artist, tmo.artist, t.album_artist, t.artist, ''), "
                            "COALESCE(tmo.album, t.album, ''), COALESCE(tmo.disc_number, t.disc_number, 0), "
                            "COALESCE(tmo.track_number, t.track_number, 0), COALESCE(tmo.title, t.title), t.path"));
  // This is the only row with no artist from any source, so its first key is the empty string,
  // before every name.
  EXPECT_EQ(loaded.front(), "/m/p.flac");
  EXPECT_EQ(loaded[1], "/m/e.flac") << "the override's artist stands in for the album artist";
}

// A library read in parts, however small, is the library read as one: the
// same records in the same order, and the same error for a row that does
// not map, wherever its part.
TEST_F(LibraryTest, ALibraryReadInPartsIsTheLibraryReadAsOne) {
  // The fixture has 17 rows, so 16 are left after the deletion.
  insert_order_fixture();
  sql("DELETE FROM tracks WHERE path = '/m/g.flac'");  // a gap in the ids
  auto connection = Connection::open(db()).value();
  const TrackList whole = read_library_tracks(connection).value();
  // These are the smallest part sizes allowed; with 16 rows they let the library be cut into many
  // parts, and the cuts fall in different places.
  for (const std::size_t least_rows_per_part : {1, 2, 5}) {
    auto parts = read_library_tracks_in_parts(db(), connection, whole.size(), least_rows_per_part);
    ASSERT_TRUE(parts) << parts.error().full_text();
    EXPECT_EQ(*parts, whole) << least_rows_per_part;
  }

  // SQLite keeps 2.5 as a REAL even in an integer column, so these two rows can no longer be
  // mapped. They lie apart both in the table and in library order: q sorts under Alpha and a under
  // Zed.
  sql("UPDATE tracks SET duration_seconds = 2.5 WHERE path IN ('/m/a.flac', '/m/q.flac')");
  // The error of the undivided read is taken as the reference for the read in parts.
  const std::string first_bad = error_text(read_library_tracks(connection).error());
  auto parts = read_library_tracks_in_parts(db(), connection, whole.size(), 1);
  ASSERT_FALSE(parts);
  EXPECT_EQ(error_text(parts.error()), first_bad);
}


// Rows are mapped before they are sorted; a row that does not map still
// fails the load with the error of the first bad row in library order.
TEST_F(LibraryTest, FirstBadRowInLibraryOrderIsTheError) {
  // Both rows are bad in different columns. The first one inserted, which also has the smaller
  // path, belongs to Beta; the second belongs to Alpha and so comes first in library order. The
  // expected error is therefore the one about the duration, not the one about the rating.
  sql("INSERT INTO tracks (path, title, artist, rating) VALUES ('/m/a.flac', 'A', 'Beta', 'high');"
      "INSERT INTO tracks (path, title, artist, duration_seconds) VALUES ('/m/z.flac', 'Z', 'Alpha', 2.5)");
  auto payload = load_bootstrap(db(), secrets_);
  ASSERT_FALSE(payload);
  EXPECT_EQ(error_text(payload.error()), "Invalid column type Real at index: 6, name: duration_seconds");
}

TEST_F(LibraryTest, WrongStorageClassFailsTheLoad) {
  scan("/m", {file("/m/a.flac")});
  sql("UPDATE tracks SET duration_seconds = 2.5");
  auto payload = load_bootstrap(db(), secrets_);
  ASSERT_FALSE(payload);
  EXPECT_EQ(error_text(payload.error()), "Invalid column type Real at index: 6, name: duration_seconds");
}

TEST_F(LibraryTest, UnreadableSourceTagsAreJustNoTags) {
  scan("/m", {file("/m/a.flac")});
  // Text that is not JSON costs the track its tags only, unlike a value of the wrong storage
  // class, which fails the whole load.
  sql("UPDATE tracks SET source_tags = 'not json'");
  EXPECT_TRUE(load().library.tracks.at(0).source_tags.empty());
}

TEST_F(LibraryTest, RulePlaylistsSeeTheLibraryWithOverrides) {
  Track slow = file("/m/slow.flac");
  slow.bpm = 80;
  scan("/m", {slow, file("/m/other.flac")});
  // The file itself has no tempo, so the rule can pick this track only if it looks at the
  // override. The slow track, at 80, must stay out while 115 counts as groove.
  sql("INSERT INTO track_metadata_overrides (track_path, bpm) VALUES ('/m/other.flac', 115)");
  SavedPlaylistRule groove;
  groove.vibe = "groove";
  ASSERT_TRUE(create_playlist(db(), "Groove", {}, groove));
  const BootstrapPayload payload = load();
  ASSERT_EQ(payload.playlists.size(), 1u);
  EXPECT_EQ(payload.playlists[0].track_paths, std::vector<std::string>{"/m/other.flac"});
  // Loading the playlists alone must resolve the rule to the same tracks as the full load.
  EXPECT_EQ(*load_playlists(db()), payload.playlists);
}

TEST_F(LibraryTest, AlbumTracksForMatch) {
  Track one = file("/m/1.flac", "One", "Artist", "Album");
  one.track_number = 2;
  Track two = file("/m/2.flac", "Two", "Artist", "Album");
  Track other = file("/m/3.flac", "Three", "Someone", "Album");
  Track no_artist = file("/m/4.flac", "Four", std::nullopt, "Album");
  scan("/m", {one, two, other, no_artist});

  // Album and artist are trimmed before they are compared. The other artist's track and the one
  // without an artist stay out.
  auto tracks = load_album_tracks_for_match(db(), " Album ", " Artist ");
  ASSERT_TRUE(tracks);
  ASSERT_EQ(tracks->size(), 2u);
  // Track two has no number and so comes before track one, which has number 2.
  EXPECT_EQ((*tracks)[0].path, "/m/2.flac") << "unnumbered tracks first";
  EXPECT_EQ((*tracks)[1].path, "/m/1.flac");

  // No artist means tracks that have none, not tracks by anyone: of the four tracks on Album only
  // 4.flac matches.
  auto without_artist = load_album_tracks_for_match(db(), "Album", std::nullopt);
  ASSERT_TRUE(without_artist);
  ASSERT_EQ(without_artist->size(), 1u);
  EXPECT_EQ((*without_artist)[0].path, "/m/4.flac");
  // A blank album name matches nothing and is not an error.
  EXPECT_TRUE(load_album_tracks_for_match(db(), "  ", "Artist")->empty());
}

// Counted in shares of any size, an album whose tracks straddle shares
// counts once, though no track shares its folder with the one before.
TEST(AlbumCount, SharesCountWhatOneShareCounts) {
  TrackList tracks;
  for (int album = 0; album < 3; ++album) {
    for (int number = 0; number < 3; ++number) {
      Track track;
      // Within an album the discs run CD 1, CD 2, CD 1, so neighbouring tracks lie in different
      // folders and the count cannot rely on the track before.
      track.path = "/m/Album " + std::to_string(album) + "/CD " + std::to_string(number % 2 + 1) + "/" +
                   std::to_string(number) + ".flac";
      track.album = "Album " + std::to_string(album);
      track.artist = "Artist";
      tracks.push_back(std::move(track));
    }
  }
  // There are nine tracks, three to an album. Shares of two or four tracks would end inside an
  // album, and simply adding up the counts of such shares would count that album twice.
  for (const std::size_t least_per_share :
       {std::size_t{1}, std::size_t{2}, std::size_t{4}, kLeastTracksPerAlbumShare}) {
    EXPECT_EQ(album_count(tracks, least_per_share), 3u) << least_per_share;
  }
}

TEST(AlbumCountKey, FoldersDiscsAndSides) {
  // Album and artist are the same for every key, so two keys can differ only by folder, tags or
  // the vinyl flag.
  auto key = [](std::string path, std::vector<std::string> tags = {}, bool vinyl = false) {
    Track track;
    track.path = std::move(path);
    track.album = "Album";
    track.artist = "Artist";
    track.source_tags = std::move(tags);
    track.is_vinyl_rip = vinyl;
    return album_count_key(track);
  };
  struct Case {
    std::string first, second;
    bool same_album;
  };
  // A disc folder is left out of the key, so "/m/Album/CD 1" and "/m/Album/CD 2" both come down to
  // "/m/Album". The number must be set off by a space, hyphen or underscore: CD1 and CD2 stay
  // separate folders. A side is recognised by its letter, not by a digit. Two bare file names have
  // no folder and fall together.
  const Case cases[] = {
      {"/m/Album/CD 1/a.flac", "/m/Album/CD 2/b.flac", true},
      {"/m/Album/CD1/a.flac", "/m/Album/CD2/b.flac", false},
      {"/m/Album/Side A/a.flac", "/m/Album/Side B/b.flac", true},
      {"/m/Album/Side 1/a.flac", "/m/Album/Side 2/b.flac", false},
      {"/m/Album/Disc-1/a.flac", "/m/Album/disc_2/b.flac", true},
      {"/m/Album/LP 1/a.flac", "C:\\m\\Album\\a.flac", false},
      {"/m/One/a.flac", "/m/Two/b.flac", false},
      {"a.flac", "b.flac", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(key(c.first) == key(c.second), c.same_album) << c.first << " / " << c.second;
  }
  EXPECT_NE(key("a.flac", {"Live"}), key("b.flac"));
  // The tags are lower-cased and joined with a plus sign in the order given, not sorted. The
  // literal is split because a hex escape takes in every hex digit that follows, so the a of
  // "artist" would become part of the separator.
  EXPECT_EQ(key("a.flac", {"Live", "CD"}),
            "album\x1f"
            "artist\x1f"
            "source:live+cd");
  // The vinyl flag alone, without a tag, gives the key a source part too.
  EXPECT_EQ(key("a.flac", {}, true),
            "album\x1f"
            "artist\x1f"
            "source:vinyl-rip");

  // The key uses the album trimmed and in lower case. The album artist is empty but present, so it
  // is used as it is and the artist does not stand in for it, which leaves the middle part empty.
  Track capitals;
  capitals.path = "/m/ALBUM/a.flac";
  capitals.album = " THE ALBUM ";
  capitals.album_artist = "";
  capitals.artist = "Ignored";
  EXPECT_EQ(album_count_key(capitals),
            "the album\x1f\x1f"
            "folder:m/album");
  // A blank album gives no key at all, in line with the library's album count, where blank albums
  // are left out.
  capitals.album = "   ";
  EXPECT_EQ(album_count_key(capitals), std::nullopt);
}

TEST(SplitPathComponents, SkipsEmptyPieces) {
  // Both kinds of slash separate, and leading, doubled or trailing ones give no empty piece.
  EXPECT_EQ(split_path_components("//a\\b//c/"), (std::vector<std::string_view>{"a", "b", "c"}));
  EXPECT_TRUE(split_path_components("").empty());
}

}  // namespace
}  // namespace dusklane::db
