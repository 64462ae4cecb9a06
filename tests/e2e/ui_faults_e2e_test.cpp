// Faults a user saw in the real window, checked in the real program:
// - a view opened after scrolling the track list far down starts at its top,
//   with its header in sight;
// - a CJK title and the "⏸" of an album's Pause button are drawn with real
//   glyphs, not empty boxes (screenshots ui-cjk-title.png and
//   ui-album-pause.png next to the test binary);
// - the new-playlist dialog opens with its suggested name selected, so what
//   the user types replaces it;
// - an album holding a file whose name has a line break plays in order,
//   that file included;
// - a toast never lies over a playlist's Rename and Delete buttons, nor over
//   any control at the end of the content (screenshots ui-toast-playlist.png
//   and ui-toast-list-end.png next to the test binary).

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "audio_fixtures.hpp"
#include "e2e/screens_under_webdriver.hpp"
#include "platform/process.hpp"

namespace dusklane::e2e {
namespace {
namespace fs = std::filesystem;
using nlohmann::json;

constexpr int kFillerTracks = 80;
constexpr const char* kCjkAlbum = "夜の歌";
constexpr const char* kCjkArtist = "月灯り";
constexpr const char* kCjkTitles[] = {"夜の歌", "星の道"};
constexpr const char* kOddAlbum = "Odd Names";
// File names the player's playlist file cannot hold on one line.
constexpr const char* kOddFiles[] = {"01 broken\nline.flac", "#02 hash first.flac", "03 plain.flac"};
constexpr const char* kOddTitles[] = {"Broken Line", "Hash First", "Plain Name"};
constexpr int kTracks = kFillerTracks + 2 + 3;


// Scrolls the content area and answers where it ended up once the page
// reported the scroll.
constexpr const char* kScrollContent = R"JS(
  const [top, done] = arguments;
  const content = document.querySelector('.content');
  content.addEventListener('scroll', () => requestAnimationFrame(() => done(content.scrollTop)), { once: true });
  // No scroll event comes when the position does not change.
  setTimeout(() => done(content.scrollTop), 5000);
  content.scrollTop = top;
)JS";

// The content area's scroll position and how far the view's title lies
// below the area's top edge (negative: scrolled out of sight).
constexpr const char* kContentPlacement = R"JS(
  const content = document.querySelector('.content');
  const title = content.querySelector('.view-title');
  return {
    scrollTop: content.scrollTop,
    titleBelowTop: title ? title.getBoundingClientRect().top - content.getBoundingClientRect().top : null,
  };
)JS";

// The characters of the first element matching the selector that its own
// font stack cannot draw: each is drawn on a canvas in the element's fonts and
// compared with the box drawn for a code point that no font has.
constexpr const char* kUndrawnCharacters = R"JS(
  const [selector] = arguments;
  const element = document.querySelector(selector);
  if (!element) return ['<no ' + selector + '>'];
  const style = getComputedStyle(element);
  const canvas = document.createElement('canvas');
  canvas.width = 64;
  canvas.height = 64;
  const context = canvas.getContext('2d', { willReadFrequently: true });
  context.font = `${style.fontWeight} 40px ${style.fontFamily}`;
  context.textBaseline = 'top';
  const picture = (character) => {
    context.clearRect(0, 0, 64, 64);
    context.fillText(character, 4, 4);
    return context.getImageData(0, 0, 64, 64).data.join(',');
  };
  const blank = picture(' ');
  const box = picture('\u{10FFFD}');
  // Only meaningful when every missing glyph is drawn as the same box.
  if (picture('\u{10FFFC}') !== box) return ['<missing glyphs are drawn differently>'];
  return Array.from(element.textContent.replace(/\s/g, '')).filter((c) => {
    const drawn = picture(c);
    return drawn === blank || drawn === box;
  });
)JS";

// Waits until the focused field's value ends with the given text.
constexpr const char* kWaitForTypedText = R"JS(
  const [text, done] = arguments;
  (async () => {
    for (let i = 0; i < 200 && !(document.activeElement?.value ?? '').endsWith(text); ++i) {
      await new Promise((r) => setTimeout(r, 100));
    }
    done(document.activeElement?.value ?? null);
  })();
)JS";

// The focused element, its text selection and its value.
constexpr const char* kFocusedField = R"JS(
  const field = document.activeElement;
  return {
    isNameField: field !== null && field.matches('.playlist-target .modal-field input'),
    value: field?.value ?? null,
    selectionStart: field?.selectionStart ?? null,
    selectionEnd: field?.selectionEnd ?? null,
  };
)JS";

