/*
 * Turns file readings into library records by moving out their Track part; the id is "0"
 * throughout, so it identifies nothing.
 */
#include "media/to_track.hpp"

#include <utility>

namespace dusklane::media {

Track to_track(FileTrack file) {
  Track track = std::move(file);
  track.id = "0";
  return track;
}

std::vector<Track> to_tracks(std::vector<FileTrack> files) {
  std::vector<Track> tracks;
  tracks.reserve(files.size());
  for (FileTrack& file : files) tracks.push_back(to_track(std::move(file)));
  return tracks;
}

}  // namespace dusklane::media
