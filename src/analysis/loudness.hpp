#pragma once

// Measuring one track's integrated loudness and true peak with ffmpeg, and
// the levelling gain that follows from them.
//
// Three meters read the same quantities. The runs let ffmpeg only decode
// and meter the samples in this process (R128Meter), which costs little
// more than the decoding. ffmpeg's ebur128 filter (peak=true) computes the
// true peak through its general resampler and takes about twice as long;
// the loudnorm filter's measuring pass resamples to 192 kHz and is slower
// still. The tests keep them in agreement.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/ffmpeg.hpp"
#include "platform/error.hpp"

namespace dusklane::analysis {

inline constexpr float kTargetLoudness = -20.0f;  // LUFS
inline constexpr float kTargetTruePeak = -1.0f;   // dBTP
inline constexpr std::string_view kNoLoudnessStats = "FFmpeg did not return loudness stats";
inline constexpr std::string_view kUnreadableStats = "Unable to parse FFmpeg loudness stats";
inline constexpr std::string_view kUnreadableLoudness = "Unable to parse input loudness";
inline constexpr std::string_view kUnreadablePeak = "Unable to parse true peak";

enum class LoudnessMeter { in_process, ebur128, loudnorm };

struct LoudnessStats {
  float integrated_lufs = 0.0f;
  float true_peak_db = 0.0f;
};

// The change in level that brings a track to -20 LUFS without lifting its
// true peak above -1 dBTP, within -24 to +2 dB. A NaN operand gives way to
// the other.
float target_gain_db(float integrated_lufs, float true_peak_db);

// The slice from the first "{" to the last "}", if the last follows the first.
std::optional<std::string_view> extract_json_block(std::string_view text);

// The loudnorm report: "input_i" and "input_tp" as texts holding numbers
// (or a two-element array of texts in that order).
Result<LoudnessStats> read_loudnorm_stats(std::string_view json_block);

// The summary the ebur128 filter prints when it ends.
Result<LoudnessStats> read_ebur128_summary(std::string_view log);

// A text read as a 32-bit float after trimming; infinities and NaN included.
std::optional<float> read_float_text(std::string_view text);

// Whether this ffmpeg's loudnorm can write its report to a stats file.
bool loudnorm_has_stats_file(const std::string& program);

struct MeterCommand {
  LoudnessMeter meter = LoudnessMeter::in_process;
  // loudnorm only: the report goes to standard output through "stats_file";
  // without it (ffmpeg 5.1) the report comes at the info log level.
  bool loudnorm_stats_file = false;
};
// How a FLAC file is decoded: on one thread, which takes half the CPU time
// of the decoder's own threads but reports a tag after the last frame as
// damage, or on the decoder's own threads, which step over such a tag.
enum class FlacThreads { one, decoders_own };

// `flac_bits` (in_process only): the sample depth of a FLAC file, whose
// integers then travel instead of floats, decoded on `flac_threads`.
std::vector<std::string> loudness_arguments(const std::string& program, const std::string& path,
                                            const MeterCommand& meter, std::optional<unsigned> flac_bits = {},
                                            FlacThreads flac_threads = FlacThreads::decoders_own);

// Runs the meter on a local file; ffmpeg is killed at `deadline`.
Result<LoudnessStats> measure_loudness(const std::string& program, const std::string& path, const MeterCommand& meter,
                                       Clock::time_point deadline, std::chrono::milliseconds time_limit);

}  // namespace dusklane::analysis
