// What a new user trips over in the window, checked in the real program with
// the real mouse and keyboard (WebDriver input actions):
// - the BPM chip's menu is drawn over every row and inside the window, in
//   the track list, a generated playlist and an album;
// - the equalizer's sliders stand upright and dragging one up raises its
//   band's saved gain;
// - a restarted window is drawn in the saved theme from its first paint;
// - Enter submits and Escape cancels the name dialogs;
// - a click on a dropdown's entry never reaches the album card under it;
// - a file the player cannot play is not counted as a play, one it plays is;
// - row numbers from 10,001 up stay clear of the titles (a server library of
//   10,050 tracks).
// Screenshots window-*.png, both themes, are written next to the test binary.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "audio_fixtures.hpp"
#include "e2e/screens_under_webdriver.hpp"
#include "fakes/server/fake_library_server.hpp"
#include "fakes/server/fake_server_library.hpp"
#include "platform/process.hpp"

namespace dusklane::e2e {
namespace {
namespace fs = std::filesystem;
using nlohmann::json;

constexpr const char* kEnter = "\xEE\x80\x87";   // U+E007
constexpr const char* kEscape = "\xEE\x80\x8C";  // U+E00C

// Enough albums for the grid's rows to reach under the sort list.
constexpr int kAlbums = 12;
constexpr int kTracksPerAlbum = 4;
constexpr const char* kLongTitle = "Long Tone";
constexpr const char* kBrokenTitle = "Broken Silence";
constexpr int kTracks = kAlbums * kTracksPerAlbum + 2;

// Answers once the page has drawn two more frames.
constexpr const char* kNextFrames = R"JS(
  const [done] = arguments;
  requestAnimationFrame(() => requestAnimationFrame(() => done(true)));
)JS";

// Answers whether the BPM menu is open with its footnote within 5 s.
constexpr const char* kMenuShown = R"JS(
  const [done] = arguments;
  (async () => {
    for (let i = 0; i < 50; ++i) {
      const panel = document.querySelector('.track-bpm-menu-panel');
      if (panel && panel.textContent.includes('Saving')) return done(true);
      await new Promise((r) => setTimeout(r, 100));
    }
    done(false);
  })();
)JS";

// The centre of the first or last BPM chip of the rows that is wholly in
// sight between the top of the content area and the player bar, once it has
// stayed in place over a few frames (a late cover or description moves the
// rows under the pointer).
constexpr const char* kChipInSight = R"JS(
  const [rows, which, done] = arguments;
  const find = () => {
    const bar = document.querySelector('.player-bar').getBoundingClientRect();
    const content = document.querySelector('.content').getBoundingClientRect();
    const chips = Array.from(document.querySelectorAll(rows + ' .track-bpm-chip')).filter((chip) => {
      const box = chip.getBoundingClientRect();
      return box.height > 0 && box.top >= content.top + 4 && box.bottom <= bar.top - 4;
    });
    if (!chips.length) return null;
    const box = (which === 'first' ? chips[0] : chips[chips.length - 1]).getBoundingClientRect();
    return { x: box.left + box.width / 2, y: box.top + box.height / 2 };
  };
  const frames = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(r, 50))));
  (async () => {
    let last = find();
    for (let i = 0; i < 100; ++i) {
      await frames();
      const now = find();
      if (now && last && now.x === last.x && now.y === last.y) return done(now);
      last = now;
    }
    done(last);
  })();
)JS";

// Where the open BPM menu is: whether it lies inside the window, and the
// items that something else covers at their centre.
constexpr const char* kBpmMenuPlacement = R"JS(
  const panel = document.querySelector('.track-bpm-menu-panel');
  if (!panel) return { open: false };
  const box = panel.getBoundingClientRect();
  const covered = Array.from(panel.querySelectorAll('.track-bpm-menu-option, .track-bpm-menu-title')).filter((item) => {
    const b = item.getBoundingClientRect();
    const hit = document.elementFromPoint(b.left + b.width / 2, b.top + b.height / 2);
    return !hit || !panel.contains(hit);
  }).map((item) => item.textContent);
  return {
    open: true,
    inside: box.top >= 0 && box.left >= 0 && box.bottom <= innerHeight && box.right <= innerWidth,
    covered,
    items: panel.querySelectorAll('.track-bpm-menu-option').length,
  };
)JS";

