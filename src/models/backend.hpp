/*
 * Declares plain value records and ties each one to the JSON layer. The upload is collected in one
 * payload record with a list per kind of row and at most one session, and the report answers it
 * with the server status, the root mappings and a set of counters. No record checks or derives
 * anything, so whoever fills one must keep its related members in agreement. At the end each
 * record gets a Codec built on RecordCodec, whose members are declared extern here and therefore
 * need an explicit instantiation in one source file.
 */
#pragma once

// Written-only records about the library server: its status, the one-time
// upload of the desktop's state with its report, the album-metadata refresh
// outcome and the stored BPM results.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/codec.hpp"
#include "models/bootstrap.hpp"
#include "models/enums.hpp"
#include "models/metadata_override.hpp"
#include "models/playback.hpp"

namespace dusklane {

// The optional counts keep "not known" apart from zero: an empty track_count says nothing about
// the library, while 0 says it has no tracks.
struct TessanBackendStatus {
  std::string url;
  bool reachable = false;
  bool enabled = false;
  std::optional<std::string> mode;
  bool scanning = false;
  // This number and the list below are separate members, and neither is computed from the other,
  // so set both together.
  std::uint64_t roots_configured = 0;
  std::vector<std::string> configured_roots;
  std::optional<std::uint64_t> track_count;
  std::optional<std::uint64_t> album_count;
  std::optional<std::uint64_t> artist_count;
  std::optional<std::string> last_scan_status;
  std::optional<LibraryChangeState> library_change;
  std::optional<std::string> error;

  // Compares member by member, so a new member joins the comparison by itself. An empty optional
  // equals only another empty one: a track_count of none differs from 0.
  bool operator==(const TessanBackendStatus&) const = default;
};

// camelCase keys everywhere ("sourcePrefix", "targetPrefix").
struct RootPathMapping {
  std::string source_prefix;
  std::string target_prefix;

  bool operator==(const RootPathMapping&) const = default;
};

// The kinds of row that name tracks by path have a "missing" counter beside the "imported" one.
// Rows identified by an artist name, an album or a key have only the imported count.
struct TessanBackendImportSummary {
  std::optional<std::string> source_database_path;
  std::uint64_t playlists_imported = 0;
  std::uint64_t playlist_tracks_imported = 0;
  std::uint64_t playlist_tracks_missing = 0;
  std::uint64_t artist_images_imported = 0;
  std::uint64_t artist_infos_imported = 0;
  std::uint64_t album_infos_imported = 0;
  std::uint64_t album_primary_genres_imported = 0;
  std::uint64_t track_metadata_overrides_imported = 0;
  std::uint64_t track_metadata_overrides_missing = 0;
  std::uint64_t track_loudness_imported = 0;
  std::uint64_t track_loudness_missing = 0;
  std::uint64_t track_app_state_imported = 0;
  std::uint64_t track_app_state_missing = 0;
  // A flag rather than a count, because the payload carries at most one session; the number below
  // counts tracks, not sessions.
  bool playback_session_imported = false;
  std::uint64_t playback_session_tracks_missing = 0;

  bool operator==(const TessanBackendImportSummary&) const = default;
};

struct TessanBackendMigrationReport {
  TessanBackendStatus backend_status;
  std::vector<RootPathMapping> root_mappings;
  // Kept as bare strings beside the mappings, because a RootPathMapping has no empty state for its
  // target other than an empty string.
  std::vector<std::string> unmapped_roots;
  TessanBackendImportSummary import_summary;

  bool operator==(const TessanBackendMigrationReport&) const = default;
};

// Rows of the migration upload (camelCase keys).
struct ImportedDesktopPlaylist {
  std::string id;
  std::string name;
  std::string created_at;
  std::string updated_at;
  // A vector keeps both order and repeats, so a track placed twice in a playlist stays there
  // twice.
  std::vector<std::string> track_paths;
  std::optional<std::string> rule_json;  // the stored rule text

