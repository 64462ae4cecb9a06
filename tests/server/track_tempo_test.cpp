// The server's tempo corrections: halving, doubling and resetting a value.

#include <gtest/gtest.h>

#include <limits>

#include "server/track_tempo.hpp"

namespace dusklane::server {
namespace {

TEST(ServerBpmAdjustment, HalvesRoundAwayFromZeroDoublesSaturateAndNeverGoBelowOne) {
  using Limits = std::numeric_limits<std::int64_t>;
  struct Case {
    std::optional<std::int64_t> current;
    TrackBpmAdjustment adjustment;
    std::optional<std::int64_t> expected;
  };
  const std::vector<Case> cases{
      {125, TrackBpmAdjustment::half, 63},
      {1, TrackBpmAdjustment::half, 1},
      {90, TrackBpmAdjustment::double_, 180},
      {Limits::max(), TrackBpmAdjustment::double_, Limits::max()},
      {-40, TrackBpmAdjustment::double_, 1},
      {120, TrackBpmAdjustment::reset, std::nullopt},
      {std::nullopt, TrackBpmAdjustment::reset, std::nullopt},
  };
  for (const Case& c : cases) {
    auto adjusted = adjusted_backend_bpm(c.current, c.adjustment);
    ASSERT_TRUE(adjusted);
    EXPECT_EQ(*adjusted, c.expected) << c.current.value_or(-1);
  }
  for (auto adjustment : {TrackBpmAdjustment::half, TrackBpmAdjustment::double_}) {
    EXPECT_EQ(error_text(adjusted_backend_bpm(std::nullopt, adjustment).error()), "No BPM available for this track");
  }
}

}  // namespace
}  // namespace dusklane::server
