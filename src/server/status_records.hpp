#pragma once

// Answers of the library server other than the library itself: its status,
// the album and artist information of detail answers, the shared playback
// session and the account of a desktop-state import. Read only, each from
// one whole answer body with json::from_json_text<T>; keys the records do not
// list are skipped, a repeated key or a missing required one is an error
// naming the key.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/codec.hpp"
#include "models/backend.hpp"
#include "models/bootstrap.hpp"
#include "models/enums.hpp"
#include "platform/error.hpp"

namespace dusklane::server {

struct RawTessanRoot {
  std::string path;
  bool operator==(const RawTessanRoot&) const = default;
};

struct RawTessanScan {
  std::optional<std::string> status;
  bool operator==(const RawTessanScan&) const = default;
};

// GET /api/tessan/status (camelCase keys). "roots" may be left out but not null.
struct RawTessanStatusResponse {
  bool enabled = false;
  std::optional<std::string> mode;
  bool scanning = false;
  std::uint64_t roots_configured = 0;
  std::vector<RawTessanRoot> roots;
  std::optional<std::uint64_t> track_count;
  std::optional<std::uint64_t> album_count;
  std::optional<std::uint64_t> artist_count;
  std::optional<RawTessanScan> last_scan;
  std::optional<LibraryChangeState> library_change;
  bool operator==(const RawTessanStatusResponse&) const = default;
};

// The "info" of an album detail.
struct RawAlbumInfo {
  std::optional<std::string> notes;
  std::optional<std::string> source_url;
  bool operator==(const RawAlbumInfo&) const = default;
};

// The "info" of an artist detail; `gender` is the server's own free text.
struct RawArtistInfo {
  std::optional<std::string> biography;
  std::optional<std::string> source_url;
  std::optional<std::string> gender;
  std::optional<std::string> medium_image_url;
  bool operator==(const RawArtistInfo&) const = default;
};

// The shared playback session. Every key is accepted in snake_case and in
// camelCase (both in one object count as a repeat); none is required, none
// may be null, and a missing one takes the member's default.
struct RawTessanPlaybackSession {
  std::vector<std::string> queue_track_ids;
  std::vector<std::string> base_queue_track_ids;
  std::vector<std::string> queue_paths;
  std::vector<std::string> base_queue_paths;
  std::uint64_t current_index = 0;
  double position_seconds = 0.0;
  bool paused = false;
  RepeatMode repeat_mode = RepeatMode::off;
  bool shuffle_enabled = false;
  std::string updated_at;
  bool operator==(const RawTessanPlaybackSession&) const = default;
};

// The session of a session answer, which comes wrapped as
// {"playback_session": S}, wrapped as {"playbackSession": S}, or bare; the
// shapes are tried in that order.
Result<RawTessanPlaybackSession> read_playback_session_response(std::string_view body);

// POST /api/tessan/import/desktop-state: the program's import summary, read
// under camelCase keys.
struct RawTessanBackendImportSummary : TessanBackendImportSummary {};

}  // namespace dusklane::server

namespace dusklane::json {
template <>
struct Codec<server::RawTessanRoot> : RecordCodec<server::RawTessanRoot> {};
extern template struct RecordCodec<server::RawTessanRoot>;
template <>
struct Codec<server::RawTessanScan> : RecordCodec<server::RawTessanScan> {};
extern template struct RecordCodec<server::RawTessanScan>;
template <>
struct Codec<server::RawTessanStatusResponse> : RecordCodec<server::RawTessanStatusResponse> {};
extern template struct RecordCodec<server::RawTessanStatusResponse>;
template <>
struct Codec<server::RawAlbumInfo> : RecordCodec<server::RawAlbumInfo> {};
extern template struct RecordCodec<server::RawAlbumInfo>;
template <>
struct Codec<server::RawArtistInfo> : RecordCodec<server::RawArtistInfo> {};
extern template struct RecordCodec<server::RawArtistInfo>;
template <>
struct Codec<server::RawTessanPlaybackSession> : RecordCodec<server::RawTessanPlaybackSession> {};
extern template struct RecordCodec<server::RawTessanPlaybackSession>;
template <>
struct Codec<server::RawTessanBackendImportSummary> : RecordCodec<server::RawTessanBackendImportSummary> {};
extern template struct RecordCodec<server::RawTessanBackendImportSummary>;
}  // namespace dusklane::json
