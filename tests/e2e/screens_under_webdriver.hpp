#pragma once

// Steps through the program's screens that several end-to-end tests take.

#include <string>

#include "e2e/program_under_webdriver.hpp"

namespace dusklane::e2e {

// Answers after the next two animation frames, once what the page shows has
// been painted.
inline constexpr const char* kAfterPaint = R"JS(
  const [done] = arguments;
  requestAnimationFrame(() => requestAnimationFrame(() => done(true)));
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

  // save_screenshot once the screen just reached is painted: a screenshot
  // taken at once may still show the screen before.
  void save_painted_screenshot(const std::string& name) {
    ASSERT_EQ(run_async(kAfterPaint, nlohmann::json::array()), true);
    save_screenshot(name);
  }
};

}  // namespace dusklane::e2e
