// Loudness measurement: the gain rule, reading both meters' reports, and
// the agreement of the ebur128 meter the runs use with loudnorm.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "analysis/loudness.hpp"
#include "analysis_fixtures.hpp"
#include "library/audio_fixtures.hpp"

namespace dusklane::analysis {
namespace {

namespace fs = std::filesystem;
using library::testing::TempDir;
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(TargetGain, BringsTracksToTheTargetWithoutLiftingPeaks) {
  const std::vector<std::tuple<float, float, float>> cases{
      {-23.0f, -4.5f, 3.0f - 1.0f},  // min(3.0, 3.5) = 3.0, limited to +2
      {-21.0f, -4.5f, 1.0f},
      {-10.0f, -0.2f, -10.0f},
      {-40.0f, -30.0f, 2.0f},
      {-1.0f, 3.0f, -19.0f},
      {5.0f, 6.0f, -24.0f},
      {-kInf, -kInf, 2.0f},  // a silent track
      {kNaN, -6.0f, 2.0f},   // NaN gives way to the other operand
      {-14.0f, kNaN, -6.0f},
  };
  for (const auto& [integrated, peak, gain] : cases) {
    EXPECT_FLOAT_EQ(target_gain_db(integrated, peak), gain) << integrated << " / " << peak;
  }
  EXPECT_TRUE(std::isnan(target_gain_db(kNaN, kNaN)));
}

TEST(LoudnormReport, FindsTheJsonBlockAndReadsItsTwoMembers) {
  EXPECT_EQ(extract_json_block("noise {\"a\": {}} tail"), std::optional<std::string_view>("{\"a\": {}}"));
  EXPECT_EQ(extract_json_block("} before {"), std::nullopt);
  EXPECT_EQ(extract_json_block("no braces"), std::nullopt);

  struct Case {
    std::string json;
    std::optional<std::pair<float, float>> stats;
    std::string error;
  };
  const std::vector<Case> cases{
      {R"({"input_i" : "-27.75", "input_tp" : " -24.06 ", "other": 3})", std::pair{-27.75f, -24.06f}, ""},
      {R"(["-23.0", "-4.5"])", std::pair{-23.0f, -4.5f}, ""},
      {R"({"input_i": "-inf", "input_tp": "-inf"})", std::pair{-kInf, -kInf}, ""},
      {R"({"input_i": -27.75, "input_tp": "-24.06"})", std::nullopt, std::string(kUnreadableStats)},
      {R"({"input_i": "-27.75"})", std::nullopt, std::string(kUnreadableStats)},
      {R"({"input_i": "-1", "input_i": "-2", "input_tp": "-3"})", std::nullopt, std::string(kUnreadableStats)},
      {R"({"input_i": "-27.75", "input_tp": "-24.06",})", std::nullopt, std::string(kUnreadableStats)},
      {R"({"input_i": "loud", "input_tp": "-24.06"})", std::nullopt, std::string(kUnreadableLoudness)},
      {R"({"input_i": "-20", "input_tp": "+1"})", std::nullopt, std::string(kUnreadablePeak)},
  };
  for (const Case& c : cases) {
    auto stats = read_loudnorm_stats(c.json);
    if (c.stats) {
      ASSERT_TRUE(stats) << c.json << ": " << error_text(stats.error());
      EXPECT_EQ(stats->integrated_lufs, c.stats->first) << c.json;
      EXPECT_EQ(stats->true_peak_db, c.stats->second) << c.json;
    } else {
      ASSERT_FALSE(stats) << c.json;
      EXPECT_EQ(error_text(stats.error()), c.error) << c.json;
    }
  }
}

TEST(Ebur128Summary, ReadsIntegratedLoudnessAndTruePeak) {
  const std::string summary =
      "[info] Input #0, wav, from 'Summary: I: 5.wav':\n"
      "[Parsed_ebur128_0 @ 0x1] [info] Summary:\n\n"
      "  Integrated loudness:\n    I:         -27.8 LUFS\n    Threshold: -37.8 LUFS\n\n"
      "  Loudness range:\n    LRA:         0.0 LU\n\n"
      "  True peak:\n    Peak:       -inf dBFS\n";
  auto stats = read_ebur128_summary(summary);
  ASSERT_TRUE(stats) << error_text(stats.error());
  EXPECT_FLOAT_EQ(stats->integrated_lufs, -27.8f);
  EXPECT_EQ(stats->true_peak_db, -kInf);

  auto none = read_ebur128_summary("[info] nothing here\n");
  ASSERT_FALSE(none);
  EXPECT_EQ(error_text(none.error()), kNoLoudnessStats);
}

TEST(LoudnessCommand, KeepsTheLoudnormArgumentsWhereTheFilterSupportsThem) {
  const auto with_stats_file = loudness_arguments("ffmpeg", "/m/a.flac", {LoudnessMeter::loudnorm, true});
  EXPECT_EQ(with_stats_file,
            (std::vector<std::string>{"ffmpeg", "-v", "error", "-nostats", "-nostdin", "-protocol_whitelist",
                                      "file,pipe", "-i", "/m/a.flac", "-af",
                                      "loudnorm=I=-20:TP=-1:LRA=11:print_format=json:stats_file=-", "-f", "null",
                                      "-"}));
  const auto ebur128 = loudness_arguments("ffmpeg", "/m/a.flac", {LoudnessMeter::ebur128, false});
  EXPECT_EQ(ebur128[ebur128.size() - 4], "ebur128=peak=true:framelog=verbose");
}

class Meters : public ::testing::Test {
 protected:
  Result<LoudnessStats> measure(const fs::path& file, LoudnessMeter meter) {
    MeterCommand command{meter, meter == LoudnessMeter::loudnorm && loudnorm_has_stats_file("ffmpeg")};
    return measure_loudness("ffmpeg", file.string(), command, Clock::now() + std::chrono::seconds(60),
                            std::chrono::seconds(60));
  }
  TempDir dir_;
};

TEST_F(Meters, Ebur128AgreesWithLoudnormOnVariedFiles) {
  const std::vector<fs::path> files{
      testing::make_from_source(dir_ / "tone.wav", "sine=f=440:r=44100", 10, "volume=-6dB"),
      testing::make_from_source(dir_ / "pink.flac", "anoisesrc=c=pink:a=0.3:r=48000", 10, "pan=stereo|c0=c0|c1=c0"),
      testing::make_from_source(dir_ / "square.mp3", "aevalsrc=exprs='0.9*sgn(sin(2*PI*110*t))':s=44100", 10),
      testing::make_click_track(dir_ / "clicks.m4a", 128, 10),
      testing::make_from_source(dir_ / "quiet.flac", "sine=f=1000:r=44100", 10, "volume=-40dB"),
      testing::make_from_source(dir_ / "short.wav", "sine=f=3000:r=22050", 3),
      testing::make_from_source(dir_ / "mix.mp3", "anoisesrc=c=brown:a=0.5:r=44100", 12,
                                "volume='if(lt(mod(t,2),1),1,0.1)':eval=frame"),
  };
  for (const fs::path& file : files) {
    auto ebur128 = measure(file, LoudnessMeter::ebur128);
    auto loudnorm = measure(file, LoudnessMeter::loudnorm);
    ASSERT_TRUE(ebur128) << file << ": " << error_text(ebur128.error());
    ASSERT_TRUE(loudnorm) << file << ": " << error_text(loudnorm.error());
    EXPECT_NEAR(ebur128->integrated_lufs, loudnorm->integrated_lufs, 0.2f) << file;
    EXPECT_NEAR(ebur128->true_peak_db, loudnorm->true_peak_db, 0.2f) << file;
  }
}

TEST_F(Meters, ReportFailuresAsTheSummaryExpects) {
  const fs::path garbage = dir_ / "garbage.m4a";
  library::testing::write_file(garbage, std::string(8192, 'x'));
  const fs::path silent = testing::make_silence(dir_ / "silent.wav", 5);
  for (LoudnessMeter meter : {LoudnessMeter::ebur128, LoudnessMeter::loudnorm}) {
    auto broken = measure(garbage, meter);
    ASSERT_FALSE(broken);
    EXPECT_EQ(summarize_analysis_error(error_text(broken.error()), kLoudnessFailureFallback),
              "File appears corrupted or incomplete.");
    auto quiet = measure(silent, meter);
    ASSERT_TRUE(quiet) << error_text(quiet.error());
    EXPECT_EQ(quiet->true_peak_db, -kInf);
  }
}

}  // namespace
}  // namespace dusklane::analysis
