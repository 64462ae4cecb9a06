/*
 * Checks the album info, artist info, artist image and cover art caches against a real SQLite
 * store. Each test writes through a cache function or plain SQL, shifts the stored fetch times
 * with age_rows and reads back, so expiry is tested without waiting. The two info caches answer
 * with a CacheState that tells a recorded miss from no entry, while the image and cover readers
 * answer with an optional that is empty once the row has expired. SetUp creates the tables first,
 * since age_rows updates all four of them whatever the test has filled.
 */
#include "db/caches.hpp"

#include <gtest/gtest.h>

#include "store_fixture.hpp"

namespace dusklane::db {
namespace {

using testing::StoreTest;

class CachesTest : public StoreTest {
 protected:
  void SetUp() override { init(); }

  // Moves the fetch time of every row of every cache to `moment` (an SQLite
  // datetime modifier relative to now).
  void age_rows(std::string_view modifier) {
    auto connection = Connection::open(db());
    for (Sql update : {Sql("UPDATE album_info SET fetched_at = datetime('now', ?1)"),
                       Sql("UPDATE artist_info SET fetched_at = datetime('now', ?1)"),
                       Sql("UPDATE artist_images SET fetched_at = datetime('now', ?1)"),
                       Sql("UPDATE cover_art_cache SET fetched_at = datetime('now', ?1)")}) {
      // A fatal failure here leaves only this helper, and the test that called it goes on.
      ASSERT_TRUE(connection->execute(update, modifier));
    }
  }
};

TEST_F(CachesTest, AlbumInfoHitsMissesAndItsNinetyDayWindow) {
  // A key without a row is a successful lookup in state not_cached, not an error.
  EXPECT_EQ(get_album_info(db(), "v2|album|artist")->state, CacheState::not_cached);

  ASSERT_TRUE(cache_album_info(db(), "v2|album|artist", CachedAlbumInfo{"About", std::nullopt}));
  auto hit = get_album_info(db(), "v2|album|artist");
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->state, CacheState::cached);
  EXPECT_EQ(hit->info, (CachedAlbumInfo{"About", std::nullopt}));
  // Keys are compared with their case, so V2 does not find the row of v2.
  EXPECT_EQ(get_album_info(db(), "V2|album|artist")->state, CacheState::not_cached);

  // A miss written over information erases it.
  ASSERT_TRUE(cache_album_info(db(), "v2|album|artist", std::nullopt));
  EXPECT_EQ(get_album_info(db(), "v2|album|artist")->state, CacheState::recorded_miss);

  // The window is open at its end: at exactly 90 days the row is already too old. The modifier
  // counts from now, not from the old time, so the next call makes the row younger again and shows
  // that expiry hid it without deleting it.
  age_rows("-90 days");
  EXPECT_EQ(get_album_info(db(), "v2|album|artist")->state, CacheState::not_cached);
  age_rows("-89 days");
  EXPECT_EQ(get_album_info(db(), "v2|album|artist")->state, CacheState::recorded_miss);

