#pragma once

// The JSON bodies the program sends the library server. Each is written
// compactly with its keys in member order; an absent value is written null
// (only the playlist update leaves absent keys out). The builders apply the
// value rules of each body: track references become server ids (a single
// track's reference must be a server one), ratings are clamped, BPMs raised
// to at least 1, lookups trimmed.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/codec.hpp"
#include "models/enums.hpp"
#include "models/metadata_override.hpp"
#include "models/playback.hpp"
#include "platform/error.hpp"
#include "platform/time_text.hpp"

namespace dusklane::server {

// PUT /api/tessan/playback-session
struct RawTessanPlaybackSessionUpdate {
  std::string id = "shared";
  std::vector<std::string> queue_track_ids;
  std::vector<std::string> base_queue_track_ids;
  std::uint64_t current_index = 0;
  double position_seconds = 0.0;
  bool paused = false;
  RepeatMode repeat_mode = RepeatMode::off;
  bool shuffle_enabled = false;
  std::string updated_at;  // RFC 3339 UTC with milliseconds
  bool operator==(const RawTessanPlaybackSessionUpdate&) const = default;
};

// POST /api/tracks/rating
struct RawRatingPayload {
  std::string id;
  std::int64_t rating = 0;
  bool operator==(const RawRatingPayload&) const = default;
};

// POST /api/tracks/favorite
struct RawFavoritePayload {
  std::string id;
  bool starred = false;
  bool operator==(const RawFavoritePayload&) const = default;
};

// POST /api/scrobble
struct RawScrobblePayload {
  std::string id;
  bool operator==(const RawScrobblePayload&) const = default;
};

// POST /api/tracks/bpm
struct RawTrackBpmPayload {
  std::string id;
  std::optional<std::int64_t> bpm;
  MetadataEditMode mode = MetadataEditMode::tessan_only;
  bool operator==(const RawTrackBpmPayload&) const = default;
};

// POST /api/albums/genre
struct RawAlbumGenrePayload {
  std::string id;
  std::optional<std::string> genre;
  MetadataEditMode mode = MetadataEditMode::tessan_only;
  bool operator==(const RawAlbumGenrePayload&) const = default;
};

// POST /api/albums/source-tags
struct RawAlbumSourceTagsPayload {
  std::string id;
  std::vector<std::string> source_tags;
  MetadataEditMode mode = MetadataEditMode::tessan_only;
  bool operator==(const RawAlbumSourceTagsPayload&) const = default;
};

// POST /api/playlists
struct RawCreatePlaylistPayload {
  std::string name;
  std::vector<std::string> song_ids;
  bool operator==(const RawCreatePlaylistPayload&) const = default;
};

// PATCH (then PUT) /api/playlists/{id}: only the keys that have a value.
struct RawUpdatePlaylistPayload {
  std::optional<std::string> name;
  std::optional<std::vector<std::string>> song_ids;
  bool operator==(const RawUpdatePlaylistPayload&) const = default;
};

// POST /api/tessan/desktop/album-info/refresh
struct RawAlbumInfoPayload {
  std::string album;
  std::optional<std::string> artist;
  std::optional<std::string> description;
  std::optional<std::string> source_url;
  bool operator==(const RawAlbumInfoPayload&) const = default;
};

// POST /api/tessan/desktop/artist-info/refresh
struct RawArtistInfoPayload {
  std::string name;
  std::optional<std::string> description;
  std::optional<std::string> source_url;
  std::optional<std::string> gender;
  bool operator==(const RawArtistInfoPayload&) const = default;
};

// POST /api/tessan/desktop/artist-image/refresh and /artist-image.
struct RawArtistImagePayload {
  std::string name;
  std::optional<std::string> url;
  std::optional<std::string> content_type;
  std::optional<std::string> data_base64;
  bool clear_manual = false;
  bool is_manual = false;
  bool operator==(const RawArtistImagePayload&) const = default;
};

// An override as the server takes it: the track named by its id.
struct RawMetadataRefreshOverride : MetadataOverrideValues {
  std::string id;
  bool operator==(const RawMetadataRefreshOverride&) const = default;
};

// POST /api/tessan/desktop/album-metadata-refresh
struct RawMetadataRefreshPayload {
  std::vector<RawMetadataRefreshOverride> overrides;
  bool operator==(const RawMetadataRefreshPayload&) const = default;
};

// POST /api/tessan/collection/barcode/lookup
struct CollectionBarcodeLookupPayload {
  std::string barcode;
  bool force = false;
  CollectionLookupMode lookup_mode = CollectionLookupMode::discogs_first;
  bool operator==(const CollectionBarcodeLookupPayload&) const = default;
};

// POST /api/tessan/collection/discogs-release/lookup
struct CollectionDiscogsReleaseLookupPayload {
  std::string release;
  bool operator==(const CollectionDiscogsReleaseLookupPayload&) const = default;
};

// --- Builders --------------------------------------------------------------------

// The session with its queues as server ids (other entries left out), the
// current index counted among the entries sent (the next one sent when the
// current entry itself is left out), a
// negative or non-finite position sent as 0, stamped `now`.
RawTessanPlaybackSessionUpdate playback_session_update(const PlaybackSession& session,
                                                       time_text::Clock::time_point now);

// Single-track bodies fail with "Invalid backend track reference" before
// anything is sent.
Result<RawRatingPayload> rating_payload(std::string_view reference, std::optional<std::int64_t> rating);
Result<RawFavoritePayload> favorite_payload(std::string_view reference, bool favorite);
Result<RawScrobblePayload> scrobble_payload(std::string_view reference);
Result<RawTrackBpmPayload> track_bpm_payload(std::string_view reference, std::optional<std::int64_t> bpm,
                                             MetadataEditMode mode);

RawAlbumInfoPayload album_info_refresh_payload(std::string album, std::optional<std::string> artist);
RawArtistInfoPayload artist_info_refresh_payload(std::string name);

RawArtistImagePayload artist_image_refresh_payload(std::string name);
// `image` is the picture file's bytes; they go as standard base64.
RawArtistImagePayload artist_image_upload_payload(std::string name, std::string content_type, std::string_view image);
RawArtistImagePayload artist_image_restore_payload(std::string name);

CollectionBarcodeLookupPayload barcode_lookup_payload(std::string_view barcode, bool force, CollectionLookupMode mode);
CollectionDiscogsReleaseLookupPayload discogs_release_lookup_payload(std::string_view release);

}  // namespace dusklane::server

