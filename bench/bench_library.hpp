/*
 * Builds the library in memory by arithmetic on each track's index, with no random numbers, clock
 * or disk access, so equal arguments give equal lists and the local paths need not exist. The
 * album number comes from the index and the artist number from the album, and paths, names, genre
 * and year follow from those.
 */
#pragma once

// The library the benchmarks load: `count` tracks in albums of 12 by artists
// of 4 albums, every tenth album split into two disc folders, with server
// references or local paths.

#include <string>
#include <vector>

#include "models/models.hpp"

namespace dusklane::bench {

inline std::vector<Track> library_tracks(int count, bool server) {
  static const char* const kGenres[] = {"Rock",        "Jazz",      "Soul / R&B", "Hip-Hop",
                                        "Drum & Bass", "Classical", "Pop",        "Electronic"};
  std::vector<Track> tracks;
  tracks.reserve(count);
  for (int i = 0; i < count; ++i) {
    const int album = i / 12;
    const int artist = album / 4;
    Track& track = tracks.emplace_back();
    track.id = std::to_string(100000 + i);
    // Albums 0, 10, 20 and so on alternate their tracks between two disc folders: index 121 is
    // album 10 of artist 2, in folder CD 2, as "2 Track 121.flac".
    track.path = server ? "tessan-track:" + track.id
                        : "/music/Artist " + std::to_string(artist) + "/Album " + std::to_string(album) +
                              (album % 10 == 0 ? "/CD " + std::to_string(i % 2 + 1) : std::string()) + "/" +
                              std::to_string(i % 12 + 1) + " Track " + std::to_string(i) + ".flac";
    track.title = "Track " + std::to_string(i) + " \u00e9t\u00e9";
    track.artist = "Artist " + std::to_string(artist);
    track.album = "Album " + std::to_string(album);
    track.album_artist = track.artist;
    track.duration_seconds = 180 + i % 240;
    track.format = "FLAC";
    track.sample_rate = 44100;
    track.bit_depth = 16;
    track.disc_number = 1;
    track.track_number = i % 12 + 1;
    track.bpm = 60 + i % 140;
    track.genre = kGenres[album % 8];
    if (i % 7 == 0) track.source_tags = {"vinyl-rip", "live"};
    track.is_vinyl_rip = i % 7 == 0;
    track.year = 1960 + album % 60;
  }
  return tracks;
}

}  // namespace dusklane::bench
