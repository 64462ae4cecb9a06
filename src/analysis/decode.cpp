#include "analysis/decode.hpp"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace dusklane::analysis {

namespace {

std::vector<std::string> decoding(const std::string& program, const char* protocols, const std::string& input) {
  return {program,   "-v", "error", "-nostats", "-nostdin", "-protocol_whitelist",
          protocols, "-i", input,   "-t",       "75",       "-vn",
          "-ac",     "1",  "-ar",   "11025",    "-f",       "f32le",
          "pipe:1"};
}

}  // namespace

std::vector<std::string> decode_arguments(const std::string& program, const std::string& input) {
  // Only the file protocol (and pipes) may be opened: a path never turns
  // into a network or concatenation source.
  return decoding(program, "file,pipe", input);
}

std::vector<std::string> stream_decode_arguments(const std::string& program) {
  // A server track arrives through our own client on stdin, so ffmpeg opens
  // nothing else and never sees the Authorization value.
  return decoding(program, "pipe", "pipe:0");
}

Result<std::vector<float>> decode_audio_samples(const std::string& program, const std::string& input,
                                                std::string_view label, Clock::time_point deadline,
                                                std::chrono::milliseconds time_limit) {
  process::Command command{.argv = decode_arguments(program, input)};
  const auto output = TRY(run_ffmpeg(std::move(command), label, deadline, time_limit));
  return decoded_samples_from_output(output.status, output.stdout_bytes, output.stderr_bytes);
}

Result<std::vector<float>> decoded_samples_from_output(const process::ExitStatus& status, std::string_view stdout_bytes,
                                                       std::string_view stderr_bytes) {
  // A cut-off file can end with exit status 0 and a damage line: the marker
  // decides, not the status.
  if (!status.success() || has_damage_marker(stderr_bytes)) return fail(ffmpeg_failure(stderr_bytes));
  if (stdout_bytes.size() < kMinimumDecodedBytes) return fail(std::string(kNotEnoughAudio));
  static_assert(std::endian::native == std::endian::little, "samples arrive as f32le");
  std::vector<float> samples;
  samples.reserve(stdout_bytes.size() / 4);
  for (std::size_t at = 0; at + 4 <= stdout_bytes.size(); at += 4) {
    float sample;
    std::memcpy(&sample, stdout_bytes.data() + at, 4);
    if (std::isfinite(sample)) samples.push_back(sample);
  }
  return samples;
}

}  // namespace dusklane::analysis
