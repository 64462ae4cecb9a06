#include "app/window_icon.hpp"

#include <algorithm>
#include <cmath>

namespace dusklane {
namespace {

struct Colour {
  float r, g, b;
};

Colour mix(Colour a, Colour b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// The sky runs from the top-left corner to the bottom-right one through the
// mark's three colours.
Colour sky(float x, float y) {
  constexpr Colour kNight{0x2a, 0x14, 0x57}, kDusk{0x8f, 0x55, 0xff}, kHorizon{0x10, 0xbf, 0xe9};
  const float t = (x + y) / (2.0f * kWindowIconSize);
  return t < 0.55f ? mix(kNight, kDusk, t / 0.55f) : mix(kDusk, kHorizon, (t - 0.55f) / 0.45f);
}

WindowIcon draw() {
  constexpr Colour kSunTop{0xff, 0xd6, 0xf4}, kSunBottom{0xff, 0x7a, 0xd9}, kHills{0x0b, 0x0f, 0x24};
  constexpr float kSunX = 16.0f, kSunY = 17.0f, kSunRadius = 8.0f;
  WindowIcon pixels{};
  for (int row = 0; row < kWindowIconSize; ++row) {
    for (int column = 0; column < kWindowIconSize; ++column) {
      const float x = column + 0.5f, y = row + 0.5f;
      Colour colour = sky(x, y);
      // The sun's edge is blended over one pixel so it looks round.
      const float inside = std::clamp(kSunRadius + 0.5f - std::hypot(x - kSunX, y - kSunY), 0.0f, 1.0f);
      colour = mix(colour, mix(kSunTop, kSunBottom, (y - kSunY + kSunRadius) / (2 * kSunRadius)), inside * 0.92f);
      // A gentle hill line over the bottom quarter.
      const float ridge = 25.0f + 1.5f * std::sin(x / 5.0f);
      colour = mix(colour, kHills, std::clamp(y - ridge + 0.5f, 0.0f, 1.0f) * 0.95f);
      std::uint8_t* pixel = &pixels[(row * kWindowIconSize + column) * 4];
      pixel[0] = static_cast<std::uint8_t>(std::lround(colour.r));
      pixel[1] = static_cast<std::uint8_t>(std::lround(colour.g));
      pixel[2] = static_cast<std::uint8_t>(std::lround(colour.b));
      pixel[3] = 0xff;
    }
  }
  return pixels;
}

}  // namespace

const WindowIcon& window_icon() {
  static const WindowIcon icon = draw();
  return icon;
}

}  // namespace dusklane
