#pragma once

// Names of the cover files the player shows as album art.

#include <cstdint>
#include <string>
#include <string_view>

namespace dusklane::mpv {

// SipHash-1-3 with both keys zero.
std::uint64_t siphash13(std::string_view bytes);

// "cover-<16 hex digits>.<extension>", the hash taken over the title's bytes
// followed directly by the image bytes, so equal covers share one name.
std::string cover_file_name(std::string_view title, std::string_view image, std::string_view extension);

// "webp", "jpeg", "png" and "jpg" stay; anything else becomes "jpg".
std::string_view normalize_cover_extension(std::string_view extension);

}  // namespace dusklane::mpv