// Once a toast is shown, looks at the centre of every control matching the
// selector that lies inside the window: which of them the toast covers, and
// whether the control itself is what a click there reaches. Measured in the
// frame the toast is found in, so a toast cannot go in between.
constexpr const char* kControlsBesideTheToast = R"JS(
  const [selector, done] = arguments;
  (async () => {
    for (let i = 0; i < 400 && !document.querySelector('.app-toast'); ++i) {
      await new Promise((r) => setTimeout(r, 50));
    }
    const toast = document.querySelector('.app-toast');
    if (!toast) return done({ error: 'no toast was shown' });
    const controls = [];
    for (const control of document.querySelectorAll(selector)) {
      if (toast.contains(control)) continue;
      const box = control.getBoundingClientRect();
      const x = box.left + box.width / 2;
      const y = box.top + box.height / 2;
      if (box.width === 0 || x < 0 || y < 0 || x >= innerWidth || y >= innerHeight) continue;
      const hit = document.elementFromPoint(x, y);
      controls.push({
        label: control.getAttribute('aria-label') || control.textContent.trim(),
        reached: control.contains(hit),
        underToast: toast.contains(hit),
      });
    }
    done({ toast: toast.textContent, controls });
  })();
)JS";

void run_ffmpeg(std::vector<std::string> argv) {
  process::Command command;
  command.argv = {"ffmpeg", "-nostdin", "-loglevel", "error", "-y"};
  command.argv.insert(command.argv.end(), argv.begin(), argv.end());
  auto output = process::run(std::move(command));
  ASSERT_TRUE(output) << output.error().full_text();
  ASSERT_TRUE(output->status.success()) << output->stderr_bytes;
}

class UiFaults : public ScreensUnderWebDriver {
 protected:
  void prepare() override {
    ASSERT_NO_FATAL_FAILURE(start_sound_server());
    // Enough tracks for a list much longer than the window.
    for (int n = 1; n <= kFillerTracks; ++n) {
      const std::string number = (n < 10 ? "0" : "") + std::to_string(n);
      const fs::path file = music_.path() / ("Album " + std::to_string((n - 1) / 10 + 1)) / (number + ".flac");
      library::testing::make_audio(library::testing::Format::flac, file);
      library::testing::set_xiph(file, {{"TITLE", "Filler " + number},
                                        {"ARTIST", "Filler Band"},
                                        {"ALBUM", "Album " + std::to_string((n - 1) / 10 + 1)},
                                        {"TRACKNUMBER", std::to_string((n - 1) % 10 + 1)}});
    }
    // An album in Japanese that plays long enough to be photographed playing.
    const fs::path album = music_.path() / kCjkAlbum;
    fs::create_directories(album);
    for (int n = 1; n <= 2; ++n) {
      ASSERT_NO_FATAL_FAILURE(
          run_ffmpeg({"-f", "lavfi", "-i", "sine=frequency=" + std::to_string(330 + 110 * n) + ":duration=120", "-ac",
                      "1", "-ar", "22050", "-metadata", std::string("title=") + kCjkTitles[n - 1], "-metadata",
                      std::string("artist=") + kCjkArtist, "-metadata", std::string("album=") + kCjkAlbum, "-metadata",
                      "track=" + std::to_string(n), (album / ("0" + std::to_string(n) + ".flac")).string()}));
    }
    // Long enough that the player is still on an entry when a busy machine gets to ask.
    const fs::path odd = music_.path() / kOddAlbum;
    fs::create_directories(odd);
    for (int n = 0; n < 3; ++n) {
      ASSERT_NO_FATAL_FAILURE(
          run_ffmpeg({"-f", "lavfi", "-i", "sine=frequency=" + std::to_string(220 + 110 * n) + ":duration=120", "-ac",
                      "1", "-ar", "22050", "-metadata", std::string("title=") + kOddTitles[n], "-metadata",
                      "artist=Odd Band", "-metadata", std::string("album=") + kOddAlbum, "-metadata",
                      "track=" + std::to_string(n + 1), (odd / kOddFiles[n]).string()}));
    }
  }

  json content_placement() {
    auto placement = session_->execute(kContentPlacement);
    EXPECT_TRUE(placement) << (placement ? "" : placement.error().full_text());
    return placement ? *placement : json::object();
  }

  void photograph(const std::string& name) {
    run_async(kSettle, json::array());
    save_screenshot(name);
  }

