#pragma once

#include <array>
#include <cstdint>

namespace dusklane {

// The window's icon: the program's mark (a dusk sky with a low sun over dark
// hills) drawn at 32 x 32 pixels, RGBA, 8 bits per channel, fully opaque.
inline constexpr int kWindowIconSize = 32;
using WindowIcon = std::array<std::uint8_t, kWindowIconSize * kWindowIconSize * 4>;

const WindowIcon& window_icon();

}  // namespace dusklane
