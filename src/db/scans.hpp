#pragma once

// Applying folder scans: a rescan replaces the audio files' tag data and
// keeps everything the user did with a track that is still there.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "models/library.hpp"
#include "platform/error.hpp"

namespace dusklane::db {

// Applies one finished scan of `root`: tracks under the root that the scan
// did not find are removed with their per-track rows, except those under
// `unread_folders` (folders the scan could not read), which stay exactly as
// they are; scanned tracks are inserted, or have their file columns updated.
// One transaction.
Status replace_tracks(const std::filesystem::path& db_path, std::string_view root, const std::vector<Track>& tracks,
                      const std::vector<std::string>& unread_folders = {});

// Rewrites the file columns of tracks already stored, from re-read tags;
// inserts nothing.
Status sync_tracks_from_files(const std::filesystem::path& db_path, const std::vector<Track>& tracks);

}  // namespace dusklane::db