// The 1 kHz slider's box.
constexpr const char* kSliderBox = R"JS(
  const slider = document.querySelector('input.equalizer-slider[aria-label="1k hertz"]');
  if (!slider) return null;
  const box = slider.getBoundingClientRect();
  return { x: box.left + box.width / 2, y: box.top + box.height / 2, width: box.width, height: box.height, disabled: slider.disabled };
)JS";

// The row numbers (text) that reach past their own column: into the title
// on their right or out of the row's button on their left. The digits' own
// extent is measured, not their box's, which they may overflow.
constexpr const char* kCrowdedRowNumbers = R"JS(
  const rows = Array.from(document.querySelectorAll('.track-list .track-row'));
  const crowded = rows.filter((row) => {
    const main = row.querySelector('.track-row-main').getBoundingClientRect();
    const digits = document.createRange();
    digits.selectNodeContents(row.querySelector('.track-number-indicator'));
    const number = digits.getBoundingClientRect();
    const title = row.querySelector('.track-title').getBoundingClientRect();
    return number.left < main.left - 0.5 || number.right > title.left - 2;
  }).map((row) => row.querySelector('.track-number-indicator').textContent);
  return { rows: rows.length, crowded };
)JS";

void run_tool(std::vector<std::string> argv) {
  process::Command command;
  command.argv = std::move(argv);
  auto output = process::run(std::move(command));
  ASSERT_TRUE(output) << output.error().full_text();
  ASSERT_TRUE(output->status.success()) << output->stderr_bytes;
}

// The page-side steps both fixtures share: real mouse clicks, themes,
// pictures.
class WindowUnderTest : public ScreensUnderWebDriver {
 protected:
  // Clicks with the mouse at a point of the window.
  void mouse_click_at(const json& point) {
    ASSERT_TRUE(point.is_object()) << "nothing to click: " << point.dump();
    ASSERT_TRUE(session_->mouse_press({{point["x"].get<double>(), point["y"].get<double>()}}));
  }
  // Clicks with the mouse on the first element matching the selector whose
  // text or label contains the text.
  void mouse_click(const std::string& selector, const std::string& text = "") {
    SCOPED_TRACE(selector + " " + text);
    mouse_click_at(centre_of(selector, text));
  }

  void next_frames() { run_async(kNextFrames, json::array()); }

  // Opens the address in the window and waits until its document is there.
  void go_to(const std::string& address) {
    ASSERT_TRUE(session_->execute("const [to] = arguments; setTimeout(() => { location.href = to; }, 0);", {address}));
    for (int attempt = 0; attempt < 200; ++attempt) {
      auto now = session_->execute("return [location.href, document.readyState];");
      if (now && (*now)[0] == address && (*now)[1] == "complete") return;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    FAIL() << "the window never showed " << address;
  }

  json settings() { return invoke("bootstrap_cached_app_state")["ok"]["bootstrap"]["settings"]; }

  // Chooses the theme in the settings view, waits until it is saved and
  // comes back to the view.
  void use_saved_theme(const char* label, const char* theme, const std::string& back_to) {
    ASSERT_NO_FATAL_FAILURE(use_theme(label, theme));
    for (int attempt = 0; attempt < 100 && settings()["theme"] != theme; ++attempt) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_EQ(settings()["theme"], theme);
    if (!back_to.empty()) open(back_to);
  }

  // Calls `photograph(suffix)` in the light and then the dark theme.
  template <class Photograph>
  void in_both_themes(const std::string& view, Photograph&& photograph) {
    for (const auto& [label, theme] : {std::pair{"Light", "light"}, std::pair{"Dark", "dark"}}) {
      SCOPED_TRACE(theme);
      ASSERT_NO_FATAL_FAILURE(use_saved_theme(label, theme, view));
      photograph(std::string(theme));
    }
  }
};

class WindowControls : public WindowUnderTest {
 protected:
  void prepare() override {
    ASSERT_NO_FATAL_FAILURE(start_sound_server());
    for (int album = 1; album <= kAlbums; ++album) {
      for (int n = 1; n <= kTracksPerAlbum; ++n) {
        const std::string number = (n < 10 ? "0" : "") + std::to_string(n);
        const fs::path file = music_.path() / ("Album " + std::to_string(album)) / (number + ".flac");
        library::testing::make_audio(library::testing::Format::flac, file);
        library::testing::set_xiph(file, {{"TITLE", "Song " + std::to_string(album) + "-" + number},
                                          {"ARTIST", "Window Band"},
                                          {"ALBUM", "Album " + std::to_string(album)},
                                          {"TRACKNUMBER", std::to_string(n)}});
      }
    }
    const fs::path singles = music_.path() / "Singles";
    fs::create_directories(singles);
    ASSERT_NO_FATAL_FAILURE(run_tool({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                      "sine=frequency=440:duration=120", "-ac", "1", "-ar", "22050", "-metadata",
                                      std::string("title=") + kLongTitle, "-metadata", "artist=Window Band",
                                      (singles / "long.flac").string()}));
    // A file the player opens and then gives up on: "no audio or video data
    // played"; it is listed under its file name.
    ASSERT_NO_FATAL_FAILURE(run_tool({"sox", "-n", "-r", "44100", "-c", "1",
                                      (singles / (std::string(kBrokenTitle) + ".wav")).string(), "trim", "0", "0"}));
  }