  json undrawn_characters(const std::string& selector) {
    auto undrawn = session_->execute(kUndrawnCharacters, {selector});
    EXPECT_TRUE(undrawn) << (undrawn ? "" : undrawn.error().full_text());
    return undrawn ? *undrawn : json::array({"<no answer>"});
  }

  // The controls matching `selector` that a shown toast covers; each named
  // in `must_reach` must be there and be reached by a click at its centre.
  std::vector<std::string> controls_under_the_toast(const std::string& selector,
                                                    const std::vector<std::string>& must_reach = {}) {
    const json seen = run_async(kControlsBesideTheToast, {selector});
    EXPECT_TRUE(seen.contains("controls")) << seen.dump();
    std::vector<std::string> covered;
    std::vector<std::string> reached;
    for (const json& control : seen.value("controls", json::array())) {
      if (control["underToast"] == true) covered.push_back(control["label"]);
      if (control["reached"] == true) reached.push_back(control["label"]);
    }
    for (const std::string& label : must_reach) {
      EXPECT_NE(std::find(reached.begin(), reached.end(), label), reached.end())
          << label << " is not what a click on it reaches: " << seen.dump();
    }
    return covered;
  }

  library::testing::TempDir music_;
};

TEST_F(UiFaults, AViewOpenedAfterScrollingTheTrackListStartsAtItsTop) {
  ASSERT_NO_FATAL_FAILURE(add_music_folder(music_.path(), kTracks));
  ASSERT_NO_FATAL_FAILURE(show_all_tracks_on_one_page(kTracks));
  struct Target {
    const char* nav_label;
    const char* title;
  };
  for (const Target& target : {Target{"Settings", "Settings"}, Target{"Dashboard", "What are we listening to?"},
                               Target{"Artists", "Artists"}}) {
    SCOPED_TRACE(target.nav_label);
    open("Tracks");
    wait_for_text(".view-title", "All tracks");
    EXPECT_EQ(run_async(kScrollContent, {2000}), 2000) << "the track list is too short to scroll 2,000 px";
    open(target.nav_label);
    wait_for_text(".content .view-title", target.title);
    const json placement = content_placement();
    EXPECT_EQ(placement["scrollTop"], 0);
    ASSERT_TRUE(placement["titleBelowTop"].is_number()) << placement.dump();
    EXPECT_GE(placement["titleBelowTop"].get<double>(), 0) << "the header is scrolled out of sight";
  }
}