  ASSERT_TRUE(delete_album_info(db(), "v2|album|artist"));
  // The second call finds no row and still succeeds.
  ASSERT_TRUE(delete_album_info(db(), "v2|album|artist"));
  EXPECT_EQ(count_of("SELECT COUNT(*) FROM album_info"), 0);
}

TEST_F(CachesTest, ArtistInfoWindowsDependOnWhatTheRowHolds) {
  struct Case {
    const char* name;
    std::optional<CachedArtistInfo> info;
    const char* age;
    CacheState state;
  };
  // A miss is kept for hours and information for days: the miss has gone at 7 hours, while a
  // gender alone is enough to keep the row readable at 89 days.
  const Case cases[] = {
      {"miss, fresh", std::nullopt, "-5 hours", CacheState::recorded_miss},
      {"miss, stale", std::nullopt, "-7 hours", CacheState::not_cached},
      {"gender only", CachedArtistInfo{std::nullopt, std::nullopt, ArtistGender::female}, "-89 days",
       CacheState::cached},
      {"description, stale", CachedArtistInfo{"About", std::nullopt, std::nullopt}, "-91 days", CacheState::not_cached},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case writes the same name, so each one replaces the row of the case before.
    ASSERT_TRUE(cache_artist_info(db(), "Artist", c.info));
    age_rows(c.age);
    auto lookup = get_artist_info(db(), "Artist");
    ASSERT_TRUE(lookup);
    EXPECT_EQ(lookup->state, c.state);
    if (c.state == CacheState::cached) {
      EXPECT_EQ(lookup->info, *c.info);
    }
  }
  // The last case held only a description, so the gender stored by the case before it must be
  // gone.
  EXPECT_EQ(text_of("SELECT gender FROM artist_info"), std::nullopt);

  // A gender text nobody recognises keeps the row fresh for 90 days, but
  // reads as a miss.
  sql("UPDATE artist_info SET description = NULL, gender = 'unknown', fetched_at = datetime('now', '-1 day')");
  EXPECT_EQ(get_artist_info(db(), "Artist")->state, CacheState::recorded_miss);
  // The gender text is matched without regard to case or surrounding spaces.
  sql("UPDATE artist_info SET gender = ' Non-Binary '");
  EXPECT_EQ(get_artist_info(db(), "Artist")->info.gender, ArtistGender::non_binary);
}

TEST_F(CachesTest, ArtistImagesAndTheirFiles) {
  // The byte ff is not valid UTF-8, so the path is stored as text with U+FFFD in its place.
  ASSERT_TRUE(cache_artist_image_file(db(), "Artist", std::nullopt, std::filesystem::path("/cache/artists/\xff.jpg"),
                                      "image/jpeg"));
  EXPECT_EQ(*get_artist_image_record(db(), "Artist"),
            (CachedArtistImage{std::nullopt, "/cache/artists/\uFFFD.jpg", "image/jpeg"}));

  // Caching a URL replaces the whole record: the file path and content type written above are
  // cleared.
  ASSERT_TRUE(cache_artist_image(db(), "Artist", "https://img.example/a.jpg"));
  EXPECT_EQ(*get_artist_image_record(db(), "Artist"),
            (CachedArtistImage{"https://img.example/a.jpg", std::nullopt, std::nullopt}));
  EXPECT_EQ(*get_artist_image_record(db(), "artist"), std::nullopt);

  age_rows("-30 days");
  EXPECT_EQ(*get_artist_image_record(db(), "Artist"), std::nullopt);
}

TEST_F(CachesTest, CoverArtRowForms) {
  const CoverArt cover{"data:image/png;base64,AAAA", "backend"};
  struct Case {
    std::optional<CoverArt> cover;
    std::optional<std::filesystem::path> file;
    std::optional<std::string> content_type;
    CachedCoverArt stored;
  };
  // A cover saved to a file keeps the path and drops the data URL; without a file the data URL
  // itself is kept. No cover at all is stored as a record with the source "missing", which differs
  // from the empty optional of an expired row.
  const Case cases[] = {
      {cover, "/cache/covers/1.png", "image/png", {std::nullopt, "/cache/covers/1.png", "image/png", "backend"}},
      {cover, std::nullopt, std::nullopt, {cover.data_url, std::nullopt, std::nullopt, "backend"}},
      {std::nullopt, std::nullopt, std::nullopt, {std::nullopt, std::nullopt, std::nullopt, "missing"}},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(cache_cover_art(db(), "tessan-track:1", c.cover, c.file, c.content_type));
    auto stored = get_cover_art_cache(db(), "tessan-track:1");
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, c.stored);
  }
  age_rows("-30 days");
  EXPECT_EQ(*get_cover_art_cache(db(), "tessan-track:1"), std::nullopt);
}

TEST_F(CachesTest, UnreadableRowsAreTheDatabaseError) {
  // x'34' is a blob literal, and a blob in a text column is reported as an error, not taken for a
  // miss.
  sql("INSERT INTO album_info (key, description) VALUES ('k', x'34')");
  auto lookup = get_album_info(db(), "k");
  ASSERT_FALSE(lookup);
  EXPECT_EQ(error_text(lookup.error()), "Invalid column type Blob at index: 0, name: description");

  // A fetch time SQLite cannot read as a date makes the row count as expired and raises no error.
  sql("INSERT INTO artist_images (name, fetched_at) VALUES ('Bad time', 'yesterday')");
  EXPECT_EQ(*get_artist_image_record(db(), "Bad time"), std::nullopt);
}

}  // namespace
}  // namespace dusklane::db
