#pragma once

// Steps through the program's screens that several end-to-end tests take,
// and the page scripts they share.

#include <filesystem>
#include <string>

#include "e2e/program_under_webdriver.hpp"

namespace dusklane::e2e {

// Waits for the next frames and for finished transitions, so a picture shows
// the screen at rest (endless animations such as spinners are not waited for).
constexpr const char* kSettle = R"JS(
  const done = arguments[arguments.length - 1];
  const frame = () => new Promise((r) => requestAnimationFrame(() => r()));
  const finite = (a) => a.playState === 'running' && a.effect?.getComputedTiming().iterations !== Infinity;
  (async () => {
    await frame();
    await frame();
    for (let i = 0; i < 40 && document.getAnimations().some(finite); ++i) await new Promise((r) => setTimeout(r, 50));
    done(true);
  })();
)JS";

// Waits until the program has stored the given password (the page saves
// each change of the settings at once).
constexpr const char* kWaitForStoredPassword = R"JS(
  const [password, done] = arguments;
  (async () => {
    for (let i = 0; i < 200; ++i) {
      const state = await window.__DUSKLANE__.invoke('bootstrap_cached_app_state', {}).catch(() => null);
      if (state?.bootstrap?.settings?.tessan_backend_password === password) return done(true);
      await new Promise((r) => setTimeout(r, 100));
    }
    done(false);
  })();
)JS";

class ScreensUnderWebDriver : public ProgramUnderWebDriver {
 protected:
  // Opens a screen from the side bar.
  void open(const std::string& nav_label) { ASSERT_TRUE(click(".nav-item", nav_label)) << nav_label; }

  // Picks the theme on the settings screen and waits until the page uses it.
  void use_theme(const char* button, const char* theme) {
    open("Settings");
    ASSERT_TRUE(click(".settings-tab", "Appearance"));
    ASSERT_TRUE(click(".settings-choice-button", button));
    wait_for_text("html[data-theme=\"" + std::string(theme) + "\"]", "");
  }

  // The native folder dialog cannot be driven, so the page runs the scan
  // command the dialog would lead to, then loads afresh and waits for the
  // side bar's count.
  void add_music_folder(const std::filesystem::path& folder, int tracks) {
    const nlohmann::json scanned = invoke("scan_library", {{"folder", folder.string()}});
    ASSERT_TRUE(scanned.contains("ok")) << scanned.dump().substr(0, 2000);
    ASSERT_EQ(scanned["ok"]["library"]["track_count"], tracks);
    ASSERT_TRUE(reload_page());
    wait_for_text(".sidebar-browse-nav .nav-item", "Tracks" + std::to_string(tracks));
  }

  // Opens the track list with a page size of 100 and waits until it shows
  // all `tracks`.
  void show_all_tracks_on_one_page(int tracks) {
    open("Tracks");
    wait_for_text(".view-title", "All tracks");
    ASSERT_TRUE(click("button.dropdown-trigger[aria-label=\"Page size\"]"));
    ASSERT_TRUE(click(".dropdown-item", "100 tracks"));
    ASSERT_TRUE(wait_until_gone(".dropdown-content"));
    const std::string count = std::to_string(tracks);
    wait_for_text(".tracks-pagination-summary", "Showing 1-" + count + " of " + count + " tracks");
  }
};

}  // namespace dusklane::e2e
