// Loudness measurement: the gain rule, the meter on known signals, reading
// the decoded stream and ffmpeg's reports, and the agreement of the meter the
// runs use with ffmpeg's two.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <span>
#include <limits>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "analysis/flac_header.hpp"
#include "analysis/loudness.hpp"
#include "analysis/r128_meter.hpp"
#include "analysis/wav_stream.hpp"
#include "analysis_fixtures.hpp"
#include "library/audio_fixtures.hpp"

namespace dusklane::analysis {
namespace {

namespace fs = std::filesystem;
using library::testing::TempDir;
// Checks loudness measurement from the inside out: the gain rule, the parsers for ffmpeg's two
// report formats, the command line, the in-process meter on synthetic signals, and the WAV and
// FLAC header readers that feed it. Helpers build signals and headers byte by byte, so expected
// values follow from arithmetic and not from recorded output. The `Meters` fixture then runs the
// real ffmpeg and holds the in-process meter against the ebur128 and loudnorm filters on the same
// files, both sound and damaged.
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(TargetGain, BringsTracksToTheTargetWithoutLiftingPeaks) {
  // The gain is the smaller of -20 minus the loudness and -1 minus the peak, then held between -24
  // and +2. For 5 and 6 that is min(-25, -7) = -25, raised to -24. For -1 and 3 it is min(-19, -4)
  // = -19, which stays.
  const std::vector<std::tuple<float, float, float>> cases{
      {-23.0f, -4.5f, 3.0f - 1.0f},  // min(3.0, 3.5) = 3.0, limited to +2
      {-21.0f, -4.5f, 1.0f},        {-10.0f, -0.2f, -10.0f}, {-40.0f, -30.0f, 2.0f},
      {-1.0f, 3.0f, -19.0f},        {5.0f, 6.0f, -24.0f},    {-kInf, -kInf, 2.0f},  // a silent track
      {kNaN, -6.0f, 2.0f},  // NaN gives way to the other operand
      {-14.0f, kNaN, -6.0f},
  };
  for (const auto& [integrated, peak, gain] : cases) {
    EXPECT_FLOAT_EQ(target_gain_db(integrated, peak), gain) << integrated << " / " << peak;
  }
  // Checked apart from the table because NaN compares unequal to itself, so a float comparison
  // could not pass.
  EXPECT_TRUE(std::isnan(target_gain_db(kNaN, kNaN)));
}

TEST(LoudnormReport, FindsTheJsonBlockAndReadsItsTwoMembers) {
  // The inner braces show that the block does not stop at the first closing brace. A closing brace
  // that comes before the opening one yields no block.
  EXPECT_EQ(extract_json_block("noise {\"a\": {}} tail"), std::optional<std::string_view>("{\"a\": {}}"));
  EXPECT_EQ(extract_json_block("} before {"), std::nullopt);
  EXPECT_EQ(extract_json_block("no braces"), std::nullopt);

  struct Case {
    std::string json;
    // Loudness first, then true peak; nullopt means that reading must fail with `error`.
    std::optional<std::pair<float, float>> stats;
    std::string error;
  };
  // Values must be JSON strings: a bare number, a missing or repeated member and a trailing comma
  // are refused as unreadable stats. An array is read by position. Spaces around a number are
  // trimmed and -inf is accepted, but a leading plus sign is not. Text that is no number gets an
  // error naming the member at fault.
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
      // Compared exactly, which also works for -inf, where a tolerance would not: the difference
      // of two equal infinities is NaN.
      EXPECT_EQ(stats->integrated_lufs, c.stats->first) << c.json;
      EXPECT_EQ(stats->true_peak_db, c.stats->second) << c.json;
    } else {
      ASSERT_FALSE(stats) << c.json;
      EXPECT_EQ(error_text(stats.error()), c.error) << c.json;
    }
  }
}