  bool operator==(const ImportedDesktopPlaylist&) const = default;
};

// The address is optional while fetched_at is not, so a row can record a fetch that has no picture
// to show for it.
struct ImportedArtistImage {
  std::string name;
  std::optional<std::string> url;
  std::string fetched_at;

  bool operator==(const ImportedArtistImage&) const = default;
};

struct ImportedArtistInfo {
  std::string name;
  std::optional<std::string> description;
  std::optional<std::string> source_url;
  // Held as text, not as ArtistGender, so a value outside the enum's names still fits in the row.
  std::optional<std::string> gender;
  std::string fetched_at;

  bool operator==(const ImportedArtistInfo&) const = default;
};

// The album is identified by one key string here, unlike the primary-genre rows, which carry album
// and album artist separately.
struct ImportedAlbumInfo {
  std::string key;
  std::optional<std::string> description;
  std::optional<std::string> source_url;
  std::string fetched_at;

  bool operator==(const ImportedAlbumInfo&) const = default;
};

struct ImportedAlbumPrimaryGenre {
  std::string album;
  std::string album_artist;
  std::string primary_genre;
  std::string updated_at;

  bool operator==(const ImportedAlbumPrimaryGenre&) const = default;
};

// Inherits its override values, so equality compares the base part first and then the members
// below. In aggregate initialization the base takes the first initializer, ahead of track_path.
struct ImportedTrackMetadataOverride : MetadataOverrideValues {
  std::string track_path;
  // Three states are possible: none, an empty list and a filled list. Do not fold the first two
  // together, since equality tells them apart.
  std::optional<std::vector<std::string>> source_tags;
  std::string source;
  std::string updated_at;

  bool operator==(const ImportedTrackMetadataOverride&) const = default;
};

// The float members compare exactly, so -14.0f and -14.00001f make two rows unequal, and a NaN
// makes a row unequal even to itself.
struct ImportedTrackLoudness {
  std::string track_path;
  float integrated_lufs = 0.0f;
  float true_peak_db = 0.0f;
  float target_gain_db = 0.0f;
  std::int64_t file_size = 0;
  std::int64_t file_modified_at = 0;
  std::int64_t analysis_version = 0;
  std::string analyzed_at;

  bool operator==(const ImportedTrackLoudness&) const = default;
};

struct ImportedTrackAppState {
  std::string track_path;
  bool favorite = false;
  // None and 0 are different values here, whereas play_count has no unset state and starts at 0.
  std::optional<std::int64_t> rating;
  std::int64_t play_count = 0;
  std::optional<std::string> last_played_at;
  std::optional<std::string> date_added;

  bool operator==(const ImportedTrackAppState&) const = default;
};

// The saved session as the server takes it, with when it was saved.
struct ImportedDesktopPlaybackSession : PlaybackSession {
  // Lives in the derived record only, so copying this object into a plain PlaybackSession drops
  // it.
  std::string updated_at;

  bool operator==(const ImportedDesktopPlaybackSession&) const = default;
};

// Every member starts empty, so a default payload carries nothing. A new kind of row needs its own
// record, a Codec and a list here.
struct DesktopStateImportPayload {
  std::optional<std::string> source_database_path;
  std::vector<RootPathMapping> root_mappings;
  std::vector<ImportedDesktopPlaylist> playlists;
  std::vector<ImportedArtistImage> artist_images;
  std::vector<ImportedArtistInfo> artist_infos;
  std::vector<ImportedAlbumInfo> album_infos;
  std::vector<ImportedAlbumPrimaryGenre> album_primary_genres;
  std::vector<ImportedTrackMetadataOverride> track_metadata_overrides;
  std::vector<ImportedTrackLoudness> track_loudness;
  std::vector<ImportedTrackAppState> track_app_state;
  std::optional<ImportedDesktopPlaybackSession> playback_session;

