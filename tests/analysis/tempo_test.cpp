// The tempo estimator on synthetic signals and the edge cases of its steps.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "analysis/tempo.hpp"
#include "analysis_fixtures.hpp"

namespace dusklane::analysis {
namespace {

using testing::click_samples;

// expected is the tempo after folding, so it differs from bpm outside the range: 60 comes back as
// 120 and 200 as 100.
struct ClickCase {
  double bpm;
  std::int64_t expected;
};

class ClickTempo : public ::testing::TestWithParam<ClickCase> {};

TEST_P(ClickTempo, FindsTheTempoOfAClickTrack) {
  const auto samples = click_samples(GetParam().bpm, 30);
  auto estimate = estimate_bpm(samples);
  ASSERT_TRUE(estimate) << error_text(estimate.error());
  EXPECT_NEAR(estimate->bpm, GetParam().expected, 1) << "at " << GetParam().bpm << " BPM";
  EXPECT_GE(estimate->confidence, 0.05f);
  EXPECT_LE(estimate->confidence, 0.99f);
}

// Tempi outside 70 to 180 come back folded by octaves.
INSTANTIATE_TEST_SUITE_P(Tempi, ClickTempo,
                         ::testing::Values(ClickCase{72, 72}, ClickCase{90, 90}, ClickCase{100, 100},
                                           ClickCase{120, 120}, ClickCase{128, 128}, ClickCase{140, 140},
                                           ClickCase{160, 160}, ClickCase{174, 174}, ClickCase{60, 120},
                                           ClickCase{200, 100}));

struct FailureCase {
  std::string name;
  std::vector<float> samples;
  std::string_view message;
};

TEST(TempoEstimator, RefusesInputItCannotRead) {
  const std::vector<FailureCase> cases{
      {"1,279 samples", std::vector<float>(1279, 0.5f), kTooShort},
      {"1,280 zeros", std::vector<float>(1280, 0.0f), kNoOnsetPattern},
      {"a minute of zeros", std::vector<float>(11025 * 60, 0.0f), kNoOnsetPattern},
      {"a constant signal", std::vector<float>(11025 * 20, 0.25f), kNoOnsetPattern},
      {"clicks over 17,151 samples (63 frames)",
       [] {
         // Cut to one sample short of 64 frames. As 1,280 samples make two frames and 17,152 make
         // 64, each further frame takes 15,872 / 62 = 256 samples.
         auto s = click_samples(120, 2);
         s.resize(17151);
         return s;
       }(),
       kTooFewFrames},
  };
  for (const FailureCase& c : cases) {
    auto estimate = estimate_bpm(c.samples);
    ASSERT_FALSE(estimate) << c.name;
    EXPECT_EQ(error_text(estimate.error()), c.message) << c.name;
  }
}

// 1,280 samples is the shortest input that is not refused as too short. Which of the two later
// checks stops it is left open, so their order may change without breaking this test.
TEST(TempoEstimator, TwoFramesFailOnOnsetOrFrameCountOnly) {
  auto samples = click_samples(120, 1);
  samples.resize(1280);
  auto estimate = estimate_bpm(samples);
  ASSERT_FALSE(estimate);
  const std::string text = error_text(estimate.error());
  EXPECT_TRUE(text == kNoOnsetPattern || text == kTooFewFrames) << text;
}

// The lower edge of the frame count, one sample above the 17,151 of the refused case. An estimate
// or another failure is accepted here; only kTooFewFrames is ruled out.
TEST(TempoEstimator, SixtyFourFramesPassTheFrameCount) {
  auto samples = click_samples(120, 2);
  samples.resize(17152);
  auto estimate = estimate_bpm(samples);
  if (!estimate) {
    EXPECT_NE(error_text(estimate.error()), kTooFewFrames);
  }
}

TEST(TempoEstimator, HugeSamplesNeverGiveANonFiniteResult) {
  auto samples = click_samples(120, 20);
  // Scaled this far, sums and squares of samples can overflow to infinity and then turn into NaN.
  // The estimator may answer or fail, but an answer must carry a finite confidence.
  for (float& s : samples) s *= std::numeric_limits<float>::max();
  auto estimate = estimate_bpm(samples);
  if (estimate) {
    EXPECT_TRUE(std::isfinite(estimate->confidence));
  } else {
    EXPECT_TRUE(error_text(estimate.error()) == kNotFinite || error_text(estimate.error()) == kNoOnsetPattern)
        << error_text(estimate.error());
  }
}

// Folding comes before rounding: 180.2 lies above 180, so it is halved to 90.1 and gives 90, where
// rounding first would have kept 180. In the same way 69.9 doubles to 139.8 and gives 140. The
// step repeats as needed, 720 to 360 to 180, and both ends of the range stay as they are.
TEST(TempoFolding, FoldsByOctavesIntoRange) {
  const std::vector<std::pair<float, std::int64_t>> cases{
      {179.6f, 180}, {180.2f, 90},  {69.9f, 140}, {2583.984375f / 12.0f, 108}, {70.0f, 70}, {180.0f, 180}, {34.0f, 136},
      {720.0f, 180}, {100.5f, 101}, {99.4f, 99}};
  for (const auto& [raw, folded] : cases) EXPECT_EQ(fold_tempo(raw), folded) << raw;
}

// The index is the lag itself. Lags that are not listed stay zero, and one listed twice keeps its
// last value.
LagTable table_with(std::vector<std::pair<int, float>> values) {
  LagTable table{};
  for (const auto& [lag, value] : values) table[static_cast<std::size_t>(lag)] = value;
  return table;
}

TEST(LagPick, PrefersTheLongerLagOnTiesAndRefinesBetweenNeighbours) {
  auto tie = pick_lag(table_with({{20, 0.6f}, {40, 0.6f}}));
  ASSERT_TRUE(tie);
  EXPECT_EQ(tie->lag, 40);
  EXPECT_FLOAT_EQ(tie->second_peak, 0.6f);

  // Lag 12's left neighbour is the unused lag 11 (0): the refinement leans right.
  auto first = pick_lag(table_with({{12, 0.8f}, {13, 0.4f}}));
  ASSERT_TRUE(first);
  EXPECT_EQ(first->lag, 12);
  // The peak of a parabola through three points: half of left - right, over left - 2 * peak +
  // right. Here that is -0.2 / -1.2, about 0.17 of a lag to the right.
  EXPECT_FLOAT_EQ(first->offset, (0.0f - 0.4f) * 0.5f / (0.0f - 1.6f + 0.4f));

  // Lag 47 counts itself as its right neighbour.
  auto last = pick_lag(table_with({{46, 0.2f}, {47, 0.9f}}));
  ASSERT_TRUE(last);
  EXPECT_EQ(last->lag, 47);
  // This works out as -0.35 / -0.7 = 0.5, right on the limit, so the clamp also takes off any
  // float rounding beyond it.
  EXPECT_FLOAT_EQ(last->offset, std::clamp((0.2f - 0.9f) * 0.5f / (0.2f - 1.8f + 0.9f), -0.5f, 0.5f));

  // A flat neighbourhood gives no offset; neighbours are not second peaks.
  auto flat = pick_lag(table_with({{29, 0.5f}, {30, 1.0f}, {31, 0.5f}, {33, 0.25f}}));
  ASSERT_TRUE(flat);
  EXPECT_FLOAT_EQ(flat->offset, 0.0f);
  EXPECT_FLOAT_EQ(flat->second_peak, 0.25f);

  auto none = pick_lag(LagTable{});
  ASSERT_FALSE(none);
  EXPECT_EQ(error_text(none.error()), kNoOnsetPattern);
}

// 2583.984375 / 12 is 215.33, above 180, so one halving gives 107.67 and rounding 108.
TEST(LagPick, LagTwelveWithoutOffsetIsReportedAs108) {
  LagPeak peak;
  peak.lag = 12;
  EXPECT_NEAR(raw_tempo(peak), 215.33f, 0.01f);
  EXPECT_EQ(fold_tempo(raw_tempo(peak)), 108);
}

// The expected values follow 0.15 + 0.55 * best + 0.3 * (best - second) / max(best, 0.001), capped
// at 0.99. For 0.5 and 0.25 that is 0.15 + 0.275 + 0.15 = 0.575.
TEST(TempoConfidence, CombinesHeightAndDistinctness) {
  const std::vector<std::tuple<float, float, float>> cases{
      {1.0f, 0.0f, 0.99f},  // 1.0 before the clamp
      {0.01f, 0.01f, 0.1555f},
      {0.5f, 0.25f, 0.15f + 0.275f + 0.15f},
      {0.0005f, 0.0f, 0.15f + 0.55f * 0.0005f + 0.3f * 0.5f},  // relative over max(best, 0.001)
      {2.0f, 0.0f, 0.99f},
  };
  for (const auto& [best, second, expected] : cases) {
    EXPECT_NEAR(tempo_confidence(best, second), expected, 1e-6f) << best << " / " << second;
  }
}

}  // namespace
}  // namespace dusklane::analysis
