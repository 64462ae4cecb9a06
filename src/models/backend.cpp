/*
 * Describes how the backend status, desktop import and analysis records map to JSON. Each
 * RecordTraits specialization gives a record's name and a compile-time tuple that pairs a key with
 * a pointer to the member holding its value, marked required or optional. The generic RecordCodec
 * works from these tables, and the instantiations at the end produce the codec for each record
 * listed. Key style differs between records: status, report and result records use snake_case,
 * while the imported ones and the path mapping use camelCase.
 */
#include "models/backend.hpp"

#include "json/record.hpp"
#include "models/session_members.hpp"

namespace dusklane::json {

// The key strings are independent of the C++ names: renaming a member leaves the JSON unchanged,
// while a typo in a key compiles and silently changes the format. Counts, the last scan status and
// the error are optional, so a status can be expressed without them, for instance for a backend
// that is not reachable.
template <>
struct RecordTraits<TessanBackendStatus> {
  static constexpr std::string_view name = "TessanBackendStatus";
  static constexpr auto members = std::tuple{
      required("url", &TessanBackendStatus::url),
      required("reachable", &TessanBackendStatus::reachable),
      required("enabled", &TessanBackendStatus::enabled),
      optional("mode", &TessanBackendStatus::mode),
      required("scanning", &TessanBackendStatus::scanning),
      required("roots_configured", &TessanBackendStatus::roots_configured),
      required("configured_roots", &TessanBackendStatus::configured_roots),
      optional("track_count", &TessanBackendStatus::track_count),
      optional("album_count", &TessanBackendStatus::album_count),
      optional("artist_count", &TessanBackendStatus::artist_count),
      optional("last_scan_status", &TessanBackendStatus::last_scan_status),
      optional("library_change", &TessanBackendStatus::library_change),
      optional("error", &TessanBackendStatus::error),
  };
};

// Keeps camelCase keys, unlike the status and report records around it, so its keys should not be
// restyled to match its neighbours.
template <>
struct RecordTraits<RootPathMapping> {
  static constexpr std::string_view name = "RootPathMapping";
  static constexpr auto members = std::tuple{
      required("sourcePrefix", &RootPathMapping::source_prefix),
      required("targetPrefix", &RootPathMapping::target_prefix),
  };
};

template <>
struct RecordTraits<TessanBackendImportSummary> {
  using S = TessanBackendImportSummary;
  static constexpr std::string_view name = "TessanBackendImportSummary";
  // Playlist tracks, metadata overrides, loudness, app state and session tracks have a "missing"
  // count beside the imported one. These are separate required members, so a count of zero is
  // still a value to supply and not a reason to leave the key out.
  static constexpr auto members = std::tuple{
      optional("source_database_path", &S::source_database_path),
      required("playlists_imported", &S::playlists_imported),
      required("playlist_tracks_imported", &S::playlist_tracks_imported),
      required("playlist_tracks_missing", &S::playlist_tracks_missing),
      required("artist_images_imported", &S::artist_images_imported),
      required("artist_infos_imported", &S::artist_infos_imported),
      required("album_infos_imported", &S::album_infos_imported),
      required("album_primary_genres_imported", &S::album_primary_genres_imported),
      required("track_metadata_overrides_imported", &S::track_metadata_overrides_imported),
      required("track_metadata_overrides_missing", &S::track_metadata_overrides_missing),
      required("track_loudness_imported", &S::track_loudness_imported),
      required("track_loudness_missing", &S::track_loudness_missing),
      required("track_app_state_imported", &S::track_app_state_imported),
      required("track_app_state_missing", &S::track_app_state_missing),
      required("playback_session_imported", &S::playback_session_imported),
      required("playback_session_tracks_missing", &S::playback_session_tracks_missing),
  };
};

template <>
struct RecordTraits<TessanBackendMigrationReport> {
  using R = TessanBackendMigrationReport;
  static constexpr std::string_view name = "TessanBackendMigrationReport";
  // Here the mappings go under "root_mappings", whereas DesktopStateImportPayload names the
  // same-named member "rootMappings". The two tables are not interchangeable, even where their
  // members look alike.
  static constexpr auto members = std::tuple{
      required("backend_status", &R::backend_status),
      required("root_mappings", &R::root_mappings),
      required("unmapped_roots", &R::unmapped_roots),
      required("import_summary", &R::import_summary),
  };
};

// Tracks are referred to by path under "trackPaths", not by id. The rule is optional, so a
// playlist without one can still be represented.
template <>
struct RecordTraits<ImportedDesktopPlaylist> {
  using R = ImportedDesktopPlaylist;
  static constexpr std::string_view name = "ImportedDesktopPlaylist";
  static constexpr auto members = std::tuple{
      required("id", &R::id),
      required("name", &R::name),
      required("createdAt", &R::created_at),
      required("updatedAt", &R::updated_at),
      required("trackPaths", &R::track_paths),
      optional("ruleJson", &R::rule_json),
  };
};

// The url is optional but the fetch time is not, which lets a record say that an image was looked
// up without giving an address for it.
template <>
struct RecordTraits<ImportedArtistImage> {
  using R = ImportedArtistImage;
  static constexpr std::string_view name = "ImportedArtistImage";
  static constexpr auto members = std::tuple{
      required("name", &R::name),
      optional("url", &R::url),
      required("fetchedAt", &R::fetched_at),
  };
};

template <>
struct RecordTraits<ImportedArtistInfo> {
  using R = ImportedArtistInfo;
  static constexpr std::string_view name = "ImportedArtistInfo";
  // Two entries share a line in places, so check both columns when adding or removing one. Just
  // the name and the fetch time are required; the descriptive members may be absent.
  static constexpr auto members = std::tuple{
      required("name", &R::name),     optional("description", &R::description), optional("sourceUrl", &R::source_url),
      optional("gender", &R::gender), required("fetchedAt", &R::fetched_at),
  };
};

// Identified by a single "key" member, unlike the primary genre record below, which carries album
// and album artist as two separate required members.
template <>
struct RecordTraits<ImportedAlbumInfo> {
  using R = ImportedAlbumInfo;
  static constexpr std::string_view name = "ImportedAlbumInfo";
  static constexpr auto members = std::tuple{
      required("key", &R::key),
      optional("description", &R::description),
      optional("sourceUrl", &R::source_url),
      required("fetchedAt", &R::fetched_at),
  };
};

template <>
struct RecordTraits<ImportedAlbumPrimaryGenre> {
  using R = ImportedAlbumPrimaryGenre;
  static constexpr std::string_view name = "ImportedAlbumPrimaryGenre";
  static constexpr auto members = std::tuple{
      required("album", &R::album),
      required("albumArtist", &R::album_artist),
      required("primaryGenre", &R::primary_genre),
      required("updatedAt", &R::updated_at),
  };
};

template <>
struct RecordTraits<ImportedTrackMetadataOverride> {
  using R = ImportedTrackMetadataOverride;
  static constexpr std::string_view name = "ImportedTrackMetadataOverride";
  // Joined from three tuples because the middle members come from a helper shared through
  // session_members.hpp. The source tags entry is passed in as an argument, so its key and
  // optional marking are chosen here and the rest by the helper. A change to that helper therefore
  // changes this record's JSON too.
  static constexpr auto members = std::tuple_cat(
      std::tuple{required("trackPath", &R::track_path)},
      metadata_override_members(optional("sourceTags", &R::source_tags)),
      std::tuple{required("source", &R::source), required("updatedAt", &R::updated_at)});
};

template <>
struct RecordTraits<ImportedTrackLoudness> {
  using R = ImportedTrackLoudness;
  static constexpr std::string_view name = "ImportedTrackLoudness";
  // No member is optional, so a loudness record is complete or it does not fit this table. The
  // file size and modification time travel with the measurements, as does the version of the
  // analysis that made them.
  static constexpr auto members = std::tuple{
      required("trackPath", &R::track_path),
      required("integratedLufs", &R::integrated_lufs),
      required("truePeakDb", &R::true_peak_db),
      required("targetGainDb", &R::target_gain_db),
      required("fileSize", &R::file_size),
      required("fileModifiedAt", &R::file_modified_at),
      required("analysisVersion", &R::analysis_version),
      required("analyzedAt", &R::analyzed_at),
  };
};

template <>
struct RecordTraits<ImportedTrackAppState> {
  using R = ImportedTrackAppState;
  static constexpr std::string_view name = "ImportedTrackAppState";
  // Favorite and play count are required, while rating and the two dates are optional. A track
  // that was never played can thus be written with a count of 0 and no "lastPlayedAt".
  static constexpr auto members = std::tuple{
      required("trackPath", &R::track_path),
      required("favorite", &R::favorite),
      optional("rating", &R::rating),
      required("playCount", &R::play_count),
      optional("lastPlayedAt", &R::last_played_at),
      optional("dateAdded", &R::date_added),
  };
};

template <>
struct RecordTraits<ImportedDesktopPlaybackSession> {
  using R = ImportedDesktopPlaybackSession;
  static constexpr std::string_view name = "ImportedDesktopPlaybackSession";
  // The helper builds the whole tuple and receives the two queue entries, which name paths in this
  // record. Its template argument is the record type, so the shared member pointers refer to R.
  static constexpr auto members = backend_session_members<R>(required("queuePaths", &R::queue_paths),
                                                             required("baseQueuePaths", &R::base_queue_paths));
};

template <>
struct RecordTraits<DesktopStateImportPayload> {
  using R = DesktopStateImportPayload;
  static constexpr std::string_view name = "DesktopStateImportPayload";
  // The collections are required even when there is nothing to import, so an empty one is given
  // rather than left out. The source database path and the playback session are the two members
  // that may be missing.
  static constexpr auto members = std::tuple{
      optional("sourceDatabasePath", &R::source_database_path),
      required("rootMappings", &R::root_mappings),
      required("playlists", &R::playlists),
      required("artistImages", &R::artist_images),
      required("artistInfos", &R::artist_infos),
      required("albumInfos", &R::album_infos),
      required("albumPrimaryGenres", &R::album_primary_genres),
      required("trackMetadataOverrides", &R::track_metadata_overrides),
      required("trackLoudness", &R::track_loudness),
      required("trackAppState", &R::track_app_state),
      optional("playbackSession", &R::playback_session),
  };
};

template <>
struct RecordTraits<AlbumMetadataRefreshResult> {
  using R = AlbumMetadataRefreshResult;
  static constexpr std::string_view name = "AlbumMetadataRefreshResult";
  // The status, album, track count, message and bootstrap are required for every outcome. The
  // confidence and release details are optional, so a result with no matching release can still be
  // reported.
  static constexpr auto members = std::tuple{
      required("status", &R::status),
      required("album", &R::album),
      optional("album_artist", &R::album_artist),
      required("updated_track_count", &R::updated_track_count),
      optional("confidence", &R::confidence),
      optional("release_title", &R::release_title),
      optional("release_artist", &R::release_artist),
      optional("source_url", &R::source_url),
      required("message", &R::message),
      required("bootstrap", &R::bootstrap),
  };
};

template <>
struct RecordTraits<BpmAnalysisResult> {
  using R = BpmAnalysisResult;
  static constexpr std::string_view name = "BpmAnalysisResult";
  static constexpr auto members = std::tuple{
      required("track_path", &R::track_path),   required("bpm", &R::bpm),
      required("confidence", &R::confidence),   required("analysis_version", &R::analysis_version),
      required("analyzed_at", &R::analyzed_at),
  };
};

// An explicit instantiation emits the codec's members into this object file, for callers that do
// not see their definitions to link against. These lines must stay below the specializations,
// since a specialization has to be declared before the first use that would instantiate it. A new
// record needs both its traits above and a line here.
template struct RecordCodec<TessanBackendStatus>;
template struct RecordCodec<RootPathMapping>;
template struct RecordCodec<TessanBackendImportSummary>;
template struct RecordCodec<TessanBackendMigrationReport>;
template struct RecordCodec<ImportedDesktopPlaylist>;
template struct RecordCodec<ImportedArtistImage>;
template struct RecordCodec<ImportedArtistInfo>;
template struct RecordCodec<ImportedAlbumInfo>;
template struct RecordCodec<ImportedAlbumPrimaryGenre>;
template struct RecordCodec<ImportedTrackMetadataOverride>;
template struct RecordCodec<ImportedTrackLoudness>;
template struct RecordCodec<ImportedTrackAppState>;
template struct RecordCodec<ImportedDesktopPlaybackSession>;
template struct RecordCodec<DesktopStateImportPayload>;
template struct RecordCodec<AlbumMetadataRefreshResult>;
template struct RecordCodec<BpmAnalysisResult>;

}  // namespace dusklane::json
