#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/error.hpp"
#include "shell/embedded_files.hpp"

namespace dusklane {

// The one window the program has.
struct WindowDefinition {
  std::string label;
  std::string title;
  int width = 0;  // logical pixels
  int height = 0;
  std::string page;  // an embedded file, without the leading "/"
};

// The fixed description of the program handed to the shell: identity, the
// window and the embedded web files. Built once at start-up.
struct AppContext {
  std::string product_name;
  std::string version;
  std::string description;
  std::string identifier;  // names the per-user app data directory
  WindowDefinition window;
  // The window's icon, square RGBA rows (see window_icon.hpp).
  std::span<const std::uint8_t> window_icon;
  shell::EmbeddedFiles files{{}};
};

// The application identifier and the identifiers earlier releases kept
// their data under, newest first.
inline constexpr std::string_view kAppIdentifier = "org.dusklane.audiolibrary";
inline constexpr std::string_view kLegacyAppIdentifiers[] = {"org.dusklane.player", "org.dusklane.desktop"};

AppContext build_app_context(shell::EmbeddedFiles files);

}  // namespace dusklane
