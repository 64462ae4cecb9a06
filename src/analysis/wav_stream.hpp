#pragma once

// Reading the WAVE stream of 32-bit float samples that ffmpeg writes on a
// pipe, as it arrives: the format from its header (whose sizes are unknown
// on a pipe and ignored), then whole frames of samples.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.hpp"

namespace dusklane::analysis {

struct WavFormat {
  unsigned sample_rate = 0;
  unsigned channels = 0;
  std::uint32_t channel_mask = 0;  // WAVE speaker bits; 0 when not given
};

class WavFloatStream {
 public:
  // Takes the next bytes of the stream and answers the frames they
  // complete (none while the header is still arriving). The span lives
  // until the next call. A header that is not one of 32-bit float samples
  // fails this call and every later one.
  Result<std::span<const float>> push(std::string_view bytes);

  // Known once the header has arrived.
  const std::optional<WavFormat>& format() const { return format_; }

 private:
  Status read_header();

  std::optional<WavFormat> format_;
  std::optional<std::string> failure_;
  std::string pending_;  // header bytes, then the bytes of a partial frame
  std::vector<float> frames_;
};

}  // namespace dusklane::analysis
