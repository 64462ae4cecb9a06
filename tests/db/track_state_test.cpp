/*
 * Checks what the track-state functions store by calling them on a database path and reading the
 * rows back with plain SQL. Plays, ratings and favourites are kept in tracks, changes to tempo,
 * genre and source tags in track_metadata_overrides, and an album's chosen genre in
 * album_primary_genres. The last two tests cover the text helpers and need no database.
 */
#include "db/track_state.hpp"

#include <gtest/gtest.h>

#include "db/track_text.hpp"
#include "store_fixture.hpp"

namespace dusklane::db {
namespace {

using testing::StoreTest;

// Starts each test with three scanned tracks: an odd tempo that does not halve evenly, the lowest
// tempo of 1, and no tempo at all.
class TrackStateTest : public StoreTest {
 protected:
  // The schema must exist before scan() can store tracks, so init() comes first.
  void SetUp() override {
    init();
    Track with_bpm = file("/m/121.flac");
    with_bpm.bpm = 121;
    Track slow = file("/m/1.flac");
    slow.bpm = 1;
    scan("/m", {with_bpm, slow, file("/m/none.flac")});
  }

  // quote() turns a NULL bpm into the text "NULL", so a row without a tempo can be told from no
  // row, which gives nullopt.
  std::optional<std::string> override_bpm(const char* path) {
    auto connection = Connection::open(db());
    auto statement = connection->prepare("SELECT quote(bpm) FROM track_metadata_overrides WHERE track_path = ?1");
    statement->bind_all(path);
    auto row = statement->optional_row([](ColumnReader& r) { return r.text(0); });
    return row.value_or(std::nullopt);
  }
};

TEST_F(TrackStateTest, PlaysRatingsAndFavourites) {
  ASSERT_TRUE(record_play(db(), "/m/1.flac"));
  ASSERT_TRUE(record_play(db(), "/m/1.flac"));
  // A play of an unknown path succeeds, while rating or favouriting one is refused with "Track not
  // found".
  ASSERT_TRUE(record_play(db(), "/not/in/library.flac"));
  // Testing last_played_at for NULL gives 1 or 0, so the expected "2 1" does not depend on the
  // clock.
  EXPECT_EQ(text_of("SELECT play_count || ' ' || (last_played_at IS NOT NULL) FROM tracks "
                    "WHERE path = '/m/1.flac'"),
            "2 1");

  ASSERT_TRUE(set_track_rating(db(), "/m/1.flac", 4));
  // The cast is needed because optional_text() refuses an integer column; a NULL rating stays NULL
  // through it and reads as nullopt.
  EXPECT_EQ(text_of("SELECT CAST(rating AS TEXT) FROM tracks WHERE path = '/m/1.flac'"), "4");
  ASSERT_TRUE(set_track_rating(db(), "/m/1.flac", std::nullopt));
  EXPECT_EQ(text_of("SELECT CAST(rating AS TEXT) FROM tracks WHERE path = '/m/1.flac'"), std::nullopt);

  ASSERT_TRUE(set_track_favorite(db(), "/m/1.flac", true));
  ASSERT_TRUE(set_track_favorite(db(), "/m/1.flac", true)) << "an unchanged value still matches";
  EXPECT_EQ(text_of("SELECT CAST(is_favorite AS TEXT) FROM tracks WHERE path = '/m/1.flac'"), "1");
}

TEST_F(TrackStateTest, RatingAndFavouriteRefusals) {
  // 0 and 6 lie just outside the range. The path is unknown as well, so getting the range message
  // shows that the rating is checked before the track is looked up.
  for (std::int64_t rating : {0, 6}) {
    auto refused = set_track_rating(db(), "/not/in/library.flac", rating);
    ASSERT_FALSE(refused);
    EXPECT_EQ(error_text(refused.error()), "Track rating must be between 1 and 5 stars");
  }
  auto missing = set_track_rating(db(), "/not/in/library.flac", 3);
  ASSERT_FALSE(missing);
  EXPECT_EQ(error_text(missing.error()), "Track not found");
  auto missing_favourite = set_track_favorite(db(), "/not/in/library.flac", true);
  ASSERT_FALSE(missing_favourite);
  EXPECT_EQ(error_text(missing_favourite.error()), "Track not found");
}

TEST_F(TrackStateTest, BpmAdjustmentsWorkOnTheValueShown) {
  // The steps run in order on one database, so each starts from the override the previous one left
  // for that path.
  struct Step {
    const char* path;
    TrackBpmAdjustment adjustment;
    std::optional<std::string> override_after;  // quote() of the override's bpm
  };
  // 121 halves to 60.5, stored as 61; 61 halves to 30.5, stored as 31; doubling gives 62. Reset
  // empties the override but keeps its row, so the next doubling starts from the scanned 121 and
  // gives 242. Halving 1 stays at 1, and resetting a track that has no override adds no row.
  const Step steps[] = {
      {"/m/121.flac", TrackBpmAdjustment::half, "61"},           {"/m/121.flac", TrackBpmAdjustment::half, "31"},
      {"/m/121.flac", TrackBpmAdjustment::double_, "62"},        {"/m/121.flac", TrackBpmAdjustment::reset, "NULL"},
      {"/m/121.flac", TrackBpmAdjustment::double_, "242"},       {"/m/1.flac", TrackBpmAdjustment::half, "1"},
      {"/m/none.flac", TrackBpmAdjustment::reset, std::nullopt},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.path);
    ASSERT_TRUE(adjust_track_bpm(db(), step.path, step.adjustment));
    EXPECT_EQ(override_bpm(step.path), step.override_after);
  }

