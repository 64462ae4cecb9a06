// The audio filter chain text.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "mpv/filters.hpp"

namespace dusklane::mpv {
namespace {

// Pins the text of the audio filter chain and the rules for the numbers that go into it. The gain
// and equalizer parts are built apart and then joined into one labelled graph, so the first test
// compares whole strings, the second only the pre-amplification at the front, and the last the
// gain before it becomes text.
TEST(FilterChain, GainAndEqualizerInOneLabelledGraph) {
  const EqualizerBands vocal = {-0.8f, -0.6f, -0.3f, 0.2f, 1.0f, 1.8f, 2.2f, 1.0f, 0.4f, -0.2f};
  // Ten bands give twelve entries, since the first and last gains are repeated at 0 and 20000 Hz.
  // The loudest band, 2.2, leads to the -0.7dB stage in front.
  EXPECT_EQ(filter_chain(gain_filter(-3.5f), equalizer_filter(vocal)),
            "@tessan_filters:lavfi=[volume@tessan_gain=volume=-3.50dB:precision=float:eval=once,volume=-0.7dB,"
            "firequalizer=gain_entry='entry(0,-0.8);entry(32,-0.8);entry(64,-0.6);entry(125,-0.3);entry(250,0.2);"
            "entry(500,1.0);entry(1000,1.8);entry(2000,2.2);entry(4000,1.0);entry(8000,0.4);entry(16000,-0.2);"
            "entry(20000,-0.2)':delay=0.05:accuracy=4:zero_phase=on]");
  // An absent gain still yields the named volume stage at 0.00dB; only leaving out both parts
  // empties the chain.
  EXPECT_EQ(filter_chain(gain_filter(std::nullopt), std::nullopt),
            "@tessan_filters:lavfi=[volume@tessan_gain=volume=0.00dB:precision=float:eval=once]");
  EXPECT_EQ(filter_chain(std::nullopt, std::nullopt), json::Value::Array{});
}

TEST(FilterChain, PreAmplificationFollowsTheLoudestBand) {
  struct Case {
    EqualizerBands bands;
    const char* preamp;
  };
  const Case cases[] = {
      {{2.3f, 2.6f, 2.2f, 1.4f, 0.5f, 0.0f, 0.0f, -0.2f, -0.3f, 0.0f}, "volume=-0.8dB,"},
      {{12, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "volume=-1.5dB,"},          // capped at 1.5
      {{-3, -2, -1, -1, -1, -1, -1, -1, -1, -1}, "volume=0.0dB,"},  // nothing above 0
  };
  for (const auto& c : cases) EXPECT_TRUE(equalizer_filter(c.bands).starts_with(c.preamp)) << c.preamp;
}

TEST(GainNormalisation, SmallOrNonFiniteGainsAreNoneLargeOnesClamped) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    std::optional<float> in;
    std::optional<float> out;
  };
  // 0.05 is the smallest gain kept, and 24 the limit either way. Infinity is dropped like NaN, not
  // clamped to 24.
  const Case cases[] = {{std::nullopt, std::nullopt},
                        {0.04f, std::nullopt},
                        {-0.04f, std::nullopt},
                        {nan, std::nullopt},
                        {inf, std::nullopt},
                        {0.05f, 0.05f},
                        {30.0f, 24.0f},
                        {-30.0f, -24.0f},
                        {-3.5f, -3.5f}};
  for (const auto& c : cases) {
    EXPECT_EQ(normalize_gain(c.in), c.out) << (c.in ? *c.in : -999.0f);
  }
  EXPECT_EQ(gain_text(3.0f), "3.00dB");
  EXPECT_EQ(gain_text(std::nullopt), "0.00dB");
}

}  // namespace
}  // namespace dusklane::mpv
