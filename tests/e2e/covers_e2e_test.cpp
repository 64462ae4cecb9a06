// Covers in the real program: a generated library whose albums have a
// sidecar picture, pictures inside their files, no picture, or a damaged
// one. The album grid, an album screen and the player bar must show each
// album's own picture (its pixels are read back from the page and from a
// screenshot and compared with the colour it was made of), and the albums
// without a usable picture their fallback letter. Screenshots of the grid,
// the album screen and the player bar in both themes go next to the binary.

#include <gtest/gtest.h>
#include <taglib/fileref.h>
#include <taglib/tag.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "audio_fixtures.hpp"
#include "cover_fixtures.hpp"
#include "e2e/screens_under_webdriver.hpp"
#include "platform/process.hpp"

namespace dusklane::e2e {
namespace {
namespace fs = std::filesystem;
using library::testing::Format;
using nlohmann::json;

using Rgb = std::array<int, 3>;

constexpr Rgb kRust{0xd0, 0x30, 0x20};
constexpr Rgb kSea{0x20, 0x50, 0xc0};
constexpr Rgb kMoss{0x40, 0xa0, 0x30};

std::string colour_text(const Rgb& rgb) {
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", rgb[0], rgb[1], rgb[2]);
  return text;
}

enum class Picture { sidecar, embedded, none, damaged };

struct FixtureAlbum {
  const char* title;
  const char* artist;
  Picture picture;
  Rgb colour;  // of the picture the album should show
  std::vector<Format> formats;
  bool played = false;  // long enough to keep playing through the test
};

// "Rust Harbour" also carries a moss-green picture in its first file: the
// sidecar beside it wins.
const FixtureAlbum kAlbums[] = {
    {"Rust Harbour", "Marigold Static", Picture::sidecar, kRust, {Format::mp3, Format::flac}, true},
    {"Sea Glass", "Ona Velde", Picture::embedded, kSea, {Format::m4a, Format::ogg, Format::flac}},
    {"Quiet Room", "Copper Lantern", Picture::none, {}, {Format::mp3, Format::opus}},
    {"Torn Sleeve", "Copper Lantern", Picture::damaged, {}, {Format::mp3}},
};

// Once an <img> of the element `selector` whose text includes `text` has
// loaded, its middle pixel as the page decoded it and its place on screen.
constexpr const char* kPictureIn = R"JS(
  const [selector, text, done] = arguments;
  const find = () => Array.from(document.querySelectorAll(selector)).find((e) => e.textContent.includes(text));
  (async () => {
    for (let i = 0; i < 200; ++i) {
      const img = find()?.querySelector('img');
      if (img && img.complete && img.naturalWidth > 0) {
        const canvas = document.createElement('canvas');
        canvas.width = img.naturalWidth;
        canvas.height = img.naturalHeight;
        const context = canvas.getContext('2d');
        context.drawImage(img, 0, 0);
        const p = context.getImageData(canvas.width >> 1, canvas.height >> 1, 1, 1).data;
        const r = img.getBoundingClientRect();
        return done({
          type: img.getAttribute('src').slice(0, img.getAttribute('src').indexOf(';')),
          pixel: [p[0], p[1], p[2]],
          centre: [(r.left + r.width / 2) * devicePixelRatio, (r.top + r.height / 2) * devicePixelRatio],
        });
      }
      await new Promise((r) => setTimeout(r, 100));
    }
    done({ missing: find()?.outerHTML ?? null });
  })();
)JS";

// Once the element `selector` whose text includes `text` is there: whether
// it shows a picture, and its text.
constexpr const char* kFallbackIn = R"JS(
  const [selector, text, done] = arguments;
  const find = () => Array.from(document.querySelectorAll(selector)).find((e) => e.textContent.includes(text));
  (async () => {
    for (let i = 0; i < 200; ++i) {
      const element = find();
      if (element) return done({ img: element.querySelector('img') !== null, text: element.textContent });
      await new Promise((r) => setTimeout(r, 100));
    }
    done({ missing: null });
  })();
)JS";

class CoversUnderWebDriver : public ScreensUnderWebDriver {
 protected:
  void prepare() override {
    ASSERT_NO_FATAL_FAILURE(start_sound_server());
    for (const FixtureAlbum& album : kAlbums) ASSERT_NO_FATAL_FAILURE(write_album(album));
  }