  // With neither an override nor a scanned tempo there is nothing to scale, though reset on the
  // same track succeeded above.
  for (auto adjustment : {TrackBpmAdjustment::half, TrackBpmAdjustment::double_}) {
    auto none = adjust_track_bpm(db(), "/m/none.flac", adjustment);
    ASSERT_FALSE(none);
    EXPECT_EQ(error_text(none.error()), "No BPM available for this track");
  }
  // Even reset needs the track to exist; the error here is the no-rows one, not "Track not found".
  auto unknown = adjust_track_bpm(db(), "/not/in/library.flac", TrackBpmAdjustment::reset);
  ASSERT_FALSE(unknown);
  EXPECT_EQ(error_text(unknown.error()), "Query returned no rows");
  EXPECT_TRUE(unknown.error().is_no_rows());
}

TEST_F(TrackStateTest, BpmOverrideIsAtLeastOneAndKeepsTheRest) {
  sql("INSERT INTO track_metadata_overrides (track_path, title, source) "
      "VALUES ('/m/121.flac', 'T', 'musicbrainz')");
  // -3 is raised to 1. The title already in the row survives, while source changes to user.
  ASSERT_TRUE(set_track_bpm_override(db(), "/m/121.flac", -3));
  EXPECT_EQ(text_of("SELECT bpm || ' ' || title || ' ' || source FROM track_metadata_overrides"), "1 T user");
  // Clearing the tempo of a path that has no override row must not create an empty one, so the
  // count stays at 1.
  ASSERT_TRUE(set_track_bpm_override(db(), "/m/unknown.flac", std::nullopt));
  EXPECT_EQ(count_of("SELECT COUNT(*) FROM track_metadata_overrides"), 1);
}

TEST_F(TrackStateTest, AlbumGenres) {
  auto blank = set_album_primary_genre(db(), "   ", std::nullopt, "Jazz");
  ASSERT_FALSE(blank);
  EXPECT_EQ(error_text(blank.error()), "Album name is required");

  // Album, artist and genre are all trimmed before they are stored, so the untrimmed spelling
  // finds the same row.
  ASSERT_TRUE(set_album_primary_genre(db(), " Album ", " Artist ", " Soul "));
  EXPECT_EQ(text_of("SELECT album || '|' || album_artist || '|' || primary_genre "
                    "FROM album_primary_genres"),
            "Album|Artist|Soul");
  // A genre that is blank after trimming removes the stored choice.
  ASSERT_TRUE(set_album_primary_genre(db(), "Album", "Artist", "  "));
  EXPECT_EQ(count_of("SELECT COUNT(*) FROM album_primary_genres"), 0);

  ASSERT_TRUE(set_album_primary_genre(db(), "Album", std::nullopt, "Soul"));
  // /x.flac was never scanned, yet it gets a row: overrides do not require a track in the library.
  ASSERT_TRUE(set_album_genre_override(db(), "Album", std::nullopt, {"/m/1.flac", "/x.flac"}, " Jazz "));
  EXPECT_EQ(rows_of("SELECT track_path || ' ' || genre || ' ' || source FROM "
                    "track_metadata_overrides ORDER BY track_path"),
            (std::vector<std::string>{"/m/1.flac Jazz user", "/x.flac Jazz user"}));
  EXPECT_EQ(count_of("SELECT COUNT(*) FROM album_primary_genres"), 0)
      << "a new album genre discards the primary-genre choice";

  // Passing no genre sets the column to NULL and keeps both rows.
  ASSERT_TRUE(set_album_genre_override(db(), "Album", std::nullopt, {"/m/1.flac", "/x.flac"}, std::nullopt));
  EXPECT_EQ(count_of("SELECT COUNT(*) FROM track_metadata_overrides WHERE genre IS NULL"), 2);
}

TEST_F(TrackStateTest, AlbumSourceTagOverridesAndMatchingClears) {
  // An empty list is an override in its own right, stored as "[]"; a cleared override is NULL.
  ASSERT_TRUE(set_album_source_tags_override(db(), {"/m/1.flac"}, std::vector<std::string>{}));
  EXPECT_EQ(text_of("SELECT source_tags || ' ' || source FROM track_metadata_overrides"), "[] user");
  ASSERT_TRUE(set_album_source_tags_override(db(), {"/m/1.flac"}, std::vector<std::string>{"vinyl-rip", "live"}));
  // The match depends on order: the same two tags reversed leave the override alone, and only the
  // stored order clears it.
  ASSERT_TRUE(clear_album_source_tags_override_if_matching(db(), {"/m/1.flac"}, {"live", "vinyl-rip"}));
  EXPECT_EQ(text_of("SELECT source_tags FROM track_metadata_overrides"), "[\"vinyl-rip\",\"live\"]");
  ASSERT_TRUE(clear_album_source_tags_override_if_matching(db(), {"/m/1.flac"}, {"vinyl-rip", "live"}));
  EXPECT_EQ(text_of("SELECT source_tags FROM track_metadata_overrides"), std::nullopt);

  ASSERT_TRUE(set_album_genre_override(db(), "Album", std::nullopt, {"/m/1.flac"}, "Rock"));
  // The genre match is case-sensitive but trims its argument, so "rock" clears nothing and " Rock
  // " does.
  ASSERT_TRUE(clear_album_genre_override_if_matching(db(), {"/m/1.flac"}, "rock"));
  EXPECT_EQ(text_of("SELECT genre FROM track_metadata_overrides"), "Rock");
  ASSERT_TRUE(clear_album_genre_override_if_matching(db(), {"/m/1.flac"}, " Rock "));
  EXPECT_EQ(text_of("SELECT genre FROM track_metadata_overrides"), std::nullopt);
  EXPECT_EQ(count_of("SELECT COUNT(*) FROM track_metadata_overrides"), 1) << "the row stays";
}

TEST(TrackText, NormalizeGenreKey) {
  // Case, spacing, hyphens and underscores are levelled, and "&" becomes "and", except that the
  // R&B spellings share the key "r&b". A joining word left at either end is dropped, so "& Jazz"
  // gives "jazz", but a lone "and" stays. U+2014 separates words while U+2012 is kept, and input
  // with nothing left has no key.
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"R&B", "r&b"},
      {"RnB", "r&b"},
      {"r and b", "r&b"},
      {"Drum & Bass", "drum and bass"},
      {"  Drum   &\tBass  ", "drum and bass"},
      {"Drum-n-Bass", "drum and bass"},
      {"drum and base", "drum and bass"},
      {"Hip-Hop", "hip hop"},
      {"Rock_and_Roll", "rock and roll"},
      {"& Jazz", "jazz"},
      {"Jazz &", "jazz"},
      {"and", "and"},
      {"Post\u2014Rock", "post rock"},
      {"Nu\u2012Jazz", "nu\u2012jazz"},
      {"---", std::nullopt},
      {"   ", std::nullopt},
  };
  for (const auto& [genre, key] : cases) EXPECT_EQ(normalize_genre_key(genre), key) << genre;
}

