#pragma once

// Decoding the start of a track into the samples the tempo estimator reads:
// mono 32-bit floats at 11,025 Hz, at most 75 seconds.

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/ffmpeg.hpp"
#include "platform/error.hpp"
#include "platform/process.hpp"

namespace dusklane::analysis {

inline constexpr int kDecodeSampleRate = 11025;
// 12 seconds of samples: less than this is not worth estimating.
inline constexpr std::size_t kMinimumDecodedBytes = 529200;
inline constexpr std::string_view kNotEnoughAudio =
    "The track does not contain enough decodable audio for BPM analysis";

// The ffmpeg command line that decodes `input`, a local file.
std::vector<std::string> decode_arguments(const std::string& program, const std::string& input);
// The command line that decodes what arrives on ffmpeg's standard input.
std::vector<std::string> stream_decode_arguments(const std::string& program);

// Decodes `input` with ffmpeg, which is killed at `deadline`; `label` names
// the track in a launch failure.
Result<std::vector<float>> decode_audio_samples(const std::string& program, const std::string& input,
                                                std::string_view label, Clock::time_point deadline,
                                                std::chrono::milliseconds time_limit);

// The samples of a finished decoding run. A failed run, or one whose error
// output names a damaged file whatever its exit status, fails with that
// output; too little output fails with kNotEnoughAudio. Non-finite samples
// are dropped and 1 to 3 trailing bytes ignored.
Result<std::vector<float>> decoded_samples_from_output(const process::ExitStatus& status, std::string_view stdout_bytes,
                                                       std::string_view stderr_bytes);

}  // namespace dusklane::analysis
