/*
 * Checks how analysis results are saved and listed, and how the stored rows are read out for the
 * server. The analysis tests save batches through the database functions and compare the lists
 * that come back. The export tests mostly plant rows with plain SQL, which allows values such as a
 * favourite flag of 2 or a blob in a text column. Together they show which odd values are passed
 * on, which are interpreted, and which make a whole list fail.
 */
#include <gtest/gtest.h>

#include "db/analysis.hpp"
#include "db/exports.hpp"
#include "db/playlists.hpp"
#include "json/json.hpp"
#include "store_fixture.hpp"

namespace dusklane::db {
namespace {

using testing::StoreTest;

// Scans two files first, so the tests have tracks to which results can belong.
class AnalysisTest : public StoreTest {
 protected:
  void SetUp() override {
    init();
    scan("/m", {file("/m/a.flac"), file("/m/b.flac")});
  }
};

TEST_F(AnalysisTest, CandidatesCarryTheStoredFileFacts) {
  // Both records are for the same track, so the second must replace the first: the candidate
  // carries 11, 21 and 2, not 10, 20 and 1. The other track has no record and is still listed,
  // with empty facts.
  ASSERT_TRUE(save_track_bpm_analysis_records(
      db(), {{"/m/b.flac", 100, 0.5f, 10, 20, 1}, {"/m/b.flac", 128, 0.9f, 11, 21, 2}}));
  auto candidates = list_tracks_for_bpm_analysis(db());
  ASSERT_TRUE(candidates);
  EXPECT_EQ(*candidates, (std::vector<TrackAnalysisCandidate>{{"/m/a.flac", std::nullopt, std::nullopt, std::nullopt},
                                                              {"/m/b.flac", 11, 21, 2}}));
  EXPECT_EQ(text_of("SELECT CAST(bpm AS TEXT) FROM track_bpm_analysis"), "128") << "the later record of a batch wins";

  // Only tempo results were saved, so the first loudness candidate has no stored size.
  auto loudness = list_tracks_for_loudness_analysis(db());
  ASSERT_TRUE(loudness);
  EXPECT_FALSE((*loudness)[0].file_size);
}

TEST_F(AnalysisTest, EmptyBatchOpensNothingAndBadValuesStoreNothing) {
  // The parent folder does not exist either, so a database could not be opened here. Success with
  // an empty batch shows that the function returns before it tries.
  const auto missing = folder_.path() / "missing" / "library.sqlite";
  EXPECT_TRUE(save_track_loudness_records(missing, {}));
  EXPECT_FALSE(std::filesystem::exists(missing));

  // The first record is valid and the second has an infinite gain. The batch is stored whole or
  // not at all, so the valid one must not remain either.
  auto refused = save_track_loudness_records(
      db(), {{"/m/a.flac", -14.0f, -1.0f, -4.0f, 1, 1, 2},
             {"/m/b.flac", -14.0f, -1.0f, std::numeric_limits<float>::infinity(), 1, 1, 2}});
  ASSERT_FALSE(refused);
  EXPECT_EQ(error_text(refused.error()), "Analysis result for /m/b.flac is not a finite number");
  EXPECT_EQ(count_of("SELECT COUNT(*) FROM track_loudness"), 0);
}

TEST_F(AnalysisTest, BpmResultsNewestFirstAndStrictlyTyped) {
  // The rows are inserted out of order. The latest date comes first, and the two with equal dates
  // follow by path, a before b. The server track belongs to no scanned file and is listed all the
  // same.
  sql("INSERT INTO track_bpm_analysis VALUES ('/m/a.flac', 120, 0.5, 1, 1, 1, '2024-01-01 00:00:00'),"
      "('tessan-track:7', 90, 0.25, 0, 0, 1, '2024-01-02 00:00:00'),"
      "('/m/b.flac', 100, 1, 1, 1, 1, '2024-01-01 00:00:00')");
  auto results = list_track_bpm_analysis_results(db());
  ASSERT_TRUE(results);
  std::vector<std::string> order;
  for (const auto& result : *results) order.push_back(result.track_path);
  EXPECT_EQ(order, (std::vector<std::string>{"tessan-track:7", "/m/a.flac", "/m/b.flac"}));
  EXPECT_EQ((*results)[2].confidence, 1.0f);

  // SQLite cannot turn 120.5 into an integer without loss and keeps it as a real number. The
  // reader does not round it: one such row makes the whole list an error.
  sql("UPDATE track_bpm_analysis SET bpm = 120.5 WHERE track_path = '/m/a.flac'");
  EXPECT_FALSE(list_track_bpm_analysis_results(db()));
}

class ExportsTest : public StoreTest {
 protected:
  void SetUp() override { init(); }
};

TEST_F(ExportsTest, EmptyStoreGivesEmptyLists) {
  EXPECT_TRUE(list_album_info_for_backend(db())->empty());
  EXPECT_TRUE(list_artist_info_for_backend(db())->empty());
  EXPECT_TRUE(list_artist_images_for_backend(db())->empty());
  EXPECT_TRUE(list_album_primary_genres_for_backend(db())->empty());
  EXPECT_TRUE(list_track_loudness_for_backend(db())->empty());
  EXPECT_TRUE(list_track_app_state_for_backend(db())->empty());
  EXPECT_TRUE(list_track_metadata_overrides_for_backend(db())->empty());
  EXPECT_TRUE(export_playlists_for_backend(db())->empty());
}

TEST_F(ExportsTest, RowsAreExportedAsStored) {
  scan("/m", {file("/m/a.flac"), file("/m/b.flac")});
  // The favourite flag of 2 must export as true and the rating of 9 unchanged. The source tags are
  // text that is not JSON for one track and NULL for the other, to tell the two cases apart.
  sql("UPDATE tracks SET is_favorite = 2, rating = 9, play_count = 3 WHERE path = '/m/a.flac';"
      "INSERT INTO artist_info (name, gender, fetched_at) VALUES ('beta', 'Female ', 't1'), "
      "('Alpha', NULL, 't2'), ('alpha', NULL, 't3');"
      "INSERT INTO album_info (key, fetched_at) VALUES ('k', 't');"
      "INSERT INTO track_loudness VALUES ('/m/a.flac', -14.2, -1.0, -6.3, 10, 20, 2, 't');"
      "INSERT INTO track_metadata_overrides (track_path, source_tags, confidence) VALUES "
      "('/m/a.flac', 'not json', 1), ('/m/b.flac', NULL, 0.5)");

  auto artists = list_artist_info_for_backend(db());
  ASSERT_TRUE(artists);
  std::vector<std::string> names;
  for (const auto& info : *artists) names.push_back(info.name);
  // The names come back sorted and not in the order of insertion. Two names that differ only in
  // case remain two entries.
  EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "alpha", "beta"}));
  EXPECT_EQ(artists->back().gender, "Female ") << "exported as stored, not interpreted";

  EXPECT_EQ(*list_album_info_for_backend(db()),
            (std::vector<ImportedAlbumInfo>{{"k", std::nullopt, std::nullopt, "t"}}));

  auto state = list_track_app_state_for_backend(db());
  ASSERT_TRUE(state);
  EXPECT_TRUE((*state)[0].favorite);
  EXPECT_EQ((*state)[0].rating, 9);
  EXPECT_FALSE((*state)[1].favorite);
  EXPECT_EQ((*state)[1].rating, std::nullopt);

  auto loudness = list_track_loudness_for_backend(db());
  ASSERT_TRUE(loudness);
  // The stored value is a double, and it must equal -6.3 once narrowed to a float.
  EXPECT_EQ((*loudness)[0].target_gain_db, -6.3f);

  auto overrides = list_track_metadata_overrides_for_backend(db());
  ASSERT_TRUE(overrides);
  // Unreadable tags become an empty list and do not fail the export, while NULL stays absent, as
  // the other track shows below.
  EXPECT_EQ((*overrides)[0].source_tags, std::vector<std::string>{});
  EXPECT_EQ((*overrides)[0].confidence, 1.0);
  // The insert above names no source, yet the exported row has one.
  EXPECT_EQ((*overrides)[0].source, "musicbrainz");
  EXPECT_EQ((*overrides)[1].source_tags, std::nullopt);

  // A blob stays a blob even in a text column, and the export refuses it instead of converting it.
  sql("UPDATE album_info SET fetched_at = x'00'");
  EXPECT_FALSE(list_album_info_for_backend(db()));
}