TEST(Ebur128Summary, ReadsIntegratedLoudnessAndTruePeak) {
  // The input's file name contains "Summary: I: 5" as a decoy. A reader that took the first match
  // would report 5 instead of -27.8.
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
  // The whole list is compared because order matters to ffmpeg: options ahead of -i apply to the
  // input, those after it to the output. `stats_file=-` sends the report to standard output.
  EXPECT_EQ(with_stats_file,
            (std::vector<std::string>{
                "ffmpeg", "-v", "error", "-nostats", "-nostdin", "-protocol_whitelist", "file,pipe", "-i", "/m/a.flac",
                "-af", "loudnorm=I=-20:TP=-1:LRA=11:print_format=json:stats_file=-", "-f", "null", "-"}));
  const auto ebur128 = loudness_arguments("ffmpeg", "/m/a.flac", {LoudnessMeter::ebur128, false});
  // The list ends in "-f", "null", "-", so the fourth element from the end is the filter.
  EXPECT_EQ(ebur128[ebur128.size() - 4], "ebur128=peak=true:framelog=verbose");
}

TEST(LoudnessCommand, OnlyAFlacPassOnOneThreadLimitsTheDecoder) {
  // Searches just the part before -i, since -threads limits the decoder there and would mean the
  // output's encoder further on. The check on the following element keeps a trailing -threads from
  // taking -i as its value.
  const auto threads_before_input = [](const std::vector<std::string>& args) {
    const auto input = std::find(args.begin(), args.end(), "-i");
    const auto threads = std::find(args.begin(), input, "-threads");
    return threads != input && std::next(threads) != input && *std::next(threads) == "1";
  };
  const MeterCommand in_process{LoudnessMeter::in_process};
  // The limit needs a known sample depth (16 here) together with `FlacThreads::one`. The mp3 call
  // passes no depth and must keep the decoder's default even though it asks for one thread.
  EXPECT_TRUE(threads_before_input(loudness_arguments("ffmpeg", "/m/a.flac", in_process, 16, FlacThreads::one)));
  EXPECT_FALSE(
      threads_before_input(loudness_arguments("ffmpeg", "/m/a.flac", in_process, 16, FlacThreads::decoders_own)));
  EXPECT_FALSE(
      threads_before_input(loudness_arguments("ffmpeg", "/m/a.mp3", in_process, std::nullopt, FlacThreads::one)));
}

// Interleaved frames of `seconds` at `rate`: each channel's sample at frame
// i is `channel(c, i)`.
template <class F>
std::vector<float> frames(unsigned rate, unsigned channels, double seconds, F channel) {
  const std::size_t count = static_cast<std::size_t>(rate * seconds);
  std::vector<float> out(count * channels);
  for (std::size_t i = 0; i < count; ++i) {
    // Frame i starts at i * channels. With two channels, channel 1 of frame 3 lands at index 7.
    for (unsigned c = 0; c < channels; ++c) out[i * channels + c] = static_cast<float>(channel(c, i));
  }
  return out;
}

