// Artist pictures: the local lookup through MusicBrainz, Wikidata and
// Wikipedia, the address cache, the server pictures' file cache, and
// peek_artist_image.

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "cover_fixtures.hpp"
#include "db/caches.hpp"
#include "info/artist_images.hpp"
#include "info/artist_info_commands.hpp"
#include "info_fixture.hpp"
#include "media/asset_cache.hpp"

namespace dusklane::info {
namespace {

namespace fs = std::filesystem;
using testing::data_url;
using testing::InfoTest;
using testing::solid_image;

class ArtistImages : public InfoTest {
 protected:
  // The outer result carries an error text; an empty optional inside a successful result means
  // that no picture is known.
  TextResult<std::optional<ArtistImage>> get(const std::string& name) {
    return get_artist_image(services(), db_path(), name);
  }
  TextResult<std::optional<ArtistImage>> peek(const std::string& name) {
    return peek_artist_image(services(), db_path(), name);
  }
  std::filesystem::path artists_folder() const { return app_.path() / "asset-cache" / "artists"; }
};

// The lookup tries MusicBrainz's image link, then Wikidata's picture, then the thumbnail of the
// Wikipedia summary, and the source names the one that gave the address. The second pass repeats
// all names to show that hits and misses alike were stored.
TEST_F(ArtistImages, EachSourceInItsTurn) {
  struct Case {
    std::string name;
    std::optional<ArtistImage> expected;
  };
  const std::vector<Case> cases = {
      // An image link that is no Commons page is passed over for the next.
      {"Björk", ArtistImage{"https://commons.test/wiki/Special:FilePath/Bj%C3%B6rk.jpg?width=480", "musicbrainz"}},
      {"Wikidata Only", ArtistImage{"https://commons.test/wiki/Special:FilePath/Foo%20Bar.jpg?width=480", "wikidata"}},
      // Wikidata has no picture, so the summary's thumbnail.
      {"AC/DC", ArtistImage{"https://upload.wikimedia.test/acdc-320.jpg", "wikipedia"}},
      // A picture only reachable without TLS is not handed to the page.
      {"Plain Http", std::nullopt},
      {"Nobody Known", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto image = get(c.name);
    ASSERT_TRUE(image) << c.name << ": " << image.error();
    EXPECT_EQ(*image, c.expected) << c.name;
    const auto row = MUST(db::get_artist_image_record(db_path(), c.name));
    // A miss leaves a row too, one without an address. No row at all would mean that the artist
    // was not looked up.
    ASSERT_TRUE(row) << c.name;
    EXPECT_EQ(row->url, c.expected ? std::optional<std::string>(c.expected->url) : std::nullopt);
  }

  // Every answer, a miss included, now comes from the cache.
  const std::size_t asked = all_requests();
  for (const Case& c : cases) {
    const auto again = get(c.name);
    ASSERT_TRUE(again);
    // Whole values would differ here, since a cached picture names "cache" as its source; presence
    // is compared instead.
    EXPECT_EQ(again->has_value(), c.expected.has_value()) << c.name;
    if (*again) {
      EXPECT_EQ((*again)->source, "cache");
    }
  }
  EXPECT_EQ(all_requests(), asked);
}

TEST_F(ArtistImages, AnArticleMissingOnItsOwnSiteFallsBackToEnglishAsTheInformationDoes) {
  const auto image = get("Lost Link");
  ASSERT_TRUE(image) << image.error();
  EXPECT_EQ(*image, (ArtistImage{"https://upload.wikimedia.test/lost-link-320.jpg", "wikipedia"}));
  const auto info = get_artist_info(services(), db_path(), "Lost Link");
  ASSERT_TRUE(info) << info.error();
  ASSERT_TRUE(*info);
  EXPECT_EQ((*info)->source_url, "https://en.wikipedia.org/wiki/Lost_Link");
  // Two requests, one from each command: both try the German article first, and the information
  // command does not reuse what the picture lookup learned.
  EXPECT_EQ(fakes_.wikipedia.count("/de/api/rest_v1/page/summary/Verlorene_Verbindung"), 2u);
}

// A failing Wikidata is not read as "no picture there". The lookup stops before Wikipedia is asked
// and stores no row, so a later call starts afresh.
TEST_F(ArtistImages, WikidataFailureEndsTheLookupAndCachesNothing) {
  fakes_.wikidata.set_fault("/wiki/Special:EntityData/Q42.json", {.status = 503, .headers = {{"Retry-After", "1"}}});
  const auto image = get("Wikidata Only");
  ASSERT_FALSE(image);
  EXPECT_EQ(image.error(), "wikidata lookup returned non-2xx");
  EXPECT_FALSE(MUST(db::get_artist_image_record(db_path(), "Wikidata Only")));
  EXPECT_EQ(fakes_.wikipedia.requests().size(), 0u);
}

// The refresh meets two bad outcomes, first a lookup that finds nothing and then one that fails.
// Either way the old address is answered as "cache", and the row is not overwritten by a miss.
TEST_F(ArtistImages, RefreshKeepsTheCachedAddressWhenNothingBetterComes) {
  ASSERT_TRUE(db::cache_artist_image(db_path(), "Nobody Known", std::string("https://old.test/a.jpg")));
  const auto found_nothing = refresh_artist_image(services(), db_path(), "Nobody Known");
  ASSERT_TRUE(found_nothing) << found_nothing.error();
  EXPECT_EQ(*found_nothing, (ArtistImage{"https://old.test/a.jpg", "cache"}));

  fakes_.musicbrainz.set_fault("/ws/2/artist/?", {.status = 500});
  const auto failed = refresh_artist_image(services(), db_path(), "Nobody Known");
  ASSERT_TRUE(failed) << failed.error();
  EXPECT_EQ(*failed, (ArtistImage{"https://old.test/a.jpg", "cache"}));
  EXPECT_EQ(MUST(db::get_artist_image_record(db_path(), "Nobody Known"))->url, "https://old.test/a.jpg");
}

TEST_F(ArtistImages, PeekReadsOnlyTheCacheInEitherMode) {
  ASSERT_TRUE(db::cache_artist_image(db_path(), "Remote", std::string("https://img.test/r.jpg")));
  // Written straight into the store, past the lookup, so it is peek itself that has to refuse an
  // address that is not https.
  ASSERT_TRUE(db::cache_artist_image(db_path(), "Insecure", std::string("javascript:alert(1)")));
  EXPECT_EQ(*peek("  Remote "), (ArtistImage{"https://img.test/r.jpg", "cache"}));
  EXPECT_EQ(*peek("Insecure"), std::nullopt);
  // Outer spaces are trimmed from the name, but letter case counts: "remote" does not find
  // "Remote".
  EXPECT_EQ(*peek("remote"), std::nullopt);

  use_server();
  // An address row is nothing a server-mode page is shown.
  EXPECT_EQ(*peek("Remote"), std::nullopt);
  EXPECT_EQ(all_requests(), 0u);
}

TEST_F(ArtistImages, ServerPicturesLiveInTheArtistsFileCache) {
  use_server();
  const std::string png = solid_image("red", "png");
  // The data URL is decoded into a file in the artists folder, and the row keeps the path. Peek
  // reads the file back and builds the same data URL from it.
  ASSERT_TRUE(cache_backend_artist_image(db_path(), "Björk", data_url("image/png", png)));
  const auto row = MUST(db::get_artist_image_record(db_path(), "Björk"));
  ASSERT_TRUE(row && row->file_path);
  EXPECT_EQ(std::filesystem::path(*row->file_path).parent_path(), artists_folder());
  EXPECT_EQ(*peek("Björk"), (ArtistImage{data_url("image/png", png), "cache"}));

  // The file gone and no address left: a remembered absence.
  std::filesystem::remove(*row->file_path);
  EXPECT_EQ(*peek("Björk"), std::nullopt);

  // None replaces the row by a remembered absence.
  ASSERT_TRUE(cache_backend_artist_image(db_path(), "Björk", data_url("image/png", png)));
  ASSERT_TRUE(cache_backend_artist_image(db_path(), "Björk", std::nullopt));
  // The row still exists but equals a default one, with no address and no file.
  EXPECT_EQ(MUST(db::get_artist_image_record(db_path(), "Björk")), (db::CachedArtistImage{}));
}

TEST_F(ArtistImages, ServerRowsNamingOtherFilesOrNonPicturesAreNotShown) {
  use_server();
  // A real PNG, so that its place outside the artists folder is the one reason not to show it. The
  // stream is closed by its own block before peek runs.
  const fs::path outside = app_.path() / "secret.png";
  { std::ofstream(outside) << solid_image("blue", "png"); }
  ASSERT_TRUE(db::cache_artist_image_file(db_path(), "Outside", std::nullopt, outside, std::string("image/png")));
  EXPECT_EQ(*peek("Outside"), std::nullopt);

  // An inline row of a page that calls itself a picture.
  ASSERT_TRUE(db::cache_artist_image_file(db_path(), "Html", data_url("image/png", "<script>x</script>"), std::nullopt,
                                          std::nullopt));
  EXPECT_EQ(*peek("Html"), std::nullopt);

  // An inline picture is shown, typed by its bytes, and moved into a file.
  const std::string gif = solid_image("green", "gif");
  // The address claims image/png while the bytes are a GIF; the expected answer says image/gif.
  ASSERT_TRUE(db::cache_artist_image_file(db_path(), "Inline", data_url("image/png", gif), std::nullopt, std::nullopt));
  EXPECT_EQ(*peek("Inline"), (ArtistImage{data_url("image/gif", gif), "cache"}));
  // Showing the inline picture also rewrites its row: the file path is filled in and the address
  // cleared, so peek can change the store in server mode.
  const auto row = MUST(db::get_artist_image_record(db_path(), "Inline"));
  ASSERT_TRUE(row && row->file_path);
  EXPECT_FALSE(row->url);
}

TEST_F(ArtistImages, ServerModeWithoutAnAddressAfterACacheMiss) {
  use_server(std::nullopt);
  const auto image = get("Björk");
  ASSERT_FALSE(image);
  EXPECT_EQ(image.error(), "Dusklane Audio Library backend URL is not configured");
  // The missing address is reported as an error and leaves no row that would later read as a miss.
  EXPECT_FALSE(MUST(db::get_artist_image_record(db_path(), "Björk")));
}

}  // namespace
}  // namespace dusklane::info