  bool operator==(const DesktopStateImportPayload&) const = default;
};

struct AlbumMetadataRefreshResult {
  // Starts as error, so a result that is returned before it has been filled in does not read as a
  // match.
  AlbumMetadataRefreshStatus status = AlbumMetadataRefreshStatus::error;
  std::string album;
  std::optional<std::string> album_artist;
  std::uint64_t updated_track_count = 0;
  std::optional<double> confidence;
  std::optional<std::string> release_title;
  std::optional<std::string> release_artist;
  std::optional<std::string> source_url;
  std::string message;
  // Held by value and not optional, so each result contains a whole library payload whatever its
  // status; move results instead of copying them.
  BootstrapPayload bootstrap;

  bool operator==(const AlbumMetadataRefreshResult&) const = default;
};

struct BpmAnalysisResult {
  std::string track_path;
  std::int64_t bpm = 0;
  float confidence = 0.0f;
  std::int64_t analysis_version = 0;
  std::string analyzed_at;

  bool operator==(const BpmAnalysisResult&) const = default;
};

}  // namespace dusklane

namespace dusklane::json {
// Codec is chosen by exact type, so each record needs its own specialization, and it must be
// declared before anything uses the codec of that type.
template <>
struct Codec<TessanBackendStatus> : RecordCodec<TessanBackendStatus> {};
// Stops including files from generating the codec's non-inline members themselves; without the
// matching definition in a source file the program fails to link.
extern template struct RecordCodec<TessanBackendStatus>;
template <>
struct Codec<RootPathMapping> : RecordCodec<RootPathMapping> {};
extern template struct RecordCodec<RootPathMapping>;
template <>
struct Codec<TessanBackendImportSummary> : RecordCodec<TessanBackendImportSummary> {};
extern template struct RecordCodec<TessanBackendImportSummary>;
template <>
struct Codec<TessanBackendMigrationReport> : RecordCodec<TessanBackendMigrationReport> {};
extern template struct RecordCodec<TessanBackendMigrationReport>;
template <>
struct Codec<ImportedDesktopPlaylist> : RecordCodec<ImportedDesktopPlaylist> {};
extern template struct RecordCodec<ImportedDesktopPlaylist>;
template <>
struct Codec<ImportedArtistImage> : RecordCodec<ImportedArtistImage> {};
extern template struct RecordCodec<ImportedArtistImage>;
template <>
struct Codec<ImportedArtistInfo> : RecordCodec<ImportedArtistInfo> {};
extern template struct RecordCodec<ImportedArtistInfo>;
template <>
struct Codec<ImportedAlbumInfo> : RecordCodec<ImportedAlbumInfo> {};
extern template struct RecordCodec<ImportedAlbumInfo>;
template <>
struct Codec<ImportedAlbumPrimaryGenre> : RecordCodec<ImportedAlbumPrimaryGenre> {};
extern template struct RecordCodec<ImportedAlbumPrimaryGenre>;
template <>
struct Codec<ImportedTrackMetadataOverride> : RecordCodec<ImportedTrackMetadataOverride> {};
extern template struct RecordCodec<ImportedTrackMetadataOverride>;
template <>
struct Codec<ImportedTrackLoudness> : RecordCodec<ImportedTrackLoudness> {};
extern template struct RecordCodec<ImportedTrackLoudness>;
template <>
struct Codec<ImportedTrackAppState> : RecordCodec<ImportedTrackAppState> {};
extern template struct RecordCodec<ImportedTrackAppState>;
// The codec of the base PlaybackSession is not picked up for a derived type, so this record needs
// its own to include updated_at.
template <>
struct Codec<ImportedDesktopPlaybackSession> : RecordCodec<ImportedDesktopPlaybackSession> {};
extern template struct RecordCodec<ImportedDesktopPlaybackSession>;
template <>
struct Codec<DesktopStateImportPayload> : RecordCodec<DesktopStateImportPayload> {};
extern template struct RecordCodec<DesktopStateImportPayload>;
template <>
struct Codec<AlbumMetadataRefreshResult> : RecordCodec<AlbumMetadataRefreshResult> {};
extern template struct RecordCodec<AlbumMetadataRefreshResult>;
template <>
struct Codec<BpmAnalysisResult> : RecordCodec<BpmAnalysisResult> {};
extern template struct RecordCodec<BpmAnalysisResult>;
}  // namespace dusklane::json
