#pragma once

// Steps through the program's screens that several end-to-end tests take.

#include <string>

#include "e2e/program_under_webdriver.hpp"

namespace dusklane::e2e {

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
};

}  // namespace dusklane::e2e
