#pragma once

// Small readers of container facts that the tag library leaves out.

#include <cstdint>
#include <optional>
#include <string>

namespace dusklane::media {

struct FlacStreamInfo {
  std::optional<std::uint32_t> sample_rate;
  std::optional<std::uint8_t> bit_depth;
};

// The STREAMINFO block of a file that starts with "fLaC". Nothing when the
// marker is not at the very start or the block cannot be reached.
std::optional<FlacStreamInfo> read_flac_stream_info(const std::string& path);

struct AdtsInfo {
  std::uint64_t duration_milliseconds = 0;
  std::uint32_t sample_rate = 0;
};

// Walks the ADTS frames of a raw AAC file (after a leading ID3v2 tag, if
// any). Nothing when no frame is found where the audio should start.
std::optional<AdtsInfo> read_adts_info(const std::string& path);

struct AiffText {
  std::optional<std::string> name;    // the NAME chunk
  std::optional<std::string> author;  // the AUTH chunk
};

// The text chunks of an AIFF or AIFF-C file; nothing when it is not one.
std::optional<AiffText> read_aiff_text(const std::string& path);

}  // namespace dusklane::media