namespace dusklane::json {
template <>
struct Codec<server::RawTessanPlaybackSessionUpdate> : RecordCodec<server::RawTessanPlaybackSessionUpdate> {};
extern template struct RecordCodec<server::RawTessanPlaybackSessionUpdate>;
template <>
struct Codec<server::RawRatingPayload> : RecordCodec<server::RawRatingPayload> {};
extern template struct RecordCodec<server::RawRatingPayload>;
template <>
struct Codec<server::RawFavoritePayload> : RecordCodec<server::RawFavoritePayload> {};
extern template struct RecordCodec<server::RawFavoritePayload>;
template <>
struct Codec<server::RawScrobblePayload> : RecordCodec<server::RawScrobblePayload> {};
extern template struct RecordCodec<server::RawScrobblePayload>;
template <>
struct Codec<server::RawTrackBpmPayload> : RecordCodec<server::RawTrackBpmPayload> {};
extern template struct RecordCodec<server::RawTrackBpmPayload>;
template <>
struct Codec<server::RawAlbumGenrePayload> : RecordCodec<server::RawAlbumGenrePayload> {};
extern template struct RecordCodec<server::RawAlbumGenrePayload>;
template <>
struct Codec<server::RawAlbumSourceTagsPayload> : RecordCodec<server::RawAlbumSourceTagsPayload> {};
extern template struct RecordCodec<server::RawAlbumSourceTagsPayload>;
template <>
struct Codec<server::RawCreatePlaylistPayload> : RecordCodec<server::RawCreatePlaylistPayload> {};
extern template struct RecordCodec<server::RawCreatePlaylistPayload>;
template <>
struct Codec<server::RawAlbumInfoPayload> : RecordCodec<server::RawAlbumInfoPayload> {};
extern template struct RecordCodec<server::RawAlbumInfoPayload>;
template <>
struct Codec<server::RawArtistInfoPayload> : RecordCodec<server::RawArtistInfoPayload> {};
extern template struct RecordCodec<server::RawArtistInfoPayload>;
template <>
struct Codec<server::RawArtistImagePayload> : RecordCodec<server::RawArtistImagePayload> {};
extern template struct RecordCodec<server::RawArtistImagePayload>;
template <>
struct Codec<server::RawMetadataRefreshOverride> : RecordCodec<server::RawMetadataRefreshOverride> {};
extern template struct RecordCodec<server::RawMetadataRefreshOverride>;
template <>
struct Codec<server::RawMetadataRefreshPayload> : RecordCodec<server::RawMetadataRefreshPayload> {};
extern template struct RecordCodec<server::RawMetadataRefreshPayload>;
template <>
struct Codec<server::CollectionBarcodeLookupPayload> : RecordCodec<server::CollectionBarcodeLookupPayload> {};
extern template struct RecordCodec<server::CollectionBarcodeLookupPayload>;
template <>
struct Codec<server::CollectionDiscogsReleaseLookupPayload>
    : RecordCodec<server::CollectionDiscogsReleaseLookupPayload> {};
extern template struct RecordCodec<server::CollectionDiscogsReleaseLookupPayload>;

// Written only; a key without a value is left out, so a rename sends the
// name alone and a track-list change the ids alone.
template <>
struct Codec<server::RawUpdatePlaylistPayload> {
  static void write(Writer& w, const server::RawUpdatePlaylistPayload& body);
};
}  // namespace dusklane::json
