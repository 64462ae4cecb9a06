#pragma once

// Pictures and audio files with pictures for the cover tests: solid-colour
// images made with ffmpeg's colour source, put into each tag family with the
// tag library's own interfaces (independent of the code under test).

#include <filesystem>
#include <string>

#include "audio_fixtures.hpp"

namespace dusklane::info::testing {

namespace fs = std::filesystem;
using library::testing::Format;

// A `size`×`size` picture of one colour ("red", "#3366cc", ...) as "png",
// "jpg", "gif", "webp" or "bmp" bytes; made once per process and kept.
std::string solid_image(const std::string& colour, const std::string& format, int size = 16);

// Bytes that no picture format starts with.
inline const std::string kNotAPicture = "this is not a picture, only some text in a picture frame";

// Adds one picture of the given bytes and declared type to the file's main
// tag: an ID3v2 APIC frame (MP3), a FLAC picture block, an MP4 "covr" item,
// or a METADATA_BLOCK_PICTURE comment (Ogg Vorbis, Opus).
void embed_picture(const fs::path& file, const std::string& bytes, const std::string& mime_type,
                   bool back_cover = false);
// The same in an APE tag (MP3 files only), as the item "Cover Art (Front)".
void embed_ape_picture(const fs::path& file, const std::string& bytes);
// Sets a raw Xiph comment field (Ogg Vorbis, Opus).
void set_xiph_field(const fs::path& file, const std::string& key, const std::string& value);

// "data:<type>;base64,<bytes>".
std::string data_url(const std::string& type, const std::string& bytes);

}  // namespace dusklane::info::testing