  void write_album(const FixtureAlbum& album) {
    const fs::path folder = music_.path() / album.artist / album.title;
    unsigned number = 0;
    for (Format format : album.formats) {
      ++number;
      const fs::path file = folder / ("0" + std::to_string(number) + " Track " + std::to_string(number) + "." +
                                      library::testing::extension_of(format));
      if (album.played) {
        ASSERT_NO_FATAL_FAILURE(make_long_track(file));
      } else {
        library::testing::make_audio(format, file);
      }
      TagLib::FileRef ref(file.c_str());
      ASSERT_FALSE(ref.isNull()) << file;
      ref.tag()->setTitle(std::string(album.title) + " " + std::to_string(number));
      ref.tag()->setArtist(album.artist);
      ref.tag()->setAlbum(album.title);
      ref.tag()->setTrack(number);
      ASSERT_TRUE(ref.save()) << file;
      switch (album.picture) {
        case Picture::sidecar:
          if (number == 1)
            info::testing::embed_picture(file, info::testing::solid_image(colour_text(kMoss), "png", 300), "image/png");
          break;
        case Picture::embedded:
          info::testing::embed_picture(file, info::testing::solid_image(colour_text(album.colour), "png", 300),
                                       "image/png");
          break;
        case Picture::damaged: info::testing::embed_picture(file, info::testing::kNotAPicture, "image/jpeg"); break;
        case Picture::none: break;
      }
    }
    if (album.picture == Picture::sidecar) {
      library::testing::write_file(folder / "cover.jpg",
                                   info::testing::solid_image(colour_text(album.colour), "jpg", 300));
    }
  }

  // Two minutes of a quiet tone, in the format the extension names.
  static void make_long_track(const fs::path& file) {
    fs::create_directories(file.parent_path());
    process::Command command;
    command.argv = {"ffmpeg", "-nostdin",   "-loglevel",
                    "error",  "-y",         "-f",
                    "lavfi",  "-i",         "sine=frequency=220:duration=120",
                    "-ac",    "1",          "-ar",
                    "22050",  file.string()};
    auto output = process::run(std::move(command));
    ASSERT_TRUE(output) << output.error().full_text();
    ASSERT_TRUE(output->status.success()) << output->stderr_bytes;
  }

  void add_the_music_folder() {
    const json scanned = invoke("scan_library", {{"folder", music_.path().string()}});
    ASSERT_TRUE(scanned.contains("ok")) << scanned.dump().substr(0, 2000);
    ASSERT_EQ(scanned["ok"]["library"]["track_count"], 8);
    ASSERT_TRUE(reload_page());
  }

  // The program's own answer for every track of the album is null.
  void expect_no_cover_for(const std::string& album) {
    const json state = invoke("bootstrap_app_state");
    ASSERT_TRUE(state.contains("ok")) << state.dump().substr(0, 2000);
    int tracks = 0;
    for (const json& track : state["ok"]["bootstrap"]["library"]["tracks"]) {
      if (track["album"] != album) continue;
      ++tracks;
      const json cover = invoke("get_cover_art", {{"trackPath", track["path"]}});
      EXPECT_EQ(cover, json({{"ok", nullptr}})) << track["path"];
    }
    EXPECT_GT(tracks, 0) << album;
  }

  // Checks the picture shown by the element, in the page and on screen.
  void expect_picture(const std::string& selector, const std::string& text, const Rgb& colour,
                      const std::string& screenshot) {
    SCOPED_TRACE(selector + " " + text);
    const json shown = run_async(kPictureIn, {selector, text});
    ASSERT_TRUE(shown.contains("pixel")) << shown.dump();
    EXPECT_TRUE(shown["type"] == "data:image/jpeg" || shown["type"] == "data:image/png") << shown["type"];
    expect_near(shown["pixel"].get<Rgb>(), colour, "decoded picture");
    const std::string png = save_screenshot(screenshot);
    const Rgb on_screen = screenshot_pixel(png, shown["centre"][0].get<double>(), shown["centre"][1].get<double>());
    expect_near(on_screen, colour, "screen");
  }

