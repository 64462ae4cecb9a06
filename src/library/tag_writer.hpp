#pragma once

// Writing genre, BPM and source tags into audio files. Each writer edits the
// file's editable tag and answers with the file read back.
//
// A write never changes the file in place: the edit is made on a copy in the
// same folder, checked to still hold the same audio, and then renamed over the
// original, so a failed or interrupted write leaves the original whole.
// Writes to one file are serialized within the process.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "library/track_reader.hpp"
#include "platform/error.hpp"

namespace dusklane::library {

Result<FileTrack> write_track_bpm(const std::string& path, std::optional<std::int64_t> bpm);
Result<FileTrack> write_track_genre(const std::string& path, const std::optional<std::string>& genre);
Result<FileTrack> write_track_source_tags(const std::string& path, const std::vector<std::string>& source_tags);

// The 16 free-form keys that hold source tags, as the writer removes them.
const std::vector<std::string>& source_tag_free_form_keys();

}  // namespace dusklane::library
