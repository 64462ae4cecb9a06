// Loudness measurement: the gain rule, the meter on known signals, reading
// the decoded stream and ffmpeg's reports, and the agreement of the meter the
// runs use with ffmpeg's two.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <span>
#include <limits>
#include <regex>
#include <string>
#include <vector>

#include "analysis/loudness.hpp"
#include "analysis/r128_meter.hpp"
#include "analysis/wav_stream.hpp"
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

// Interleaved frames of `seconds` at `rate`: each channel's sample at frame
// i is `channel(c, i)`.
template <class F>
std::vector<float> frames(unsigned rate, unsigned channels, double seconds, F channel) {
  const std::size_t count = static_cast<std::size_t>(rate * seconds);
  std::vector<float> out(count * channels);
  for (std::size_t i = 0; i < count; ++i) {
    for (unsigned c = 0; c < channels; ++c) out[i * channels + c] = static_cast<float>(channel(c, i));
  }
  return out;
}

double sine(double dbfs, double hz, unsigned rate, std::size_t i, double phase = 0) {
  return std::pow(10.0, dbfs / 20.0) * std::sin(2 * M_PI * hz * static_cast<double>(i) / rate + phase);
}

TEST(R128Meter, ReadsKnownSignals) {
  struct Case {
    const char* name;
    unsigned rate, channels;
    std::uint32_t mask;
    std::vector<float> samples;
    double lufs, peak_db;  // -inf: none; NaN: not checked
  };
  const auto tone = [](double dbfs, unsigned rate = 48000) {
    return [=](unsigned, std::size_t i) { return sine(dbfs, 1000, rate, i); };
  };
  // -36 dBFS for 4 s, -23 dBFS for 20 s, -36 dBFS for 4 s: the quiet parts
  // fall under the relative gate (without it: -24.4).
  std::vector<float> gated = frames(48000, 2, 4, tone(-36));
  for (const auto& part : {frames(48000, 2, 20, tone(-23)), frames(48000, 2, 4, tone(-36))}) {
    gated.insert(gated.end(), part.begin(), part.end());
  }
  const std::vector<Case> cases{
      {"1 kHz at -23 dBFS in both channels", 48000, 2, 0x3, frames(48000, 2, 5, tone(-23)), -23.0, -23.0},
      {"the same at 44.1 kHz", 44100, 2, 0x3, frames(44100, 2, 5, tone(-23, 44100)), -23.0, -23.0},
      {"1 kHz at -33 dBFS in one channel of two", 48000, 2, 0,
       frames(48000, 2, 5, [](unsigned c, std::size_t i) { return c == 0 ? sine(-33, 1000, 48000, i) : 0.0; }),
       -36.0, -33.0},
      {"quiet parts under the relative gate", 48000, 2, 0x3, gated, -23.0, -23.0},
      {"silence", 44100, 2, 0x3, std::vector<float>(44100 * 2 * 5, 0.0f), -kInf, -kInf},
      {"quieter than the absolute gate", 44100, 2, 0x3, frames(44100, 2, 5, tone(-80, 44100)), -kInf, -80.0},
      {"shorter than one block", 48000, 1, 0x4, frames(48000, 1, 0.3, tone(-20)), -kInf, -20.0},
      // A quarter of the rate, 45 degrees off the samples: they all lie 3 dB
      // under the peaks between them.
      {"a peak between samples", 44100, 1, 0x4,
       frames(44100, 1, 2, [](unsigned, std::size_t i) { return sine(-6, 44100 / 4.0, 44100, i, M_PI / 4); }),
       kNaN, -6.0},
      {"the last of three channels, which has no partner", 48000, 3, 0x7,
       frames(48000, 3, 5, [](unsigned c, std::size_t i) { return c == 2 ? sine(-23, 1000, 48000, i) : 0.0; }),
       -26.0, -23.0},
      {"the low-frequency channel of 5.1 is left out", 48000, 6, 0x3F,
       frames(48000, 6, 3, [](unsigned c, std::size_t i) { return c == 3 ? sine(-10, 1000, 48000, i) : 0.0; }),
       -kInf, -10.0},
      {"a surround channel of 5.1 counts 1.41 times", 48000, 6, 0x3F,
       frames(48000, 6, 3, [](unsigned c, std::size_t i) { return c == 4 ? sine(-23, 1000, 48000, i) : 0.0; }),
       -26.0 + 10 * std::log10(1.41), -23.0},
  };
  for (const Case& c : cases) {
    R128Meter meter(c.rate, c.channels, c.mask);
    // Uneven pieces, so that blocks and steps straddle them.
    const std::span<const float> all(c.samples);
    for (std::size_t at = 0; at < all.size(); at += 1237 * c.channels) {
      meter.add(all.subspan(at, std::min<std::size_t>(1237 * c.channels, all.size() - at)));
    }
    if (std::isnan(c.lufs)) {
    } else if (std::isinf(c.lufs)) {
      EXPECT_EQ(meter.integrated_lufs(), c.lufs) << c.name;
    } else {
      EXPECT_NEAR(meter.integrated_lufs(), c.lufs, 0.1) << c.name;
    }
    if (std::isinf(c.peak_db)) {
      EXPECT_EQ(meter.true_peak_db(), c.peak_db) << c.name;
    } else {
      EXPECT_NEAR(meter.true_peak_db(), c.peak_db, 0.1) << c.name;
    }
  }
}