double sine(double dbfs, double hz, unsigned rate, std::size_t i, double phase = 0) {
  // The level is that of the sine's peak, not its RMS: -20 dBFS gives an amplitude of 0.1. This is
  // why the expected true peaks equal the level passed in.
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
  // A 1 kHz tone in two front channels reads as its peak level, and each halving of the energy
  // takes off 3 dB: one channel of two at -33 gives -36. A surround channel alone gives -26 + 1.49
  // = -24.51. Gating and the low-frequency exclusion affect loudness but not the peak, so the tone
  // at -80, the 0.3 s tone (a block lasts 0.4 s) and the low-frequency channel still report one.
  const std::vector<Case> cases{
      {"1 kHz at -23 dBFS in both channels", 48000, 2, 0x3, frames(48000, 2, 5, tone(-23)), -23.0, -23.0},
      {"the same at 44.1 kHz", 44100, 2, 0x3, frames(44100, 2, 5, tone(-23, 44100)), -23.0, -23.0},
      {"1 kHz at -33 dBFS in one channel of two", 48000, 2, 0,
       frames(48000, 2, 5, [](unsigned c, std::size_t i) { return c == 0 ? sine(-33, 1000, 48000, i) : 0.0; }), -36.0,
       -33.0},
      {"quiet parts under the relative gate", 48000, 2, 0x3, gated, -23.0, -23.0},
      {"silence", 44100, 2, 0x3, std::vector<float>(44100 * 2 * 5, 0.0f), -kInf, -kInf},
      {"quieter than the absolute gate", 44100, 2, 0x3, frames(44100, 2, 5, tone(-80, 44100)), -kInf, -80.0},
      {"shorter than one block", 48000, 1, 0x4, frames(48000, 1, 0.3, tone(-20)), -kInf, -20.0},
      // A quarter of the rate, 45 degrees off the samples: they all lie 3 dB
      // under the peaks between them.
      {"a peak between samples", 44100, 1, 0x4,
       frames(44100, 1, 2, [](unsigned, std::size_t i) { return sine(-6, 44100 / 4.0, 44100, i, M_PI / 4); }), kNaN,
       -6.0},
      {"the last of three channels, which has no partner", 48000, 3, 0x7,
       frames(48000, 3, 5, [](unsigned c, std::size_t i) { return c == 2 ? sine(-23, 1000, 48000, i) : 0.0; }), -26.0,
       -23.0},
      {"the low-frequency channel of 5.1 is left out", 48000, 6, 0x3F,
       frames(48000, 6, 3, [](unsigned c, std::size_t i) { return c == 3 ? sine(-10, 1000, 48000, i) : 0.0; }), -kInf,
       -10.0},
      {"a surround channel of 5.1 counts 1.41 times", 48000, 6, 0x3F,
       frames(48000, 6, 3, [](unsigned c, std::size_t i) { return c == 4 ? sine(-23, 1000, 48000, i) : 0.0; }),
       -26.0 + 10 * std::log10(1.41), -23.0},
  };
  for (const Case& c : cases) {
    R128Meter meter(c.rate, c.channels, c.mask);
    // Uneven pieces, so that blocks and steps straddle them.
    const std::span<const float> all(c.samples);
    // The step is 1237 frames, multiplied by the channel count so that a piece never splits a
    // frame. The last piece takes whatever is left.
    for (std::size_t at = 0; at < all.size(); at += 1237 * c.channels) {
      meter.add(all.subspan(at, std::min<std::size_t>(1237 * c.channels, all.size() - at)));
    }
    // A NaN expectation means the loudness is not checked, so this branch is empty on purpose.
    if (std::isnan(c.lufs)) {
    } else if (std::isinf(c.lufs)) {
      // Infinity needs an exact comparison, since the difference of two equal infinities is NaN
      // and would fail a tolerance check.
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

// The header ffmpeg writes on a pipe (sizes unknown), with a chunk before
// the samples: `tag` 0xFFFE names the format by `sub`.
std::string wav_header(std::uint16_t channels, std::uint32_t rate, std::uint16_t tag = 0xFFFE, std::uint16_t sub = 3,
                       std::uint16_t bits = 32) {
  std::string h;
  // Appends the low byte first, as RIFF requires. `u32` builds on it by writing the low half and
  // then the high half.
  const auto u16 = [&](std::uint32_t v) { h.push_back(char(v & 0xFF)), h.push_back(char(v >> 8 & 0xFF)); };
  const auto u32 = [&](std::uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
  // Bytes per frame: 8 for 32-bit stereo, 6 for 24-bit stereo. The byte rate below is derived from
  // it.
  const std::uint16_t align = channels * bits / 8;
  h += "RIFF";
  u32(0xFFFFFFFF);
  h += "WAVEfmt ";
  // 40 bytes are 16 for the basic fields, 2 for the extension's length and 22 for the extension:
  // valid bits, speaker mask and a 16-byte format identifier. The size has to match what is
  // written next, or a reader would look for the next chunk in the wrong place.
  u32(40);
  u16(tag), u16(channels), u32(rate), u32(rate * align), u16(align), u16(bits);
  u16(22), u16(bits), u32(channels == 2 ? 0x3 : 0x4), u16(sub);
  // These 14 bytes complete the identifier begun by `sub`. The length is given explicitly because
  // the literal contains zero bytes and would otherwise end at the first.
  h += std::string("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
  h += "LIST";
  // The size says 3 but 4 bytes follow, because RIFF pads chunks to an even length. A reader that
  // skips just 3 would miss the data chunk.
  u32(3);
  h += std::string("abc\0", 4);  // odd size, padded
  h += "data";
  u32(0xFFFFFFFF);
  return h;
}

TEST(WavSampleStream, ReadsTheHeaderAndWholeFramesInAnyPieces) {
  struct Case {
    const char* name;
    std::string header;
    std::string samples;  // little-endian
    std::vector<float> expected;
  };
  const std::vector<float> floats{0.5f, -0.5f, 0.25f, -0.25f, 1.0f, -1.0f};
  // Integers are divided by 2 to the power of bits less one. At 16 bits, 0x4000 is 16384 / 32768 =
  // 0.5 and 0x8000 is -1, while 0x7FFF stays just under 1. The 24-bit case ends with the values
  // plus and minus one, where a wrong sign extension would show.
  const std::vector<Case> cases{
      {"32-bit float", wav_header(2, 44100),
       std::string(reinterpret_cast<const char*>(floats.data()), floats.size() * 4), floats},
      {"16-bit integers",
       wav_header(2, 44100, 1, 0, 16),
       std::string("\x00\x40\x00\xC0\xFF\x7F\x00\x80", 8),
       {0.5f, -0.5f, 32767.0f / 32768, -1.0f}},
      {"24-bit integers",
       wav_header(2, 44100, 0xFFFE, 1, 24),
       std::string("\x00\x00\x40\x00\x00\xC0\xFF\xFF\x7F\x00\x00\x80\x01\x00\x00\xFF\xFF\xFF", 18),
       {0.5f, -0.5f, 8388607.0f / 8388608, -1.0f, 1.0f / 8388608, -1.0f / 8388608}},
      {"32-bit integers",
       wav_header(2, 44100, 0xFFFE, 1, 32),
       std::string("\x00\x00\x00\x40\x00\x00\x00\xC0\x00\x01\x00\x00\x00\x00\x00\x80", 16),
       {0.5f, -0.5f, 256.0f / 2147483648.0f, -1.0f}},
  };
  for (const Case& c : cases) {
    const std::string bytes = c.header + c.samples;
    // Pieces of 1, 3 and 7 bytes cut through header fields, samples and frames, so the stream has
    // to carry incomplete bytes over to the next push. The last size delivers everything at once.
    for (std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{7}, bytes.size()}) {
      WavSampleStream stream;
      std::vector<float> got;
      for (std::size_t at = 0; at < bytes.size(); at += piece) {
        auto frames = stream.push(std::string_view(bytes).substr(at, piece));
        ASSERT_TRUE(frames) << c.name << ", " << piece << ": " << error_text(frames.error());
        // With two channels an even count means whole frames; half a frame has to wait for more
        // bytes.
        EXPECT_EQ(frames->size() % 2, 0u) << c.name << ", " << piece;
        got.insert(got.end(), frames->begin(), frames->end());
      }
      ASSERT_TRUE(stream.format()) << c.name << ", " << piece;
      EXPECT_EQ(stream.format()->sample_rate, 44100u);
      // Byte 20 is the low byte of the format tag, after the 12-byte RIFF header and the 8-byte
      // chunk header. It is 0xFE for the extensible tag 0xFFFE and 1 for plain integers.
      EXPECT_EQ(stream.format()->channels, 2u);
      // Only the extensible header (not the plain one of 16-bit stereo) names the speakers.
      EXPECT_EQ(stream.format()->channel_mask, c.header[20] == '\xFE' ? 0x3u : 0u) << c.name;
      EXPECT_EQ(got, c.expected) << c.name << ", " << piece;
    }
  }

  // In order: 64-bit float, 8-bit integers, an unknown identifier, an unknown tag, no channels, a
  // rate of zero, and a file that is not RIFF. The header by itself must be enough to refuse each.
  for (const std::string& wrong :
       {wav_header(2, 44100, 3, 0, 64), wav_header(2, 44100, 1, 0, 8), wav_header(2, 44100, 0xFFFE, 2),
        wav_header(2, 44100, 2, 0, 16), wav_header(0, 44100), wav_header(2, 0), std::string("RIFX....WAVEfmt ")}) {
    WavSampleStream stream;
    EXPECT_FALSE(stream.push(wrong));
    // Without a lasting failure these eight zero bytes could pass for a frame of silence.
    EXPECT_FALSE(stream.push(std::string(8, '\0'))) << "stays failed";
  }
}

// "fLaC", a STREAMINFO block header and its first 14 bytes, declaring
// `bits` per sample (44.1 kHz, stereo).
std::string flac_head(unsigned bits, unsigned char block = 0x80, unsigned length = 34) {
  std::string head = "fLaC";
  // In the first byte the top bit marks the last metadata block and the low seven give the type, 0
  // being STREAMINFO. The block length follows in three bytes, highest first.
  head += std::string{char(block), 0, 0, char(length)};
  head += std::string(10, '\x10');  // block and frame sizes
  // 44100 in 20 bits, channels less one (1) in 3, bits less one in 5.
  head += std::string{char(0x0A), char(0xC4), char(0x40 | 0x02 | ((bits - 1) >> 4)), char(((bits - 1) & 0xF) << 4)};
  // 10 + 4 + 20 bytes make up the 34 that the block header declares by default.
  return head + std::string(20, '\0');
}

// An ID3v2 tag of `size` bytes after its header, with a footer if asked.
std::string id3_tag(unsigned size, bool footer = false) {
  std::string tag = "ID3";
  tag += std::string{4, 0, char(footer ? 0x10 : 0)};
  // ID3v2 sizes use seven bits per byte, highest first. 1000 becomes 0, 0, 7, 104, since 7 * 128 +
  // 104 = 1000. Reading them as plain bytes would give 1896 and skip too far.
  for (int shift = 21; shift >= 0; shift -= 7) tag.push_back(char(size >> shift & 0x7F));
  // The 10-byte footer is not counted in the tag's size, so a reader has to skip it separately to
  // reach the FLAC marker.
  return tag + std::string(size + (footer ? 10 : 0), '\0');
}

TEST(FlacHeader, ReadsTheSampleDepthAfterAnyId3Tag) {
  // Both ID3 sizes exceed 127, so they need more than one size byte. The cut at 20 bytes falls
  // right before the two bytes that hold the depth. Anything that is not a full STREAMINFO
  // straight after the marker gives nullopt, not a guess.
  const std::vector<std::tuple<const char*, std::string, std::optional<unsigned>>> cases{
      {"16 bits", flac_head(16), 16},
      {"24 bits", flac_head(24), 24},
      {"32 bits", flac_head(32), 32},
      {"after an ID3 tag", id3_tag(300) + flac_head(24), 24},
      {"after an ID3 tag larger than 127 bytes with a footer", id3_tag(1000, true) + flac_head(16), 16},
      {"no STREAMINFO first", flac_head(16, 0x04), std::nullopt},
      {"a STREAMINFO of the wrong length", flac_head(16, 0x80, 0), std::nullopt},
      {"cut short", flac_head(16).substr(0, 20), std::nullopt},
      {"not FLAC", "RIFF" + flac_head(16).substr(4), std::nullopt},
      {"an ID3 tag over something else", id3_tag(10) + "OggS" + flac_head(16).substr(4), std::nullopt},
      {"empty", "", std::nullopt},
  };
  TempDir dir;
  for (const auto& [name, bytes, bits] : cases) {
    library::testing::write_file(dir / "a.flac", bytes);
    EXPECT_EQ(flac_sample_bits(dir / "a.flac"), bits) << name;
  }
  EXPECT_EQ(flac_sample_bits(dir / "missing.flac"), std::nullopt);
}

class Meters : public ::testing::Test {
 protected:
  Result<LoudnessStats> measure(const fs::path& file, LoudnessMeter meter) {
    // The stats file is requested just for loudnorm, and then if the installed ffmpeg supports it.
    // The && keeps the other meters from probing for it.
    MeterCommand command{meter, meter == LoudnessMeter::loudnorm && loudnorm_has_stats_file("ffmpeg")};
    return measure_loudness("ffmpeg", file.string(), command, Clock::now() + std::chrono::seconds(60),
                            std::chrono::seconds(60));
  }
  TempDir dir_;
};

TEST_F(Meters, AgreeOnVariedFiles) {
  // The mix covers mono and stereo, four sample rates, lossless and lossy formats, noise,
  // clipped-looking square waves, very quiet audio and a level that pulses every second, which
  // puts blocks near the gate.
  const std::vector<fs::path> files{
      testing::make_from_source(dir_ / "tone.wav", "sine=f=440:r=44100", 10, "volume=-6dB"),
      testing::make_from_source(dir_ / "pink.flac", "anoisesrc=c=pink:a=0.3:r=48000:seed=3", 10,
                                "pan=stereo|c0=c0|c1=c0"),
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
    // The two filters are compared with each other first, so that a disagreement between them is
    // not mistaken for an error of the in-process meter.
    EXPECT_NEAR(ebur128->integrated_lufs, loudnorm->integrated_lufs, 0.2f) << file;
    EXPECT_NEAR(ebur128->true_peak_db, loudnorm->true_peak_db, 0.2f) << file;
    // The filter meter prints one decimal; the normaliser measures after
    // upsampling to 192 kHz, which moves gate-edge blocks of a pulsing file
    // (mix.mp3) by up to a tenth.
    EXPECT_NEAR(ours->integrated_lufs, ebur128->integrated_lufs, 0.06f) << file;
    // Wider than the 0.06 allowed against ebur128, where rounding to one decimal already accounts
    // for 0.05.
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
    // The meters may word the error differently, so the comparison is made on the summary, which
    // has to recognise the damage in each of them.
    EXPECT_EQ(summarize_analysis_error(error_text(broken.error()), kLoudnessFailureFallback),
              "File appears corrupted or incomplete.");
    auto quiet = measure(silent, meter);
    ASSERT_TRUE(quiet) << error_text(quiet.error());
    // Digital silence has no peak, which each meter must report as minus infinity. The loudness is
    // not compared here.
    EXPECT_EQ(quiet->true_peak_db, -kInf);
  }
}

TEST_F(Meters, DamagedFilesFailWithTheTextsOfTheFilterMeter) {
  const fs::path whole = testing::make_click_track(dir_ / "whole.m4a", 120, 10);
  std::ifstream in(whole, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), {}};
  const fs::path whole_flac = testing::make_from_source(dir_ / "whole.flac", "anoisesrc=c=pink:r=44100:seed=2", 10);
  std::ifstream flac_in(whole_flac, std::ios::binary);
  const std::string flac{std::istreambuf_iterator<char>(flac_in), {}};
  // From no bytes at all, through content that is not audio and a bare FLAC marker, to real files
  // cut in half. Half a file still has a valid beginning, so the FLAC one can fail after samples
  // have been read.
  const std::vector<std::pair<std::string, std::string>> files{
      {"empty.flac", ""},
      {"text.mp3", "not audio at all\n"},
      {"cut.m4a", bytes.substr(0, bytes.size() / 2)},
      {"header-only.flac", "fLaC" + std::string(64, '\0')},
      // Read as FLAC with their integer samples.
      {"cut.flac", flac.substr(0, flac.size() / 2)},
  };
  for (const auto& [name, content] : files) {
    library::testing::write_file(dir_ / name, content);
    auto ours = measure(dir_ / name, LoudnessMeter::in_process);
    auto filter = measure(dir_ / name, LoudnessMeter::ebur128);
    // The filter meter is the reference, so it has to fail before its text can be compared.
    ASSERT_FALSE(filter) << name;
    ASSERT_FALSE(ours) << name;
    // The same lines, but for the addresses in ffmpeg's context tags.
    const auto text = [](const Error& error) {
      // Context tags carry a memory address that changes from run to run. Cutting each back to "@
      // 0x" leaves the rest of the line to be compared exactly.
      return std::regex_replace(summarize_analysis_error(error_text(error), kLoudnessFailureFallback),
                                std::regex("@ 0x[0-9a-f]+"), "@ 0x");
    };
    EXPECT_EQ(text(ours.error()), text(filter.error())) << name;
  }
}

TEST_F(Meters, FlacIntegersMeasureAsTheFloatsTheyDecodeTo) {
  // ffmpeg writes FLAC from double samples at 24 bits, and at 16 when told.
  const fs::path wide = testing::make_from_source(dir_ / "wide.flac", "anoisesrc=c=pink:a=0.5:r=48000:seed=4", 8);
  const fs::path narrow = dir_ / "narrow.flac";
  // Made from the wide file, so both hold the same noise and differ in sample depth.
  testing::ffmpeg({"-i", wide.string(), "-sample_fmt", "s16", narrow.string()});
  const fs::path tagged = dir_ / "tagged.flac";
  std::ifstream in(narrow, std::ios::binary);
  library::testing::write_file(tagged, id3_tag(2000) + std::string{std::istreambuf_iterator<char>(in), {}});
  // A tag after the last frame is no damage.
  const fs::path trailing = dir_ / "trailing.flac";
  std::ifstream wide_in(wide, std::ios::binary);
  // An ID3v1 tag is 128 bytes long: the three letters and 125 bytes of fields.
  const std::string id3v1 = "TAG" + std::string(125, ' ');
  library::testing::write_file(trailing, std::string{std::istreambuf_iterator<char>(wide_in), {}} + id3v1);
  for (const auto& [file, bits] :
       {std::pair{wide, 24u}, std::pair{narrow, 16u}, std::pair{tagged, 16u}, std::pair{trailing, 24u}}) {
    EXPECT_EQ(flac_sample_bits(file), bits) << file;
    // Works on a copy of the path, turning wide.flac into wide.f32.wav, so the four float files do
    // not overwrite each other.
    const fs::path floats = fs::path(file).replace_extension(".f32.wav");
    testing::ffmpeg({"-i", file.string(), "-c:a", "pcm_f32le", floats.string()});
    auto as_integers = measure(file, LoudnessMeter::in_process);
    auto as_floats = measure(floats, LoudnessMeter::in_process);
    ASSERT_TRUE(as_integers) << file << ": " << error_text(as_integers.error());
    ASSERT_TRUE(as_floats) << file << ": " << error_text(as_floats.error());
    // Exact equality is fair here: integers of up to 24 bits fit a float's significand, and
    // dividing by a power of two loses nothing, so both routes hand the meter the same samples.
    EXPECT_EQ(as_integers->integrated_lufs, as_floats->integrated_lufs) << file;
    EXPECT_EQ(as_integers->true_peak_db, as_floats->true_peak_db) << file;
  }
}

}  // namespace
}  // namespace dusklane::analysis