  // Opens the menu of the first and of the last chip in sight in `rows`,
  // checks that it lies in the window over everything else, and leaves the
  // last one open.
  void check_bpm_menus(const std::string& rows) {
    for (const char* which : {"first", "last"}) {
      SCOPED_TRACE(which);
      auto open = session_->execute("return document.querySelector('.track-bpm-menu-panel') !== null;");
      if (open && *open == true) {
        ASSERT_TRUE(session_->press_key(kEscape));
        ASSERT_TRUE(wait_until_gone(".track-bpm-menu-panel"));
      }
      // A click that lands while the rows still move misses the chip; the
      // chip is found and clicked again then.
      bool shown = false;
      for (int attempt = 0; attempt < 3 && !shown; ++attempt) {
        const json chip = run_async(kChipInSight, {rows, which});
        ASSERT_NO_FATAL_FAILURE(mouse_click_at(chip));
        shown = run_async(kMenuShown, json::array()) == true;
      }
      ASSERT_TRUE(shown) << "the BPM menu never opened";
      next_frames();
      auto placement = session_->execute(kBpmMenuPlacement);
      ASSERT_TRUE(placement) << placement.error().full_text();
      EXPECT_EQ((*placement)["open"], true);
      EXPECT_EQ((*placement)["inside"], true) << placement->dump();
      EXPECT_EQ((*placement)["covered"], json::array()) << placement->dump();
      EXPECT_GE((*placement)["items"].get<int>(), 3) << placement->dump();
    }
  }

  json stored_track(const std::string& title) {
    const json state = invoke("bootstrap_cached_app_state");
    for (const json& track : state["ok"]["bootstrap"]["library"]["tracks"]) {
      if (track["title"] == title) return track;
    }
    ADD_FAILURE() << "no stored track " << title;
    return json::object();
  }

