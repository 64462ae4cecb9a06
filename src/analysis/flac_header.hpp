#pragma once

// The sample depth a FLAC file declares in the STREAMINFO block that opens
// it. ffmpeg's FLAC decoder gives integers of that depth (16-bit ones up to
// 16 bits, else 32-bit ones with the samples in their top bits), and never
// more bits than it declares.

#include <filesystem>
#include <optional>

namespace dusklane::analysis {

// None when the file does not open with "fLaC" and a STREAMINFO block,
// after at most one ID3v2 tag.
std::optional<unsigned> flac_sample_bits(const std::filesystem::path& path);

}  // namespace dusklane::analysis
