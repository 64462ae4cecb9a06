/*
 * Tells the JSON codec which key fills which member of the server's answer records, and finds the
 * session inside a session answer. In each RecordTraits specialisation the helper decides what a
 * missing key means: `required` makes it an error, `optional` leaves the member empty,
 * `with_default` keeps the member's initial value. The explicit instantiations must follow the
 * specialisations they are built from.
 */
#include "server/status_records.hpp"

#include "json/json.hpp"
#include "json/record.hpp"

namespace dusklane::json {

template <>
struct RecordTraits<server::RawTessanRoot> {
  static constexpr std::string_view name = "RawTessanRoot";
  // Roots are decoded as part of the status answer, so a single root without a path makes the
  // whole status unreadable.
  static constexpr auto members = std::tuple{required("path", &server::RawTessanRoot::path)};
};

template <>
struct RecordTraits<server::RawTessanScan> {
  static constexpr std::string_view name = "RawTessanScan";
  static constexpr auto members = std::tuple{optional("status", &server::RawTessanScan::status)};
};

template <>
struct RecordTraits<server::RawTessanStatusResponse> {
  using R = server::RawTessanStatusResponse;
  static constexpr std::string_view name = "RawTessanStatusResponse";
  // The three required keys keep an unrelated JSON object from being read as the status of a
  // disabled server. A count the server leaves out stays empty and so differs from a reported 0.
  static constexpr auto members = std::tuple{
      required("enabled", &R::enabled),        optional("mode", &R::mode),
      required("scanning", &R::scanning),      required("rootsConfigured", &R::roots_configured),
      with_default("roots", &R::roots),        optional("trackCount", &R::track_count),
      optional("albumCount", &R::album_count), optional("artistCount", &R::artist_count),
      optional("lastScan", &R::last_scan),     optional("libraryChange", &R::library_change),
  };
};

template <>
struct RecordTraits<server::RawAlbumInfo> {
  using R = server::RawAlbumInfo;
  static constexpr std::string_view name = "RawAlbumInfo";
  // Nothing is required, so {} decodes to a record with both members empty.
  static constexpr auto members = std::tuple{optional("notes", &R::notes), optional("sourceUrl", &R::source_url)};
};

template <>
struct RecordTraits<server::RawArtistInfo> {
  using R = server::RawArtistInfo;
  static constexpr std::string_view name = "RawArtistInfo";
  static constexpr auto members = std::tuple{
      optional("biography", &R::biography),
      optional("sourceUrl", &R::source_url),
      optional("gender", &R::gender),
      optional("mediumImageUrl", &R::medium_image_url),
  };
};

template <>
struct RecordTraits<server::RawTessanPlaybackSession> {
  using R = server::RawTessanPlaybackSession;
  static constexpr std::string_view name = "RawTessanPlaybackSession";
  // `or_key` adds the camelCase spelling; `paused` is the same in both styles and needs none. As
  // no key is required and unknown ones are skipped, {"ok": true} decodes too, giving an empty
  // queue at index 0. A successful decode therefore does not prove that the object was a session.
  static constexpr auto members = std::tuple{
      with_default("queue_track_ids", &R::queue_track_ids).or_key("queueTrackIds"),
      with_default("base_queue_track_ids", &R::base_queue_track_ids).or_key("baseQueueTrackIds"),
      with_default("queue_paths", &R::queue_paths).or_key("queuePaths"),
      with_default("base_queue_paths", &R::base_queue_paths).or_key("baseQueuePaths"),
      with_default("current_index", &R::current_index).or_key("currentIndex"),
      with_default("position_seconds", &R::position_seconds).or_key("positionSeconds"),
      with_default("paused", &R::paused),
      with_default("repeat_mode", &R::repeat_mode).or_key("repeatMode"),
      with_default("shuffle_enabled", &R::shuffle_enabled).or_key("shuffleEnabled"),
      with_default("updated_at", &R::updated_at).or_key("updatedAt"),
  };
};

template <>
struct RecordTraits<server::RawTessanBackendImportSummary> {
  using R = server::RawTessanBackendImportSummary;
  static constexpr std::string_view name = "RawTessanBackendImportSummary";
  // The members are inherited, so &R::x points to a member of the base, which can be applied to
  // the derived record as well. Apart from the source path every key is required: a summary that
  // lacks one count is refused instead of showing it as 0.
  static constexpr auto members = std::tuple{
      optional("sourceDatabasePath", &R::source_database_path),
      required("playlistsImported", &R::playlists_imported),
      required("playlistTracksImported", &R::playlist_tracks_imported),
      required("playlistTracksMissing", &R::playlist_tracks_missing),
      required("artistImagesImported", &R::artist_images_imported),
      required("artistInfosImported", &R::artist_infos_imported),
      required("albumInfosImported", &R::album_infos_imported),
      required("albumPrimaryGenresImported", &R::album_primary_genres_imported),
      required("trackMetadataOverridesImported", &R::track_metadata_overrides_imported),
      required("trackMetadataOverridesMissing", &R::track_metadata_overrides_missing),
      required("trackLoudnessImported", &R::track_loudness_imported),
      required("trackLoudnessMissing", &R::track_loudness_missing),
      required("trackAppStateImported", &R::track_app_state_imported),
      required("trackAppStateMissing", &R::track_app_state_missing),
      required("playbackSessionImported", &R::playback_session_imported),
      required("playbackSessionTracksMissing", &R::playback_session_tracks_missing),
  };
};

// These match the `extern template` lines in the header, which keep other sources from
// instantiating the codecs themselves. A record added there needs its line here too, or its users
// fail to link.
template struct RecordCodec<server::RawTessanRoot>;
template struct RecordCodec<server::RawTessanScan>;
template struct RecordCodec<server::RawTessanStatusResponse>;
template struct RecordCodec<server::RawAlbumInfo>;
template struct RecordCodec<server::RawArtistInfo>;
template struct RecordCodec<server::RawTessanPlaybackSession>;
template struct RecordCodec<server::RawTessanBackendImportSummary>;

}  // namespace dusklane::json

namespace dusklane::server {

Result<RawTessanPlaybackSession> read_playback_session_response(std::string_view body) {
  const json::Value value = TRY(json::parse(body));
  for (const std::string_view wrapper : {"playback_session", "playbackSession"}) {
    // A wrapper whose content does not decode does not end the search. For {"playback_session":
    // null} the null is refused, the second wrapper is not found, and the bare attempt below skips
    // the unknown key and returns an empty session.
    if (const json::Value* inner = value.find(wrapper)) {
      if (auto session = json::from_value<RawTessanPlaybackSession>(*inner)) return session;
    }
  }
  // Must stay last: the bare shape accepts nearly any object, so tried first it would turn a
  // wrapped session into an empty one.
  if (auto session = json::from_value<RawTessanPlaybackSession>(value)) return session;
  // Reached when the answer is no object, such as an array, or when a known key holds null or the
  // wrong type. The separate decode errors are dropped for this one message.
  return fail(
      "the answer matches no playback session shape (wrapped in \"playback_session\", wrapped in "
      "\"playbackSession\", or bare)");
}

}  // namespace dusklane::server
