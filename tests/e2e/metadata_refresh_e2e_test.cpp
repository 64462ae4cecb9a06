// The album-metadata refresh and custom artist pictures in the test build of
// the program (its MusicBrainz is a fake release service):
// - a generated album whose files carry wrong titles is refreshed from its
//   album screen with edits going to the files; the files' tags are then read
//   with the tag library and the album screen shows the release's titles;
// - in server mode an artist's picture is replaced by an uploaded one, which
//   the artist screen shows, and the automatic one is restored from the
//   screen's picture menu.
// Screenshots metadata-refresh-*.png and artist-picture-*.png go next to the
// test binary.

#include <gtest/gtest.h>
#include <taglib/fileref.h>
#include <taglib/tag.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "audio_fixtures.hpp"
#include "cover_fixtures.hpp"
#include "e2e/program_under_webdriver.hpp"
#include "e2e/test_build/service_file.hpp"
#include "fakes/server/fake_artist_images.hpp"
#include "fakes/server/fake_library_server.hpp"
#include "fakes/server/fake_server_library.hpp"
#include "fakes/services/fake_release_service.hpp"

namespace dusklane::e2e {
namespace {
namespace fs = std::filesystem;
using library::testing::Format;
using nlohmann::json;

// Opens the picture menu of the hero picture on the current screen.
constexpr const char* kOpenPictureMenu = R"JS(
  const media = document.querySelector('.artist-hero-media');
  if (!media) return false;
  media.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true }));
  return true;
)JS";

// The hero picture's address once it is `address`; what it is otherwise.
constexpr const char* kHeroPictureIs = R"JS(
  const [address, done] = arguments;
  const picture = () => document.querySelector('.artist-hero-media img.avatar-img')?.getAttribute('src') ?? '';
  (async () => {
    for (let i = 0; i < 200; ++i) {
      if (picture() === address) return done({ found: true });
      await new Promise((r) => setTimeout(r, 100));
    }
    done({ missing: picture().slice(0, 80) });
  })();
)JS";

fakes::FakeRelease blue_train() {
  return fakes::FakeRelease{"b1d2c3e4-0000-4000-8000-000000000001",
                            "Blue Train",
                            "Nina Vale",
                            "1957-09-15",
                            "b1d2c3e4-0000-4000-8000-0000000000aa",
                            {{{"Moment's Notice", 1000, std::nullopt},
                              {"Locomotion", 1000, "Nina Vale & Joe Hart"},
                              {"Lazy Bird", 1000, std::nullopt}}}};
}

bool open_picture_menu(WebDriverSession& session) {
  const auto opened = session.execute(kOpenPictureMenu);
  return opened && *opened == true;
}

class MetadataRefresh : public ProgramUnderWebDriver {
 protected:
  bool open_picture_menu() { return e2e::open_picture_menu(*session_); }

  void prepare() override {
    ASSERT_TRUE(write_service_file(root_ / "home", release_service_.endpoints(std::chrono::seconds(5))));
    release_service_.add_search(R"(release:"Blue Train" AND artist:"Nina Vale")", {{blue_train().id, 100}});
    release_service_.add_release(blue_train());
    // Wrong titles and no year, as a careless rip leaves them.
    const char* wrong[] = {"Track 1", "Track 2", "Track 3"};
    for (int number = 1; number <= 3; ++number) {
      const fs::path file = library::testing::make_audio(
          Format::mp3, music_.path() / "Blue Train" / ("0" + std::to_string(number) + ".mp3"));
      TagLib::FileRef ref(file.c_str());
      ASSERT_FALSE(ref.isNull()) << file;
      ref.tag()->setTitle(wrong[number - 1]);
      ref.tag()->setArtist("Nina Vale");
      ref.tag()->setAlbum("Blue Train");
      ref.tag()->setTrack(static_cast<unsigned>(number));
      ASSERT_TRUE(ref.save()) << file;
      files_.push_back(file);
    }
  }

  fakes::FakeReleaseService release_service_;
  library::testing::TempDir music_;
  std::vector<fs::path> files_;
};

TEST_F(MetadataRefresh, AnAlbumWithWrongTagsIsRetaggedFromItsScreen) {
  const json scanned = invoke("scan_library", {{"folder", music_.path().string()}});
  ASSERT_TRUE(scanned.contains("ok")) << scanned.dump().substr(0, 2000);
  // Edits go to the files.
  json settings = scanned["ok"]["settings"];
  settings["metadata_edit_mode"] = "write_to_files";
  const json saved = invoke("save_settings", {{"settings", settings}});
  ASSERT_TRUE(saved.contains("ok")) << saved.dump();
  ASSERT_TRUE(reload_page());

  ASSERT_TRUE(click(".nav-item", "Albums"));
  ASSERT_TRUE(click(".card", "Blue Train"));
  wait_for_text(".album-hero-title", "Blue Train");
  wait_for_text(".album-track-title", "Track 2");
  save_screenshot("metadata-refresh-before.png");

  ASSERT_TRUE(open_picture_menu());
  ASSERT_TRUE(click(".artist-image-menu-option", "Refresh metadata from MusicBrainz"));
  wait_for_text(".app-toast-message", "Metadata updated from MusicBrainz · 3 tracks refined");
  const json titles = wait_for_text(".album-track-title", "Locomotion");
  EXPECT_EQ(titles, json({"Moment's Notice", "Locomotion", "Lazy Bird"}));
  wait_for_text(".album-hero-artist", "Nina Vale");
  save_screenshot("metadata-refresh-after.png");

  const char* expected[] = {"Moment's Notice", "Locomotion", "Lazy Bird"};
  for (std::size_t i = 0; i < files_.size(); ++i) {
    TagLib::FileRef ref(files_[i].c_str());
    ASSERT_FALSE(ref.isNull()) << files_[i];
    EXPECT_EQ(ref.tag()->title().to8Bit(true), expected[i]) << files_[i];
    EXPECT_EQ(ref.tag()->album().to8Bit(true), "Blue Train") << files_[i];
    EXPECT_EQ(ref.tag()->track(), i + 1) << files_[i];
    EXPECT_EQ(ref.tag()->year(), 1957u) << files_[i];
  }
  {
    TagLib::FileRef second(files_[1].c_str());
    EXPECT_EQ(second.tag()->artist().to8Bit(true), "Nina Vale & Joe Hart");
  }
  EXPECT_EQ(release_service_.lookups(), (std::vector<std::string>{blue_train().id}));

  ASSERT_TRUE(session_->close_window());
  EXPECT_EQ(wait_for_exit_status(), 0);
}