TEST(TrackText, SourceTags) {
  // One matching tag is enough, whatever its case or outer spaces, but the whole tag must match,
  // so "vinyl rips" does not count.
  EXPECT_TRUE(source_tags_mark_vinyl({"live", " Vinyl-Rip "}));
  EXPECT_TRUE(source_tags_mark_vinyl({"NEEDLE DROP"}));
  EXPECT_FALSE(source_tags_mark_vinyl({"vinyl rips"}));
  EXPECT_FALSE(source_tags_mark_vinyl({}));

  EXPECT_EQ(track_source_tags_to_db({}), "[]");
  // Tags are written as given, with their outer spaces kept and quotes escaped as JSON requires.
  EXPECT_EQ(track_source_tags_to_db({" a ", "b\"c"}), R"([" a ","b\"c"])");
  EXPECT_EQ(track_source_tags_from_db(std::nullopt), std::vector<std::string>{});
  EXPECT_EQ(track_source_tags_from_db(" [\"x\", \"y\"] "), (std::vector<std::string>{"x", "y"}));
  // Anything but a complete JSON array of strings reads as no tags instead of an error, the same
  // result as a NULL column.
  for (const char* unreadable : {"[1]", "{}", "nope", "null", "[\"x\""}) {
    EXPECT_EQ(track_source_tags_from_db(std::string(unreadable)), std::vector<std::string>{}) << unreadable;
  }
}

}  // namespace
}  // namespace dusklane::db