TEST_F(ExportsTest, PlaylistExportIsReadOnly) {
  scan("/m", {file("/m/a.flac")});
  SavedPlaylistRule rule;
  rule.search = "title";
  // Created without any tracks, so the path exported for this playlist below must come from
  // applying its rule.
  ASSERT_TRUE(create_playlist(db(), "Rule", {}, rule));
  ASSERT_TRUE(create_playlist(db(), "Manual", {"/m/a.flac"}, std::nullopt));
  // Adds an entry for a path that has no track to playlist 2, the manual one.
  sql("INSERT INTO playlist_tracks VALUES (2, '/gone.flac', 5)");

  auto exported = export_playlists_for_backend(db());
  ASSERT_TRUE(exported);
  ASSERT_EQ(exported->size(), 2u);
  // The manual playlist comes first although it was created second.
  EXPECT_EQ((*exported)[0].id, "desktop-playlist-2");
  EXPECT_EQ((*exported)[0].track_paths, std::vector<std::string>{"/m/a.flac"});
  EXPECT_EQ((*exported)[0].rule_json, std::nullopt);
  EXPECT_EQ((*exported)[1].rule_json, json::to_json(rule));
  EXPECT_EQ((*exported)[1].track_paths, std::vector<std::string>{"/m/a.flac"});
  // The export leaves the entry without a track out of its list, but the row must still be there:
  // reading does not tidy the table.
  EXPECT_EQ(count_of("SELECT COUNT(*) FROM playlist_tracks WHERE track_path = '/gone.flac'"), 1);
}

}  // namespace
}  // namespace dusklane::db
