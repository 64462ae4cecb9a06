#pragma once

// A library for the fake library server: a generated catalogue of albums
// (served whole by the desktop bootstrap route), streamable audio for every
// track (real encoded files, answered with Range support), per-track gains
// and the shared playback session, which a test can change as another
// device would.
//
//   FakeLibraryServer server;
//   FakeServerLibrary library(server, {.albums = 30, .tracks_per_album = 10},
//                             generate_stream_audio(dir, 3, 20));

#include <cstddef>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "fakes/server/fake_library_server.hpp"

namespace dusklane::fakes {

struct FakeLibraryShape {
  std::size_t albums = 30;
  std::size_t tracks_per_album = 10;
  std::size_t artists = 10;  // album n belongs to artist n % artists
  int track_seconds = 20;
};

// Short sine tones of distinct pitch, MP3-encoded by ffmpeg into `dir`.
// Throws when ffmpeg fails.
std::vector<std::filesystem::path> generate_stream_audio(const std::filesystem::path& dir, std::size_t count,
                                                         int seconds);

class FakeServerLibrary {
 public:
  FakeServerLibrary(FakeLibraryServer& server, FakeLibraryShape shape,
                    const std::vector<std::filesystem::path>& audio_files);

  // "t{album:03}{track:02}", album and track counted from 0.
  static std::string track_id(std::size_t album, std::size_t track);
  static std::string album_title(std::size_t album);
  static std::string artist_name(std::size_t artist);

  const FakeLibraryShape& shape() const { return shape_; }
  std::size_t track_count() const { return shape_.albums * shape_.tracks_per_album; }
  // The bootstrap answer before a session is shared (the route then
  // carries the shared session, as a server does).
  std::string bootstrap_json() const { return bootstrap_json_of(shape_); }
  static std::string bootstrap_json_of(const FakeLibraryShape& shape);

  // The shared session as stored (JSON text), none before the first upload.
  std::optional<std::string> shared_session() const;
  // Replaces the shared session, as another device's upload would.
  void set_shared_session(std::string json);
  std::size_t session_uploads() const;

 private:
  void install(FakeLibraryServer& server);
  std::string bootstrap_answer() const;

  FakeLibraryShape shape_;
  std::vector<std::shared_ptr<const std::string>> audio_;
  std::string bootstrap_;
  mutable std::mutex mutex_;
  std::optional<std::string> session_;
  std::size_t uploads_ = 0;
};

}  // namespace dusklane::fakes
