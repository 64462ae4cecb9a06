/*
 * Checks how the store keeps records of downloaded copies, one set per server and user, and how it
 * reads loudness gains and merges refreshed metadata. Each test starts from a store set up by
 * init(), writes rows through the store's functions or as raw SQL, then reads them back and
 * compares whole entries. The raw SQL is used where a row needs values the tests do not send
 * through the write functions, such as a negative size. Lookups return a result around an
 * optional, so a missing row is a success with an empty value and not an error.
 */
#include "db/offline.hpp"

#include <gtest/gtest.h>

#include "db/track_state.hpp"
#include "store_fixture.hpp"

namespace dusklane::db {
namespace {

using testing::StoreTest;

const BackendAccount kMine{"https://music.example", "me"};

class OfflineTest : public StoreTest {
 protected:
  void SetUp() override { init(); }

  // Fills in the first six fields and leaves title, artist and album unset, which the naming tests
  // rely on. The local path follows from the track: "tessan-track:a" gives
  // "/offline/tessan-track:a".
  static OfflineDownloadEntry entry(std::string track, std::string at) {
    return OfflineDownloadEntry{track, "/offline/" + track, "audio/flac", AudioQuality::streaming, 1234, at};
  }
};

TEST_F(OfflineTest, RowsRoundTripNewestFirst) {
  ASSERT_TRUE(upsert_offline_download(db(), kMine, entry("tessan-track:b", "2024-01-01T00:00:00.000Z")));
  ASSERT_TRUE(upsert_offline_download(db(), kMine, entry("tessan-track:a", "2024-01-01T00:00:00.000Z")));
  ASSERT_TRUE(upsert_offline_download(db(), kMine, entry("tessan-track:c", "2024-02-01T00:00:00.000Z")));

  // The February row leads. Tracks a and b share one timestamp and were written b first, so
  // listing a before b shows that ties do not fall back to insertion order.
  auto listed = list_offline_downloads(db(), kMine);
  ASSERT_TRUE(listed);
  std::vector<std::string> order;
  for (const auto& row : *listed) order.push_back(row.track_path);
  EXPECT_EQ(order, (std::vector<std::string>{"tessan-track:c", "tessan-track:a", "tessan-track:b"}));
  EXPECT_EQ(*get_offline_download(db(), kMine, "tessan-track:a"), entry("tessan-track:a", "2024-01-01T00:00:00.000Z"));

  // Writing the same track again replaces the row. The two fields reset here must come back empty,
  // which would fail if the old type or size were kept for missing values.
  OfflineDownloadEntry replaced = entry("tessan-track:a", "2024-03-01T00:00:00.000Z");
  replaced.content_type.reset();
  replaced.file_size.reset();
  replaced.quality = AudioQuality::original;
  ASSERT_TRUE(upsert_offline_download(db(), kMine, replaced));
  EXPECT_EQ(*get_offline_download(db(), kMine, "tessan-track:a"), replaced);

  ASSERT_TRUE(remove_offline_download(db(), kMine, "tessan-track:a"));
  // Removing a copy that is already gone still counts as success, so callers need not check first.
  ASSERT_TRUE(remove_offline_download(db(), kMine, "tessan-track:a"));
  EXPECT_EQ(*get_offline_download(db(), kMine, "tessan-track:a"), std::nullopt);
}

TEST_F(OfflineTest, EachServerAndUserHasCopiesOfTheirOwn) {
  // The second and third accounts each differ from the first in one part, user or server, so a key
  // that left out either part would mix their rows.
  const BackendAccount accounts[] = {kMine, {"https://music.example", "you"}, {"https://other.example", "me"}};
  for (const BackendAccount& account : accounts) {
    OfflineDownloadEntry copy = entry("tessan-track:1", "2024-01-01T00:00:00.000Z");
    // Puts the account in the path, so a listing shows whose row it returned even though the track
    // is the same for all three.
    copy.local_path = "/offline/" + account.server + "/" + account.user;
    ASSERT_TRUE(upsert_offline_download(db(), account, copy));
  }
  ASSERT_TRUE(upsert_offline_download(db(), kMine, entry("tessan-track:2", "2024-01-01T00:00:00.000Z")));
  // Removes the shared track for one account; the same track under the other two must survive.
  ASSERT_TRUE(remove_offline_download(db(), accounts[1], "tessan-track:1"));

  // The first account holds two copies with equal times, listed by track: 1, then 2. The account
  // that never stored anything gets an empty list and not an error.
  const std::pair<BackendAccount, std::vector<std::string>> expected[] = {
      {accounts[0], {"/offline/https://music.example/me", "/offline/tessan-track:2"}},
      {accounts[1], {}},
      {accounts[2], {"/offline/https://other.example/me"}},
      {{"https://nowhere.example", ""}, {}},
  };
  for (const auto& [account, files] : expected) {
    SCOPED_TRACE(account.server + " " + account.user);
    std::vector<std::string> listed;
    const auto rows = list_offline_downloads(db(), account);
    for (const auto& row : rows.value()) listed.push_back(row.local_path);
    EXPECT_EQ(listed, files);
    const auto one = get_offline_download(db(), account, "tessan-track:1");
    // The arrow goes through the result, so has_value() asks the optional inside whether a row
    // exists.
    EXPECT_EQ(one->has_value(), !files.empty());
  }
}

// A copy keeps the names of its track; a copy made again without them keeps
// the ones it had, and naming touches only copies that have no title yet.
TEST_F(OfflineTest, CopiesKeepTheNamesOfTheirTracks) {
  OfflineDownloadEntry named = entry("tessan-track:1", "2024-01-01T00:00:00.000Z");
  named.title = "Night Drive";
  named.artist = "The Band";
  ASSERT_TRUE(upsert_offline_download(db(), kMine, named));
  EXPECT_EQ(*get_offline_download(db(), kMine, "tessan-track:1"), named);

  // Carries a newer time but no names. The stored row should take the new time and keep the old
  // title and artist, so the expected entry is built by copying those two into it afterwards.
  OfflineDownloadEntry again = entry("tessan-track:1", "2024-02-01T00:00:00.000Z");
  ASSERT_TRUE(upsert_offline_download(db(), kMine, again));
  again.title = named.title;
  again.artist = named.artist;
  EXPECT_EQ(*get_offline_download(db(), kMine, "tessan-track:1"), again);

  ASSERT_TRUE(upsert_offline_download(db(), kMine, entry("tessan-track:2", "2024-01-01T00:00:00.000Z")));
  // Holds the same untitled track under another server, to show that naming is limited to the
  // account passed in.
  const BackendAccount other{"https://other.example", "me"};
  ASSERT_TRUE(upsert_offline_download(db(), other, entry("tessan-track:2", "2024-01-01T00:00:00.000Z")));
  std::vector<OfflineDownloadEntry> names;
  // Covers three cases: track 1 already has a title, track 2 has none, and track 3 has no row at
  // all. Only track 2 should change, and naming must not create a row for track 3.
  for (const char* track : {"tessan-track:1", "tessan-track:2", "tessan-track:3"}) {
    OfflineDownloadEntry copy = entry(track, "");
    copy.title = std::string("Renamed ") + track;
    copy.album = "Album";
    names.push_back(copy);
  }
  ASSERT_TRUE(name_offline_downloads(db(), kMine, names));
  EXPECT_EQ((*get_offline_download(db(), kMine, "tessan-track:1"))->title, "Night Drive");
  const auto second = *get_offline_download(db(), kMine, "tessan-track:2");
  EXPECT_EQ(second->title, "Renamed tessan-track:2");
  // The rename gave no artist, so the field stays empty while title and album are filled.
  EXPECT_EQ(second->artist, std::nullopt);
  EXPECT_EQ(second->album, "Album");
  EXPECT_EQ((*get_offline_download(db(), other, "tessan-track:2"))->title, std::nullopt);
  EXPECT_EQ(*get_offline_download(db(), kMine, "tessan-track:3"), std::nullopt);
}

TEST_F(OfflineTest, StoredValuesAreReadLeniently) {
  // The insert names no columns, so its values must follow the table's column order. "Streaming"
  // with a capital is not recognised and reads as original, and a size of -5 reads as 0, while a
  // NULL size stays empty.
  sql("INSERT INTO offline_downloads VALUES "
      "('tessan-track:1', '/o/1', NULL, 'Streaming', -5, 't', 'https://music.example', 'me', NULL, NULL, NULL),"
      "('tessan-track:2', '/o/2', NULL, '', NULL, 't', 'https://music.example', 'me', NULL, NULL, NULL)");
  auto first = get_offline_download(db(), kMine, "tessan-track:1");
  ASSERT_TRUE(first);
  EXPECT_EQ((*first)->quality, AudioQuality::original);
  EXPECT_EQ((*first)->file_size, 0u);
  EXPECT_EQ((*get_offline_download(db(), kMine, "tessan-track:2"))->file_size, std::nullopt);
}

TEST_F(OfflineTest, LoudnessGains) {
  EXPECT_EQ(*get_track_loudness_gain(db(), "/m/a.flac"), std::nullopt);
  EXPECT_EQ(*get_backend_track_loudness_gain(db(), "tessan-track:1"), std::nullopt);
  // The two rows differ in analysis_version, and the gain is returned for both. The value is
  // compared as a float, so the stored -6.3 has to narrow to -6.3f.
  sql("INSERT INTO track_loudness (track_path, integrated_lufs, true_peak_db, target_gain_db, "
      "file_size, file_modified_at, analysis_version) VALUES ('/m/a.flac', -20, -1, -6.3, 1, 1, 1),"
      "('/m/b.flac', -20, -1, -4, 1, 1, 2)");
  EXPECT_EQ(*get_track_loudness_gain(db(), "/m/a.flac"), -6.3f);
  EXPECT_EQ(*get_track_loudness_gain(db(), "/m/b.flac"), -4.0f) << "an integer is accepted";
}

TEST_F(OfflineTest, RefreshOverridesKeepTheUsersTempoGenreAndTags) {
  // A row the user has edited. The refresh below sets no title, tempo, genre or tags: the title is
  // cleared to NULL, while 90, Jazz, the tags and the "user" source stay.
  sql("INSERT INTO track_metadata_overrides (track_path, title, bpm, genre, source_tags, source) "
      "VALUES ('/m/a.flac', 'User title', 90, 'Jazz', '[\"live\"]', 'user')");
  TrackMetadataOverride refreshed;
  refreshed.track_path = "/m/a.flac";
  refreshed.album = "Album";
  refreshed.recording_mbid = "rec";
  refreshed.confidence = 0.75;
  TrackMetadataOverride fresh = refreshed;
  fresh.track_path = "/m/b.flac";
  // A path with no earlier row takes the tempo from the refresh itself and ends with the source
  // "musicbrainz".
  fresh.bpm = 100;
  ASSERT_TRUE(replace_track_metadata_overrides(db(), {refreshed, fresh}));
  // Joining NULL with || would turn the whole line into NULL, so columns that may be empty go
  // through quote(), which prints the word NULL and puts text in quotes.
  EXPECT_EQ(rows_of("SELECT track_path || '|' || quote(title) || '|' || album || '|' || "
                    "quote(bpm) || '|' || quote(genre) || '|' || quote(source_tags) || '|' || "
                    "source || '|' || confidence FROM track_metadata_overrides ORDER BY track_path"),
            (std::vector<std::string>{"/m/a.flac|NULL|Album|90|'Jazz'|'[\"live\"]'|user|0.75",
                                      "/m/b.flac|NULL|Album|100|NULL|NULL|musicbrainz|0.75"}));
}

}  // namespace
}  // namespace dusklane::db