  void expect_fallback(const std::string& selector, const std::string& text, const std::string& letter) {
    SCOPED_TRACE(selector + " " + text);
    const json shown = run_async(kFallbackIn, {selector, text});
    ASSERT_TRUE(shown.contains("img")) << shown.dump();
    EXPECT_EQ(shown["img"], false);
    EXPECT_TRUE(shown["text"].get<std::string>().starts_with(letter)) << shown["text"];
  }

  static void expect_near(const Rgb& seen, const Rgb& expected, const char* where) {
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(seen[i], expected[i], 16)
          << where << ": saw " << colour_text(seen) << ", expected " << colour_text(expected);
    }
  }

  // One pixel of a screenshot, read with ImageMagick from this test's own
  // bytes (another copy of the test may be writing the file of that name).
  static Rgb screenshot_pixel(const std::string& png, double x, double y) {
    process::Command command;
    const std::string at = "p{" + std::to_string(static_cast<int>(x)) + "," + std::to_string(static_cast<int>(y)) + "}";
    command.argv = {"convert", "png:-", "-format",
                    "%[fx:int(255*" + at + ".r+0.5)] %[fx:int(255*" + at + ".g+0.5)] %[fx:int(255*" + at + ".b+0.5)]",
                    "info:"};
    command.stdin_bytes = png;
    auto output = process::run(std::move(command));
    EXPECT_TRUE(output && output->status.success()) << (output ? output->stderr_bytes : output.error().full_text());
    Rgb rgb{-1, -1, -1};
    if (output) std::sscanf(output->stdout_bytes.c_str(), "%d %d %d", &rgb[0], &rgb[1], &rgb[2]);
    return rgb;
  }

  void check_the_album_grid(const std::string& theme) {
    open("Albums");
    wait_for_text(".card-grid .card-title", "Torn Sleeve");
    expect_picture(".card", "Rust Harbour", kRust, "covers-albums-" + theme + ".png");
    expect_picture(".card", "Sea Glass", kSea, "covers-albums-" + theme + ".png");
    // Covers without a picture are answered sooner than those with one, so
    // by now the page has the answers for these too.
    expect_fallback(".card", "Quiet Room", "Q");
    expect_fallback(".card", "Torn Sleeve", "T");
  }

  void check_an_album_screen(const std::string& theme) {
    open("Albums");
    ASSERT_TRUE(click(".card", "Sea Glass"));
    wait_for_text(".album-hero-title", "Sea Glass");
    expect_picture(".album-hero", "Sea Glass", kSea, "covers-album-" + theme + ".png");
    open("Albums");
    ASSERT_TRUE(click(".card", "Quiet Room"));
    wait_for_text(".album-hero-title", "Quiet Room");
    expect_fallback(".album-hero", "Quiet Room", "Q");
    save_screenshot("covers-album-fallback-" + theme + ".png");
  }

  library::testing::TempDir music_;
};

TEST_F(CoversUnderWebDriver, EachAlbumShowsItsOwnPictureOrItsFallbackInBothThemes) {
  ASSERT_NO_FATAL_FAILURE(add_the_music_folder());
  expect_no_cover_for("Quiet Room");
  expect_no_cover_for("Torn Sleeve");

  // The player bar shows the playing album's sidecar picture, in every screen.
  open("Albums");
  ASSERT_TRUE(click(".card-play", "Play Rust Harbour"));
  wait_for_text(".player-bar .player-title", "Rust Harbour 1");

  for (const auto& [button, theme] : {std::pair{"Light", "light"}, std::pair{"Dark", "dark"}}) {
    SCOPED_TRACE(theme);
    ASSERT_NO_FATAL_FAILURE(use_theme(button, theme));
    ASSERT_NO_FATAL_FAILURE(check_the_album_grid(theme));
    ASSERT_NO_FATAL_FAILURE(check_an_album_screen(theme));
    expect_picture(".player-bar", "Rust Harbour 1", kRust, std::string("covers-player-bar-") + theme + ".png");
  }

  ASSERT_TRUE(click(".player-bar .ctrl-primary", "Pause"));
  ASSERT_TRUE(session_->close_window());
  EXPECT_EQ(wait_for_exit_status(), 0);
}

}  // namespace
}  // namespace dusklane::e2e
