#pragma once

// Reading the WAVE stream ffmpeg writes on a pipe, as it arrives: the format
// from its header (whose sizes are unknown on a pipe and ignored), then
// whole frames of samples as 32-bit floats. The samples come as 32-bit
// floats, or as 16, 24 or 32-bit integers, which become the floats ffmpeg
// would have converted them to.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.hpp"

namespace dusklane::analysis {

enum class SampleEncoding { float32, int16, int24, int32 };

struct WavFormat {
  unsigned sample_rate = 0;
  unsigned channels = 0;
  std::uint32_t channel_mask = 0;  // WAVE speaker bits; 0 when not given
  SampleEncoding encoding = SampleEncoding::float32;
};

class WavSampleStream {
 public:
  // Takes the next bytes of the stream and answers the frames they
  // complete (none while the header is still arriving). The span lives
  // until the next call. A header of any other samples fails this call and
  // every later one.
  Result<std::span<const float>> push(std::string_view bytes);

  // Known once the header has arrived.
  const std::optional<WavFormat>& format() const { return format_; }

 private:
  Status read_header();

  std::optional<WavFormat> format_;
  std::size_t sample_bytes_ = 0;
  std::optional<std::string> failure_;
  std::string pending_;  // header bytes, then the bytes of a partial frame
  std::vector<float> frames_;
};

}  // namespace dusklane::analysis