TEST_F(UiFaults, CjkTitlesAndTheAlbumPauseSymbolAreDrawnWithRealGlyphs) {
  ASSERT_NO_FATAL_FAILURE(add_music_folder(music_.path(), kTracks));
  open("Tracks");
  ASSERT_TRUE(set_field("input.tracks-search", "の"));
  wait_for_text(".tracks-pagination-summary", "Showing 1-2 of 2 tracks");
  wait_for_text(".track-row .track-title", kCjkTitles[0]);
  EXPECT_EQ(undrawn_characters(".track-row .track-title"), json::array());
  // The check itself sees a character that no font has.
  ASSERT_TRUE(session_->execute(R"JS(
    const probe = document.createElement('span');
    probe.className = 'glyph-probe';
    probe.textContent = 'a\u{E000}';
    document.body.append(probe);
  )JS"));
  EXPECT_EQ(undrawn_characters(".glyph-probe"), json::array({"\uE000"}));
  ASSERT_TRUE(session_->execute("document.querySelector('.glyph-probe').remove();"));
  photograph("ui-cjk-title.png");

  open("Albums");
  ASSERT_TRUE(click(".card", kCjkAlbum));
  wait_for_text(".album-hero-title", kCjkAlbum);
  ASSERT_TRUE(click(".album-hero-actions .primary-button", "Play"));
  wait_for_text(".album-hero-actions .primary-button", "⏸ Pause");
  wait_for_text(".player-bar", kCjkTitles[0]);
  EXPECT_EQ(undrawn_characters(".album-hero-actions .primary-button"), json::array());
  EXPECT_EQ(undrawn_characters(".album-hero-title"), json::array());
  photograph("ui-album-pause.png");
}

TEST_F(UiFaults, TheNewPlaylistNameIsSelectedSoTypingReplacesIt) {
  ASSERT_TRUE(click(".nav-new-playlist"));
  wait_for_text(".playlist-target .modal-title", "New playlist");
  const auto focused = session_->execute(kFocusedField);
  ASSERT_TRUE(focused) << focused.error().full_text();
  const json& before = *focused;
  ASSERT_EQ(before["isNameField"], true) << before.dump();
  const auto suggested = before["value"].get<std::string>();
  ASSERT_FALSE(suggested.empty());
  EXPECT_EQ(before["selectionStart"], 0) << before.dump();
  EXPECT_EQ(before["selectionEnd"], json(suggested.size())) << before.dump();

  ASSERT_TRUE(session_->type_keys("Late shift"));
  EXPECT_EQ(run_async(kWaitForTypedText, {"Late shift"}), "Late shift")
      << "typing did not replace \"" << suggested << "\"";

  ASSERT_TRUE(click(".playlist-target .primary-button", "Create playlist"));
  wait_for_text(".sidebar-playlists .nav-item", "≣Late shift0");
}

TEST_F(UiFaults, AnAlbumWithALineBreakInAFileNamePlaysInOrder) {
  ASSERT_NO_FATAL_FAILURE(add_music_folder(music_.path(), kTracks));
  open("Albums");
  ASSERT_TRUE(click(".card", kOddAlbum));
  wait_for_text(".album-hero-title", kOddAlbum);
  ASSERT_TRUE(click(".album-hero-actions .primary-button", "Play"));
  wait_for_text(".album-hero-actions .primary-button", "⏸ Pause");
  wait_for_text(".player-bar", kOddTitles[0]);

  // The player holds the odd file at the page's first queue entry.
  const fs::path first = music_.path() / kOddAlbum / kOddFiles[0];
  json state;
  for (int attempt = 0; attempt < 100; ++attempt) {
    state = invoke("get_playback_state");
    if (state.contains("ok") && state["ok"]["path"] == first.string()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(state.contains("ok")) << state.dump();
  EXPECT_EQ(state["ok"]["path"], first.string());
  EXPECT_EQ(state["ok"]["playlist_position"], 0);

  // The next entry is the one after it in the page's queue.
  ASSERT_TRUE(click(".player-bar button[aria-label=\"Next\"]"));
  wait_for_text(".player-bar", kOddTitles[1]);
  const fs::path second = music_.path() / kOddAlbum / kOddFiles[1];
  for (int attempt = 0; attempt < 300; ++attempt) {
    state = invoke("get_playback_state");
    if (state.contains("ok") && state["ok"]["playlist_position"] == 1) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // Once at the second entry, the player names its file even while it is still opening it.
  EXPECT_EQ(state["ok"]["playlist_position"], 1) << state.dump();
  EXPECT_EQ(state["ok"]["path"], second.string()) << state.dump();
}

// Toasts once lay over the header's actions: a toast covered a playlist's
// Rename and Delete, and a click meant for a toast that went just then
// deleted the playlist.
TEST_F(UiFaults, ToastsLeaveThePlaylistActionsAndTheEndOfTheContentUncovered) {
  ASSERT_NO_FATAL_FAILURE(add_music_folder(music_.path(), kTracks));
  const json library = invoke("bootstrap_cached_app_state");
  ASSERT_TRUE(library.contains("ok")) << library.dump().substr(0, 2000);
  json paths = json::array();
  for (const json& track : library["ok"]["bootstrap"]["library"]["tracks"]) paths.push_back(track["path"]);
  ASSERT_TRUE(invoke("create_playlist", {{"name", "Night shift"}, {"trackPaths", paths}}).contains("ok"));
  ASSERT_TRUE(reload_page());
  ASSERT_TRUE(click(".sidebar-playlists .nav-item", "Night shift"));
  wait_for_text(".view-title", "Night shift");

  ASSERT_TRUE(click(".player-bar button[aria-label=\"Repeat off\"]"));
  EXPECT_EQ(controls_under_the_toast(".view-header button, .tracks-playlist-actions button, .sidebar button, "
                                     ".player-bar button, .player-bar input",
                                     {"Rename", "Delete"}),
            std::vector<std::string>{});
  photograph("ui-toast-playlist.png");

  // At the end of the content nothing needs to stay beneath a toast.
  EXPECT_GT(run_async(kScrollContent, {1000000}), 0);
  ASSERT_TRUE(click(".player-bar button[aria-label=\"Repeat all\"]"));
  wait_for_text(".app-toast-message", "Repeat one");
  EXPECT_EQ(controls_under_the_toast("button, input, select, a[href]"), std::vector<std::string>{});
  photograph("ui-toast-list-end.png");
}

}  // namespace
}  // namespace dusklane::e2e