  library::testing::TempDir music_;
};

TEST_F(WindowControls, TheBpmMenuIsDrawnOverEveryRowAndInsideTheWindow) {
  ASSERT_NO_FATAL_FAILURE(add_music_folder(music_.path(), kTracks));
  ASSERT_NO_FATAL_FAILURE(show_all_tracks_on_one_page(kTracks));
  {
    SCOPED_TRACE("track list");
    ASSERT_NO_FATAL_FAILURE(check_bpm_menus(".track-list .track-row"));
  }
  in_both_themes("Tracks", [&](const std::string& theme) {
    wait_for_text(".view-title", "All tracks");
    ASSERT_NO_FATAL_FAILURE(check_bpm_menus(".track-list .track-row"));
    save_screenshot("window-bpm-menu-tracks-" + theme + ".png");
  });

  ASSERT_TRUE(click(".sidebar-playlists .nav-item", "Needs a first spin"));
  wait_for_text(".view-title", "Needs a first spin");
  {
    SCOPED_TRACE("generated playlist");
    ASSERT_NO_FATAL_FAILURE(check_bpm_menus(".track-list .track-row"));
  }
  save_screenshot("window-bpm-menu-playlist-dark.png");

  open("Albums");
  ASSERT_TRUE(click(".card", "Album 2"));
  wait_for_text(".album-hero-title", "Album 2");
  // The lookup of the album's description ends in a taller block that moves
  // the rows down; the chips are found once it has.
  wait_for_text(".album-about-retry", "Retry lookup");
  {
    SCOPED_TRACE("album");
    ASSERT_NO_FATAL_FAILURE(check_bpm_menus(".album-track-row"));
  }
  save_screenshot("window-bpm-menu-album-dark.png");
}

TEST_F(WindowControls, EqualizerSlidersStandUprightAndDraggingUpRaisesTheGain) {
  open("Settings");
  ASSERT_TRUE(click(".settings-tab", "Playback"));
  ASSERT_TRUE(click(".settings-choice-button", "Manual"));
  for (int attempt = 0; attempt < 100 && settings()["equalizer_preset"] != "manual"; ++attempt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_EQ(settings()["equalizer_preset"], "manual");

  auto slider = session_->execute(kSliderBox);
  ASSERT_TRUE(slider && slider->is_object()) << (slider ? slider->dump() : slider.error().full_text());
  for (int attempt = 0; attempt < 100 && (*slider)["disabled"] == true; ++attempt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    slider = session_->execute(kSliderBox);
  }
  const json box = *slider;
  EXPECT_GT(box["height"].get<double>(), 3 * box["width"].get<double>()) << "the slider is not upright: " << box.dump();

  // From the middle (0 dB) a quarter of the slider's length up.
  const double x = box["x"].get<double>();
  const double y = box["y"].get<double>();
  const double quarter = box["height"].get<double>() / 4;
  ASSERT_TRUE(session_->mouse_press({{x, y}, {x, y - quarter / 2}, {x, y - quarter}}));
  json bands;
  for (int attempt = 0; attempt < 100; ++attempt) {
    bands = settings()["equalizer_bands"];
    if (bands.is_array() && bands.size() == 10 && bands[5].get<double>() != 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(bands.is_array() && bands.size() == 10) << bands.dump();
  EXPECT_GT(bands[5].get<double>(), 1.5) << bands.dump();
  EXPECT_LT(bands[5].get<double>(), 4.5) << bands.dump();
  for (int band = 0; band < 10; ++band) {
    if (band != 5) {
      EXPECT_EQ(bands[band].get<double>(), 0) << band;
    }
  }

  in_both_themes("", [&](const std::string& theme) {
    ASSERT_TRUE(click(".settings-tab", "Playback"));
    wait_for_text(".equalizer-band", "1k");
    save_screenshot("window-equalizer-" + theme + ".png");
  });
}

TEST_F(WindowControls, ARestartedWindowIsDrawnInTheSavedThemeFromItsFirstPaint) {
  ASSERT_NO_FATAL_FAILURE(add_music_folder(music_.path(), kTracks));
  for (const auto& [label, theme] : {std::pair{"Dark", "dark"}, std::pair{"Light", "light"}}) {
    SCOPED_TRACE(theme);
    ASSERT_NO_FATAL_FAILURE(use_saved_theme(label, theme, "Albums"));
    ASSERT_NO_FATAL_FAILURE(restart());
    wait_for_text(".sidebar-browse-nav .nav-item", "Tracks" + std::to_string(kTracks));
    save_screenshot(std::string("window-restarted-") + theme + ".png");

    // A page without scripts of its own shows what the window hands every
    // page before it is drawn: the stylesheet, opened as a document.
    auto sheet = session_->execute("return document.querySelector('link[rel=\"stylesheet\"]').href;");
    ASSERT_TRUE(sheet && sheet->is_string()) << (sheet ? sheet->dump() : sheet.error().full_text());
    const json page = session_->execute("return location.href;").value_or(json());
    ASSERT_NO_FATAL_FAILURE(go_to(sheet->get<std::string>()));
    auto shown = session_->execute("return document.documentElement.getAttribute('data-theme');");
    ASSERT_TRUE(shown) << shown.error().full_text();
    EXPECT_EQ(*shown, theme) << "the window did not hand its theme to a new page";
    ASSERT_NO_FATAL_FAILURE(go_to(page.get<std::string>()));
    wait_for_text(".sidebar-browse-nav .nav-item", "Tracks" + std::to_string(kTracks));
  }
}

TEST_F(WindowControls, EnterSubmitsAndEscapeCancelsTheNameDialogs) {
  ASSERT_NO_FATAL_FAILURE(add_music_folder(music_.path(), kTracks));
  struct Dialog {
    const char* name;
    std::string open_selector;
    std::string open_text;
    const char* dialog;
    const char* typed;
  };
  const std::vector<Dialog> dialogs = {
      {"new playlist", ".nav-new-playlist", "", ".playlist-target", "Typed in"},
      {"save view as playlist", ".tracks-toolbar-footer-actions button", "as playlist", ".playlist-composer",
       "Composed"},
      {"add a track to a playlist", ".track-row .row-icon-button", "to a playlist", ".playlist-target", "Row picks"},
  };
  for (const Dialog& dialog : dialogs) {
    SCOPED_TRACE(dialog.name);
    open("Tracks");
    wait_for_text(".view-title", "All tracks");
    for (const char* key : {kEscape, kEnter}) {
      const bool submits = key == kEnter;
      const std::string name = std::string(dialog.typed) + (submits ? "" : " never");
      ASSERT_TRUE(click(dialog.open_selector, dialog.open_text));
      wait_for_text(std::string(dialog.dialog) + " .modal-title", "");
      ASSERT_TRUE(session_->type_keys(name));
      ASSERT_TRUE(session_->press_key(key));
      ASSERT_TRUE(wait_until_gone(dialog.dialog)) << (submits ? "Enter" : "Escape") << " left the dialog open";
      if (submits) wait_for_text(".sidebar-playlists .nav-item", name);
    }
    const json playlists = invoke("bootstrap_cached_app_state")["ok"]["bootstrap"]["playlists"];
    for (const json& playlist : playlists)
      EXPECT_EQ(playlist["name"].get<std::string>().find("never"), std::string::npos);
  }

  // The BPM editor takes its number with Enter as well.
  open("Tracks");
  ASSERT_TRUE(click(".track-row .track-bpm-chip", "Set BPM for Song 1-01"));
  ASSERT_TRUE(click(".track-bpm-menu-option", "Set BPM…"));
  wait_for_text(".modal-title", "Set BPM");
  ASSERT_TRUE(session_->type_keys("128"));
  ASSERT_TRUE(session_->press_key(kEnter));
  ASSERT_TRUE(wait_until_gone(".modal-card"));
  wait_for_text(".track-row .track-bpm-chip", "128 BPM");
}

TEST_F(WindowControls, AChoiceInADropdownNeverReachesTheCardUnderIt) {
  ASSERT_NO_FATAL_FAILURE(add_music_folder(music_.path(), kTracks));
  open("Albums");
  wait_for_text(".card", "Album 12");
  int over_a_card = 0;
  for (const char* choice : {"Most tracks", "Recently added", "Artist (A-Z)", "Album (A-Z)"}) {
    SCOPED_TRACE(choice);
    ASSERT_NO_FATAL_FAILURE(mouse_click("button.dropdown-trigger[aria-label=\"Sort\"]"));
    wait_for_text(".dropdown-content .dropdown-item", choice);
    const json point = centre_of(".dropdown-content .dropdown-item", choice);
    ASSERT_TRUE(point.is_object()) << point.dump();
    // While the list is open the page takes no pointer input, so the card is
    // found by its box.
    auto under = session_->execute(R"JS(
      const [x, y] = arguments;
      return Array.from(document.querySelectorAll('.card')).some((card) => {
        const box = card.getBoundingClientRect();
        return x >= box.left && x <= box.right && y >= box.top && y <= box.bottom;
      });
    )JS",
                                   {point["x"], point["y"]});
    ASSERT_TRUE(under) << under.error().full_text();
    if (*under == true) ++over_a_card;
    ASSERT_NO_FATAL_FAILURE(mouse_click_at(point));
    ASSERT_TRUE(wait_until_gone(".dropdown-content"));
    wait_for_text("button.dropdown-trigger[aria-label=\"Sort\"]", choice);
    // What a click opens is drawn in the next frames: the grid is still shown.
    next_frames();
    auto album_open = session_->execute("return document.querySelector('.album-hero-title') !== null;");
    ASSERT_TRUE(album_open);
    ASSERT_EQ(*album_open, false) << "choosing " << choice << " opened an album";
  }
  // Only a real test when cards lay under the entries.
  EXPECT_GE(over_a_card, 2);
}

TEST_F(WindowControls, AFileThatFailsToPlayIsNotCountedAndOneThatPlaysIs) {
  ASSERT_NO_FATAL_FAILURE(add_music_folder(music_.path(), kTracks));
  open("Tracks");
  ASSERT_TRUE(set_field("input.tracks-search", kBrokenTitle));
  wait_for_text(".tracks-pagination-summary", "Showing 1-1 of 1 tracks");
  ASSERT_TRUE(click(".track-row-main", kBrokenTitle));
  wait_for_text(".app-toast", std::string("Playback failed · ") + kBrokenTitle);
  EXPECT_EQ(stored_track(kBrokenTitle)["play_count"], 0);
  wait_for_text(".track-row .track-play-meta", "Unplayed so far");

  ASSERT_TRUE(set_field("input.tracks-search", kLongTitle));
  wait_for_text(".tracks-pagination-summary", "Showing 1-1 of 1 tracks");
  ASSERT_TRUE(click(".track-row-main", kLongTitle));
  wait_for_elapsed(1);
  wait_for_text(".track-row .track-play-meta", "1 play");
  EXPECT_EQ(stored_track(kLongTitle)["play_count"], 1);
  EXPECT_EQ(stored_track(kBrokenTitle)["play_count"], 0);

  // The player bar's icons, with repeat one.
  ASSERT_TRUE(click(".player-bar button[aria-label=\"Repeat off\"]"));
  ASSERT_TRUE(click(".player-bar button[aria-label=\"Repeat all\"]"));
  wait_for_text(".player-bar .repeat-icon-badge", "1");
  in_both_themes("Tracks", [&](const std::string& theme) { save_screenshot("window-player-bar-" + theme + ".png"); });
}

// Row numbers past 10,000 need a library that large: a server's, served by
// the fake library server.
class LargeLibraryWindow : public WindowUnderTest {
 protected:
  static constexpr std::size_t kAlbumsOf50 = 201;

  void prepare() override {
    const auto audio = fakes::generate_stream_audio(root_ / "audio", 1, 5);
    server_.emplace();
    library_.emplace(*server_, fakes::FakeLibraryShape{.albums = kAlbumsOf50, .tracks_per_album = 50}, audio);
  }

  std::optional<fakes::FakeServerLibrary> library_;
  std::optional<fakes::FakeLibraryServer> server_;
};

TEST_F(LargeLibraryWindow, RowNumbersPastTenThousandStayClearOfTheTitles) {
  json chosen = settings();
  chosen["library_source"] = "tessan_backend";
  chosen["tessan_backend_url"] = server_->origin();
  chosen["tessan_backend_username"] = server_->options().username;
  chosen["tessan_backend_password"] = server_->options().password;
  chosen["tracks_page_size"] = 100;
  const json saved = invoke("save_settings", {{"settings", chosen}});
  ASSERT_TRUE(saved.contains("ok")) << saved.dump().substr(0, 1000);
  ASSERT_TRUE(reload_page());
  const std::string total = std::to_string(library_->track_count());
  wait_for_text(".sidebar-browse-nav .nav-item", "Albums" + std::to_string(kAlbumsOf50));

  open("Tracks");
  wait_for_text(".tracks-pagination-summary", "of " + total + " tracks");
  ASSERT_TRUE(click(".tracks-pagination-actions button", "Last »"));
  wait_for_text(".tracks-pagination-summary", "Showing 10001-" + total + " of " + total + " tracks");
  wait_for_text(".track-list .track-number-indicator", "10001");
  auto rows = session_->execute(kCrowdedRowNumbers);
  ASSERT_TRUE(rows) << rows.error().full_text();
  EXPECT_GE((*rows)["rows"].get<int>(), 10) << rows->dump();
  EXPECT_EQ((*rows)["crowded"], json::array()) << rows->dump();
  save_screenshot("window-row-numbers-light.png");
}

}  // namespace
}  // namespace dusklane::e2e
