#pragma once

// The library server's answers that carry its library: the desktop
// bootstrap, the album and artist lists and details, and a track's levelling
// gain. Read only, each from one whole answer body with
// json::from_json_text<T>. Values are typed strictly (no number from a
// string, no integer with a fraction), a key may appear once (alternative
// keys included), and one bad element fails the whole answer.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/codec.hpp"
#include "models/bootstrap.hpp"
#include "platform/error.hpp"
#include "server/status_records.hpp"
#include "server/track_reuse.hpp"

namespace dusklane::server {

// One track of an album detail. `duration` and `duration_seconds` are kept
// apart; the mapping into Track chooses between them.
struct RawSubsonicTrack {
  std::string id;
  std::optional<std::string> title;
  std::optional<std::string> artist;
  std::optional<std::string> album;
  std::optional<std::string> album_artist;
  std::optional<double> duration;
  std::optional<double> duration_seconds;
  std::optional<std::uint32_t> sample_rate;
  std::optional<std::uint8_t> bit_depth;
  std::optional<std::int64_t> disc_number;
  std::optional<std::int64_t> track;
  std::optional<std::int64_t> bpm;
  std::optional<bool> bpm_overridden;
  std::optional<std::string> genre;
  std::optional<std::string> primary_genre;
  std::optional<std::vector<std::string>> source_tags;
  std::optional<bool> is_vinyl_rip;
  std::optional<std::int64_t> year;
  std::optional<std::string> suffix;
  bool operator==(const RawSubsonicTrack&) const = default;
};

// One album of GET /api/albums; its name may come under any of three keys.
struct RawSubsonicAlbum {
  std::string id;
  std::optional<std::string> name;
  std::optional<std::string> title;
  std::optional<std::string> album;
  std::optional<std::string> artist;
  bool operator==(const RawSubsonicAlbum&) const = default;
};

struct RawSubsonicAlbumDetail {
  std::vector<RawSubsonicTrack> song;
  bool operator==(const RawSubsonicAlbumDetail&) const = default;
};

// GET /api/album/{id}
struct RawAlbumDetailPayload {
  RawSubsonicAlbumDetail album;
  std::optional<RawAlbumInfo> info;
  bool operator==(const RawAlbumDetailPayload&) const = default;
};

// One artist of GET /api/artists, and the artist of a detail.
struct RawSubsonicArtist {
  std::string id;
  std::string name;
  std::optional<std::string> artist_image_url;
  bool operator==(const RawSubsonicArtist&) const = default;
};

// GET /api/artist/{id}
struct RawArtistDetailPayload {
  RawSubsonicArtist artist;
  std::optional<RawArtistInfo> info;
  bool operator==(const RawArtistDetailPayload&) const = default;
};

// GET /api/tessan/desktop/track-gain/{id}
struct RawTrackGain {
  float gain_db = 0.0f;
  bool operator==(const RawTrackGain&) const = default;
};

// The tracks of a bootstrap answer. With `after` set, they are read from
// JSON text through track_reuse.hpp, taking `before`'s unchanged records;
// otherwise as any list of tracks.
struct RawBootstrapTracks {
  TrackList list;
  const TrackTexts* before = nullptr;
  TrackTexts* after = nullptr;
  bool operator==(const RawBootstrapTracks& other) const { return list == other.list; }
};

// The library of a bootstrap answer: LibraryData's members.
struct RawBootstrapLibrary {
  RawBootstrapTracks tracks;
  std::uint64_t track_count = 0;
  std::uint64_t album_count = 0;
  std::uint64_t artist_count = 0;
  bool operator==(const RawBootstrapLibrary&) const = default;
};

// GET /api/tessan/desktop/bootstrap: the whole library in the program's own
// record forms (snake_case keys only). Without "source_tag_options" the
// default source tags apply.
struct RawDesktopBootstrap {
  RawBootstrapLibrary library;
  std::vector<std::string> source_tag_options = default_source_tag_options();
  std::vector<SavedPlaylist> playlists;
  PlaybackSession playback_session;
  std::optional<LibraryChangeState> library_change;
  bool operator==(const RawDesktopBootstrap&) const = default;
};

// A bootstrap answer's body read through `reuse`: the newest read's records
// are taken where their texts are unchanged, and once the body has read, its
// records are the newest.
Result<RawDesktopBootstrap> read_desktop_bootstrap(std::string_view body, TrackReuse& reuse);

}  // namespace dusklane::server

namespace dusklane::json {
template <>
struct Codec<server::RawBootstrapTracks> {
  static void write(Writer& w, const server::RawBootstrapTracks& tracks) { Codec<TrackList>::write(w, tracks.list); }
  static bool read(TextReader& r, server::RawBootstrapTracks& out) {
    if (!out.after) return Codec<TrackList>::read(r, out.list);
    return server::read_tracks_reusing(r, out.before, *out.after, out.list);
  }
  static bool read(ValueReader& r, server::RawBootstrapTracks& out) { return Codec<TrackList>::read(r, out.list); }
};
template <>
struct Codec<server::RawBootstrapLibrary> : RecordCodec<server::RawBootstrapLibrary> {};
extern template struct RecordCodec<server::RawBootstrapLibrary>;
template <>
struct Codec<server::RawSubsonicTrack> : RecordCodec<server::RawSubsonicTrack> {};
extern template struct RecordCodec<server::RawSubsonicTrack>;
template <>
struct Codec<server::RawSubsonicAlbum> : RecordCodec<server::RawSubsonicAlbum> {};
extern template struct RecordCodec<server::RawSubsonicAlbum>;
template <>
struct Codec<server::RawSubsonicAlbumDetail> : RecordCodec<server::RawSubsonicAlbumDetail> {};
extern template struct RecordCodec<server::RawSubsonicAlbumDetail>;
template <>
struct Codec<server::RawAlbumDetailPayload> : RecordCodec<server::RawAlbumDetailPayload> {};
extern template struct RecordCodec<server::RawAlbumDetailPayload>;
template <>
struct Codec<server::RawSubsonicArtist> : RecordCodec<server::RawSubsonicArtist> {};
extern template struct RecordCodec<server::RawSubsonicArtist>;
template <>
struct Codec<server::RawArtistDetailPayload> : RecordCodec<server::RawArtistDetailPayload> {};
extern template struct RecordCodec<server::RawArtistDetailPayload>;
template <>
struct Codec<server::RawTrackGain> : RecordCodec<server::RawTrackGain> {};
extern template struct RecordCodec<server::RawTrackGain>;
template <>
struct Codec<server::RawDesktopBootstrap> : RecordCodec<server::RawDesktopBootstrap> {};
extern template struct RecordCodec<server::RawDesktopBootstrap>;
}  // namespace dusklane::json
