#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "shell/embedded_files.hpp"

namespace dusklane::shell {

// Name of the script message channel between the page bridge and the shell.
inline constexpr std::string_view kMessageChannel = "dusklane";
// Event on which the shell tells the page that the window theme changed.
inline constexpr std::string_view kThemeChangedEvent = "dusklane://theme-changed";

// Where the web interface's build puts the page bridge (ui/src/bridge/injected),
// the script injected at document start into the main frame; it defines
// window.__DUSKLANE__ (invoke, listen, window and dialog operations).
inline constexpr std::string_view kPageBridgePath = "/page-bridge.js";

// The page bridge's source from the embedded files; none when they have none.
std::optional<std::string> page_bridge_source(const EmbeddedFiles& files);

// Function body the shell calls to hand an event to the page; it receives
// `event` and `payload` (JSON text) as arguments, never as pasted source.
std::string_view page_event_delivery_body();

}  // namespace dusklane::shell
