#pragma once

#include <string_view>

namespace dusklane::shell {

// Name of the script message channel between the page shim and the shell.
inline constexpr std::string_view kMessageChannel = "dusklane";
// Event on which the shell tells the page that the window theme changed.
inline constexpr std::string_view kThemeChangedEvent = "dusklane://theme-changed";

// The script injected at document start into the main frame; it defines
// window.__DUSKLANE__ (invoke, listen, window and dialog operations).
std::string_view page_shim_source();

// Function body the shell calls to hand an event to the page; it receives
// `event` and `payload` (JSON text) as arguments, never as pasted source.
std::string_view page_event_delivery_body();

}  // namespace dusklane::shell
