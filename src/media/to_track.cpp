#include "media/to_track.hpp"

namespace dusklane::media {

Track to_track(FileTrack file) {
  Track track;
  track.id = "0";
  track.path = std::move(file.path);
  track.title = std::move(file.title);
  track.artist = std::move(file.artist);
  track.album = std::move(file.album);
  track.album_artist = std::move(file.album_artist);
  track.duration_seconds = file.duration_seconds;
  track.format = std::move(file.format);
  track.sample_rate = file.sample_rate;
  track.bit_depth = file.bit_depth;
  track.disc_number = file.disc_number;
  track.track_number = file.track_number;
  track.bpm = file.bpm;
  track.genre = std::move(file.genre);
  track.source_tags = std::move(file.source_tags);
  track.is_vinyl_rip = file.is_vinyl_rip;
  track.year = file.year;
  return track;
}

std::vector<Track> to_tracks(std::vector<FileTrack> files) {
  std::vector<Track> tracks;
  tracks.reserve(files.size());
  for (FileTrack& file : files) tracks.push_back(to_track(std::move(file)));
  return tracks;
}

}  // namespace dusklane::media
