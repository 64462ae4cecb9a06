#pragma once

// The library record of a file as read; the store fills in the user's data.

#include <vector>

#include "media/track_reader.hpp"
#include "models/library.hpp"

namespace dusklane::media {

Track to_track(FileTrack file);
std::vector<Track> to_tracks(std::vector<FileTrack> files);

}  // namespace dusklane::media