// The header ffmpeg writes for 32-bit float samples on a pipe (sizes
// unknown), with a chunk before the samples.
std::string wav_header(std::uint16_t channels, std::uint32_t rate, std::uint16_t tag = 0xFFFE, std::uint16_t sub = 3) {
  std::string h;
  const auto u16 = [&](std::uint32_t v) { h.push_back(char(v & 0xFF)), h.push_back(char(v >> 8 & 0xFF)); };
  const auto u32 = [&](std::uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
  h += "RIFF";
  u32(0xFFFFFFFF);
  h += "WAVEfmt ";
  u32(40);
  u16(tag), u16(channels), u32(rate), u32(rate * channels * 4), u16(channels * 4), u16(32);
  u16(22), u16(32), u32(channels == 2 ? 0x3 : 0x4), u16(sub);
  h += std::string("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
  h += "LIST";
  u32(3);
  h += std::string("abc\0", 4);  // odd size, padded
  h += "data";
  u32(0xFFFFFFFF);
  return h;
}

TEST(WavFloatStream, ReadsTheHeaderAndWholeFramesInAnyPieces) {
  const std::vector<float> samples{0.5f, -0.5f, 0.25f, -0.25f, 1.0f, -1.0f};
  std::string bytes = wav_header(2, 44100);
  bytes.append(reinterpret_cast<const char*>(samples.data()), samples.size() * 4);
  for (std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{7}, bytes.size()}) {
    WavFloatStream stream;
    std::vector<float> got;
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
      auto frames = stream.push(std::string_view(bytes).substr(at, piece));
      ASSERT_TRUE(frames) << piece << ": " << error_text(frames.error());
      EXPECT_EQ(frames->size() % 2, 0u) << piece;
      got.insert(got.end(), frames->begin(), frames->end());
    }
    ASSERT_TRUE(stream.format()) << piece;
    EXPECT_EQ(stream.format()->sample_rate, 44100u);
    EXPECT_EQ(stream.format()->channels, 2u);
    EXPECT_EQ(stream.format()->channel_mask, 0x3u);
    EXPECT_EQ(got, samples) << piece;
  }

  for (const std::string& wrong : {wav_header(2, 44100, 1, 3), wav_header(2, 44100, 0xFFFE, 1),
                                   wav_header(0, 44100), wav_header(2, 0), std::string("RIFX....WAVEfmt ")}) {
    WavFloatStream stream;
    EXPECT_FALSE(stream.push(wrong));
    EXPECT_FALSE(stream.push(std::string(8, '\0'))) << "stays failed";
  }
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

TEST_F(Meters, AgreeOnVariedFiles) {
  const std::vector<fs::path> files{
      testing::make_from_source(dir_ / "tone.wav", "sine=f=440:r=44100", 10, "volume=-6dB"),
      testing::make_from_source(dir_ / "pink.flac", "anoisesrc=c=pink:a=0.3:r=48000:seed=3", 10, "pan=stereo|c0=c0|c1=c0"),
      testing::make_from_source(dir_ / "square.mp3", "aevalsrc=exprs='0.9*sgn(sin(2*PI*110*t))':s=44100", 10),
      testing::make_click_track(dir_ / "clicks.m4a", 128, 10),
      testing::make_from_source(dir_ / "quiet.flac", "sine=f=1000:r=44100", 10, "volume=-40dB"),
      testing::make_from_source(dir_ / "short.wav", "sine=f=3000:r=22050", 3),
      testing::make_from_source(dir_ / "mix.mp3", "anoisesrc=c=brown:a=0.5:r=44100:seed=5", 12,
                                "volume='if(lt(mod(t,2),1),1,0.1)':eval=frame"),
  };
  for (const fs::path& file : files) {
    auto ours = measure(file, LoudnessMeter::in_process);
    auto ebur128 = measure(file, LoudnessMeter::ebur128);
    auto loudnorm = measure(file, LoudnessMeter::loudnorm);
    ASSERT_TRUE(ours) << file << ": " << error_text(ours.error());
    ASSERT_TRUE(ebur128) << file << ": " << error_text(ebur128.error());
    ASSERT_TRUE(loudnorm) << file << ": " << error_text(loudnorm.error());
    EXPECT_NEAR(ebur128->integrated_lufs, loudnorm->integrated_lufs, 0.2f) << file;
    EXPECT_NEAR(ebur128->true_peak_db, loudnorm->true_peak_db, 0.2f) << file;
    // The filter meter prints one decimal; the normaliser measures after
    // upsampling to 192 kHz, which moves gate-edge blocks of a pulsing file
    // (mix.mp3) by up to a tenth.
    EXPECT_NEAR(ours->integrated_lufs, ebur128->integrated_lufs, 0.06f) << file;
    EXPECT_NEAR(ours->integrated_lufs, loudnorm->integrated_lufs, 0.15f) << file;
    // ffmpeg's resampler rings at a tone's abrupt start (short.wav: it reads
    // -17.6 dB where the peak is -18.06 dB, ours -17.97).
    EXPECT_NEAR(ours->true_peak_db, loudnorm->true_peak_db, 0.4f) << file;
  }
}

TEST_F(Meters, ReportFailuresAsTheSummaryExpects) {
  const fs::path garbage = dir_ / "garbage.m4a";
  library::testing::write_file(garbage, std::string(8192, 'x'));
  const fs::path silent = testing::make_silence(dir_ / "silent.wav", 5);
  for (LoudnessMeter meter : {LoudnessMeter::in_process, LoudnessMeter::ebur128, LoudnessMeter::loudnorm}) {
    auto broken = measure(garbage, meter);
    ASSERT_FALSE(broken);
    EXPECT_EQ(summarize_analysis_error(error_text(broken.error()), kLoudnessFailureFallback),
              "File appears corrupted or incomplete.");
    auto quiet = measure(silent, meter);
    ASSERT_TRUE(quiet) << error_text(quiet.error());
    EXPECT_EQ(quiet->true_peak_db, -kInf);
  }
}

TEST_F(Meters, DamagedFilesFailWithTheTextsOfTheFilterMeter) {
  const fs::path whole = testing::make_click_track(dir_ / "whole.m4a", 120, 10);
  std::ifstream in(whole, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), {}};
  const std::vector<std::pair<std::string, std::string>> files{
      {"empty.flac", ""},
      {"text.mp3", "not audio at all\n"},
      {"cut.m4a", bytes.substr(0, bytes.size() / 2)},
      {"header-only.flac", "fLaC" + std::string(64, '\0')},
  };
  for (const auto& [name, content] : files) {
    library::testing::write_file(dir_ / name, content);
    auto ours = measure(dir_ / name, LoudnessMeter::in_process);
    auto filter = measure(dir_ / name, LoudnessMeter::ebur128);
    ASSERT_FALSE(filter) << name;
    ASSERT_FALSE(ours) << name;
    // The same lines, but for the addresses in ffmpeg's context tags.
    const auto text = [](const Error& error) {
      return std::regex_replace(summarize_analysis_error(error_text(error), kLoudnessFailureFallback),
                                std::regex("@ 0x[0-9a-f]+"), "@ 0x");
    };
    EXPECT_EQ(text(ours.error()), text(filter.error())) << name;
  }
}

}  // namespace
}  // namespace dusklane::analysis