constexpr const char* kUser = "ada";
constexpr const char* kPassword = "open sesame";

class ArtistPicture : public ProgramUnderWebDriver {
 protected:
  bool open_picture_menu() { return e2e::open_picture_menu(*session_); }

  void prepare() override {
    ASSERT_TRUE(write_service_file(root_ / "home", release_service_.endpoints(std::chrono::seconds(5))));
    automatic_ = info::testing::solid_image("#2050c0", "png", 64);
    own_ = info::testing::solid_image("#d03020", "png", 64);
    own_file_ = pictures_.path() / "portrait.png";
    library::testing::write_file(own_file_, own_);
    server_.emplace(fakes::FakeLibraryServer::Options{kUser, kPassword});
    library_.emplace(*server_, fakes::FakeLibraryShape{.albums = 2, .tracks_per_album = 3, .artists = 1}, audio_);
    images_.emplace(*server_, std::vector<fakes::FakeArtist>{{"7", fakes::FakeServerLibrary::artist_name(0),
                                                              fakes::FakePicture{automatic_, "image/png"}}});
  }

  std::string data_url(const std::string& bytes) const { return info::testing::data_url("image/png", bytes); }

  fakes::FakeReleaseService release_service_;
  library::testing::TempDir pictures_;
  std::vector<fs::path> audio_;
  std::string automatic_;
  std::string own_;
  fs::path own_file_;
  // Destroyed in reverse: the server stops before what it serves.
  std::optional<fakes::FakeArtistImages> images_;
  std::optional<fakes::FakeServerLibrary> library_;
  std::optional<fakes::FakeLibraryServer> server_;
};

TEST_F(ArtistPicture, AnUploadedPictureReplacesTheAutomaticOneUntilItIsRestored) {
  // The server is chosen the way the settings view saves it.
  const json state = invoke("bootstrap_cached_app_state");
  ASSERT_TRUE(state.contains("ok")) << state.dump().substr(0, 500);
  json settings = state["ok"]["bootstrap"]["settings"];
  settings["library_source"] = "tessan_backend";
  settings["tessan_backend_url"] = server_->origin();
  settings["tessan_backend_username"] = kUser;
  settings["tessan_backend_password"] = kPassword;
  const json saved = invoke("save_settings", {{"settings", settings}});
  ASSERT_TRUE(saved.contains("ok")) << saved.dump();
  ASSERT_TRUE(reload_page());
  wait_for_text(".sidebar-browse-nav .nav-item", "Albums2");

  const std::string artist = fakes::FakeServerLibrary::artist_name(0);
  auto open_artist = [&] {
    ASSERT_TRUE(click(".nav-item", "Albums"));
    ASSERT_TRUE(click(".card", fakes::FakeServerLibrary::album_title(0)));
    ASSERT_TRUE(click(".album-hero-artist", artist));
    wait_for_text(".artist-detail .album-hero-title", artist);
  };
  ASSERT_NO_FATAL_FAILURE(open_artist());
  json shown = run_async(kHeroPictureIs, {data_url(automatic_)});
  EXPECT_TRUE(shown.contains("found")) << shown.dump();
  save_screenshot("artist-picture-automatic.png");

  // The native file dialog cannot be driven, so the page sends the upload
  // the dialog's answer would lead to, then shows the artist afresh.
  const json uploaded = invoke("upload_custom_artist_image", {{"name", artist}, {"imagePath", own_file_.string()}});
  ASSERT_TRUE(uploaded.contains("ok")) << uploaded.dump().substr(0, 500);
  EXPECT_EQ(uploaded["ok"]["url"], data_url(own_));
  EXPECT_EQ(images_->manual_picture(artist), (fakes::FakePicture{own_, "image/png"}));
  ASSERT_TRUE(reload_page());
  ASSERT_NO_FATAL_FAILURE(open_artist());
  shown = run_async(kHeroPictureIs, {data_url(own_)});
  EXPECT_TRUE(shown.contains("found")) << shown.dump();
  save_screenshot("artist-picture-uploaded.png");

  ASSERT_TRUE(open_picture_menu());
  ASSERT_TRUE(click(".artist-image-menu-option", "Use automatic photo again"));
  wait_for_text(".app-toast-message", "Restored automatic artist photo");
  shown = run_async(kHeroPictureIs, {data_url(automatic_)});
  EXPECT_TRUE(shown.contains("found")) << shown.dump();
  EXPECT_FALSE(images_->manual_picture(artist));
  save_screenshot("artist-picture-restored.png");

  ASSERT_TRUE(session_->close_window());
  EXPECT_EQ(wait_for_exit_status(), 0);
}

}  // namespace
}  // namespace dusklane::e2e
