#pragma once

// Writing genre, BPM and source tags into audio files. Each writer edits the
// file's editable tag and answers with the file read back.
//
// A write never changes the file in place: the edit is made on a copy in the
// same folder, checked to still hold the same audio, and then renamed over the
// original, so a failed or interrupted write leaves the original whole. A
// copy left behind by a write that was killed is removed by the next scan of
// its folder, or at the next start when an album file job wrote there.
// Writes to one file are serialized within the process.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "media/tag_access.hpp"
#include "media/track_reader.hpp"
#include "platform/error.hpp"

namespace dusklane::media {

Result<FileTrack> write_track_bpm(const std::string& path, std::optional<std::int64_t> bpm);
Result<FileTrack> write_track_genre(const std::string& path, const std::optional<std::string>& genre);
Result<FileTrack> write_track_source_tags(const std::string& path, const std::vector<std::string>& source_tags);
// Any other edit of the editable tag, written the same safe way (for callers
// that set several items of one file at once).
Result<FileTrack> write_track_tags(const std::string& path, const std::function<void(TagAccess&)>& edit);

// Whether `name` is that of a temporary copy made by a write (the copy is
// hidden, marked as ours and keeps the audio file's extension).
bool is_write_copy_name(std::string_view name);

// Removes the temporary copy `name` in the folder `dir_fd` when no write
// holds it any more: its writer died (killed mid-write, say). Leaves
// anything else alone. True when it removed the file.
bool remove_abandoned_write_copy(int dir_fd, std::string_view name);

// The 16 free-form keys that hold source tags, as the writer removes them.
const std::vector<std::string>& source_tag_free_form_keys();

}  // namespace dusklane::media
