// Album and artist information in the test build of the program, whose
// metadata services are the fake MusicBrainz, Wikipedia and Wikidata: an
// album screen shows the album's Wikipedia summary, its artist's screen the
// artist's profile and picture address, and an album nobody knows its
// fallback. Each is photographed in the light and the dark theme
// (info-album-*.png, info-artist-*.png, info-album-unknown-*.png next to the
// test binary); the second theme's visit must be answered from the caches.

#include <gtest/gtest.h>
#include <taglib/fileref.h>
#include <taglib/tag.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <utility>

#include "audio_fixtures.hpp"
#include "e2e/screens_under_webdriver.hpp"
#include "e2e/test_build/service_file.hpp"
#include "fakes/services/fake_metadata_services.hpp"

namespace dusklane::e2e {
namespace {
namespace fs = std::filesystem;
using library::testing::Format;
using nlohmann::json;

constexpr const char* kAlbumSummary = "Back in Black is the seventh studio album by AC/DC.";
constexpr const char* kArtistSummary = "AC/DC are an Australian rock band formed in Sydney in 1973.";
constexpr const char* kArtistPicture = "https://upload.wikimedia.test/acdc";
constexpr const char* kNoAlbumInfo = "No background info found for this album.";

// The background picture of the detail screen once it names `address`;
// what it names otherwise.
constexpr const char* kBackdropNaming = R"JS(
  const [address, done] = arguments;
  const picture = () => document.querySelector('.detail-backdrop-image')?.style.backgroundImage ?? '';
  (async () => {
    for (let i = 0; i < 200; ++i) {
      if (picture().includes(address)) return done({ found: picture() });
      await new Promise((r) => setTimeout(r, 100));
    }
    done({ missing: picture() });
  })();
)JS";

class InfoUnderWebDriver : public ScreensUnderWebDriver {
 protected:
  void prepare() override {
    ASSERT_TRUE(write_service_file(root_ / "home", services_.endpoints(std::chrono::seconds(5))));
    write_album("AC/DC", "Back in Black", 2);
    // No artist: only the title is asked, and nobody knows it.
    write_album("", "Unknown Album", 1);
  }

  void write_album(const std::string& artist, const std::string& album, unsigned tracks) {
    // "AC/DC" cannot be a folder name.
    const fs::path folder = music_.path() / ("artist-" + std::to_string(++albums_)) / album;
    for (unsigned number = 1; number <= tracks; ++number) {
      const fs::path file = library::testing::make_audio(
          Format::mp3, folder / ("0" + std::to_string(number) + " Track " + std::to_string(number) + ".mp3"));
      TagLib::FileRef ref(file.c_str());
      ASSERT_FALSE(ref.isNull()) << file;
      ref.tag()->setTitle(album + " " + std::to_string(number));
      if (!artist.empty()) ref.tag()->setArtist(TagLib::String(artist, TagLib::String::UTF8));
      ref.tag()->setAlbum(TagLib::String(album, TagLib::String::UTF8));
      ref.tag()->setTrack(number);
      ASSERT_TRUE(ref.save()) << file;
    }
  }

  void add_the_music_folder() {
    const json scanned = invoke("scan_library", {{"folder", music_.path().string()}});
    ASSERT_TRUE(scanned.contains("ok")) << scanned.dump().substr(0, 2000);
    ASSERT_EQ(scanned["ok"]["library"]["track_count"], 3);
    ASSERT_TRUE(reload_page());
  }

  void open_album(const std::string& album) {
    open("Albums");
    ASSERT_TRUE(click(".card", album)) << album;
    wait_for_text(".album-hero-title", album);
  }

  void check_the_album_and_its_artist(const std::string& theme) {
    ASSERT_NO_FATAL_FAILURE(open_album("Back in Black"));
    wait_for_text(".album-about-text", kAlbumSummary);
    save_screenshot("info-album-" + theme + ".png");

    ASSERT_TRUE(click(".album-hero-artist", "AC/DC"));
    wait_for_text(".artist-detail .album-hero-title", "AC/DC");
    wait_for_text(".artist-about-text", kArtistSummary);
    const json backdrop = run_async(kBackdropNaming, {kArtistPicture});
    EXPECT_TRUE(backdrop.contains("found")) << backdrop.dump();
    save_screenshot("info-artist-" + theme + ".png");

    ASSERT_NO_FATAL_FAILURE(open_album("Unknown Album"));
    wait_for_text(".album-about-empty", kNoAlbumInfo);
    wait_for_text(".album-about-retry", "Retry lookup");  // the page's own refresh of the miss is over
    save_screenshot("info-album-unknown-" + theme + ".png");
  }

  fakes::FakeMetadataServices services_;
  library::testing::TempDir music_;
  int albums_ = 0;
};

TEST_F(InfoUnderWebDriver, AlbumAndArtistScreensShowWhatTheServicesKnowInBothThemes) {
  ASSERT_NO_FATAL_FAILURE(add_the_music_folder());

  ASSERT_NO_FATAL_FAILURE(use_theme("Light", "light"));
  ASSERT_NO_FATAL_FAILURE(check_the_album_and_its_artist("light"));
  const std::size_t asked = services_.musicbrainz.requests().size();
  EXPECT_GT(services_.musicbrainz.count("/ws/2/release-group/"), 0u);
  EXPECT_GT(services_.musicbrainz.count("/ws/2/artist/"), 0u);
  for (const fakes::ServiceRequest& request : services_.musicbrainz.requests()) {
    EXPECT_EQ(request.user_agent, info::kServiceUserAgent) << request.target;
  }

  // A reload forgets the page's own memory, so what is found comes from the
  // program's caches. The page refreshes a miss once per page life, so only
  // the unknown album may be asked again.
  ASSERT_TRUE(reload_page());
  ASSERT_NO_FATAL_FAILURE(use_theme("Dark", "dark"));
  ASSERT_NO_FATAL_FAILURE(check_the_album_and_its_artist("dark"));
  const auto requests = services_.musicbrainz.requests();
  for (std::size_t i = asked; i < requests.size(); ++i) {
    EXPECT_NE(requests[i].target.find("Unknown%20Album"), std::string::npos) << "asked again: " << requests[i].target;
  }

  ASSERT_TRUE(session_->close_window());
  EXPECT_EQ(wait_for_exit_status(), 0);
}

}  // namespace
}  // namespace dusklane::e2e
