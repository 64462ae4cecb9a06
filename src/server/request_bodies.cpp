/*
 * Builds JSON request bodies. The first half gives the JSON codec the keys of each body; the
 * second half fills bodies from the caller's values, bringing numbers into range and trimming
 * lookup text. A builder for a single track fails when its reference yields no server id, whereas
 * the playback session leaves such entries out and adjusts its index. A playlist update has its
 * own writer, because there an absent value and an empty one must look different.
 */
#include "server/request_bodies.hpp"

#include <algorithm>
#include <cmath>

#include "json/record.hpp"
#include "models/session_members.hpp"
#include "platform/encoding.hpp"
#include "platform/text.hpp"
#include "server/routes.hpp"

namespace dusklane::json {

template <>
struct RecordTraits<server::RawTessanPlaybackSessionUpdate> {
  using R = server::RawTessanPlaybackSessionUpdate;
  static constexpr std::string_view name = "RawTessanPlaybackSessionUpdate";
  // The shared session members are joined with the three given here, which use server ids where
  // the session itself holds paths.
  static constexpr auto members = backend_session_members<R>(required("id", &R::id),
                                                             required("queueTrackIds", &R::queue_track_ids),
                                                             required("baseQueueTrackIds", &R::base_queue_track_ids));
};

// In these lists the quoted text is the key sent and the pointer names the field it comes from. A
// field can be renamed freely, but a changed key changes the request.
template <>
struct RecordTraits<server::RawRatingPayload> {
  using R = server::RawRatingPayload;
  static constexpr std::string_view name = "RawRatingPayload";
  static constexpr auto members = std::tuple{required("id", &R::id), required("rating", &R::rating)};
};

template <>
struct RecordTraits<server::RawFavoritePayload> {
  using R = server::RawFavoritePayload;
  static constexpr std::string_view name = "RawFavoritePayload";
  static constexpr auto members = std::tuple{required("id", &R::id), required("starred", &R::starred)};
};

template <>
struct RecordTraits<server::RawScrobblePayload> {
  static constexpr std::string_view name = "RawScrobblePayload";
  static constexpr auto members = std::tuple{required("id", &server::RawScrobblePayload::id)};
};

template <>
struct RecordTraits<server::RawTrackBpmPayload> {
  using R = server::RawTrackBpmPayload;
  static constexpr std::string_view name = "RawTrackBpmPayload";
  // Only the tempo may be absent; the mode goes with every request.
  static constexpr auto members = std::tuple{required("id", &R::id), optional("bpm", &R::bpm),
                                             required("mode", &R::mode)};
};

template <>
struct RecordTraits<server::RawAlbumGenrePayload> {
  using R = server::RawAlbumGenrePayload;
  static constexpr std::string_view name = "RawAlbumGenrePayload";
  static constexpr auto members = std::tuple{required("id", &R::id), optional("genre", &R::genre),
                                             required("mode", &R::mode)};
};

template <>
struct RecordTraits<server::RawAlbumSourceTagsPayload> {
  using R = server::RawAlbumSourceTagsPayload;
  static constexpr std::string_view name = "RawAlbumSourceTagsPayload";
  static constexpr auto members = std::tuple{required("id", &R::id), required("sourceTags", &R::source_tags),
                                             required("mode", &R::mode)};
};

template <>
struct RecordTraits<server::RawCreatePlaylistPayload> {
  using R = server::RawCreatePlaylistPayload;
  static constexpr std::string_view name = "RawCreatePlaylistPayload";
  static constexpr auto members = std::tuple{required("name", &R::name), required("songIds", &R::song_ids)};
};

template <>
struct RecordTraits<server::RawAlbumInfoPayload> {
  using R = server::RawAlbumInfoPayload;
  static constexpr std::string_view name = "RawAlbumInfoPayload";
  static constexpr auto members = std::tuple{
      required("album", &R::album),
      optional("artist", &R::artist),
      optional("description", &R::description),
      optional("sourceUrl", &R::source_url),
  };
};

template <>
struct RecordTraits<server::RawArtistInfoPayload> {
  using R = server::RawArtistInfoPayload;
  static constexpr std::string_view name = "RawArtistInfoPayload";
  static constexpr auto members = std::tuple{
      required("name", &R::name),
      optional("description", &R::description),
      optional("sourceUrl", &R::source_url),
      optional("gender", &R::gender),
  };
};

// One record serves three requests: a refresh gives just the name, an upload adds the type, data
// and manual flag, and a restore sets the clear flag. Both flags are required members.
template <>
struct RecordTraits<server::RawArtistImagePayload> {
  using R = server::RawArtistImagePayload;
  static constexpr std::string_view name = "RawArtistImagePayload";
  static constexpr auto members = std::tuple{
      required("name", &R::name),
      optional("url", &R::url),
      optional("contentType", &R::content_type),
      optional("dataBase64", &R::data_base64),
      required("clearManual", &R::clear_manual),
      required("isManual", &R::is_manual),
  };
};

template <>
struct RecordTraits<server::RawMetadataRefreshOverride> {
  using R = server::RawMetadataRefreshOverride;
  static constexpr std::string_view name = "RawMetadataRefreshOverride";
  // The id is put in front of the shared override members, so a member added to that shared list
  // reaches this body as well.
  static constexpr auto members = std::tuple_cat(std::tuple{required("id", &R::id)}, metadata_override_members());
};

template <>
struct RecordTraits<server::RawMetadataRefreshPayload> {
  static constexpr std::string_view name = "RawMetadataRefreshPayload";
  static constexpr auto members = std::tuple{required("overrides", &server::RawMetadataRefreshPayload::overrides)};
};

template <>
struct RecordTraits<server::CollectionBarcodeLookupPayload> {
  using R = server::CollectionBarcodeLookupPayload;
  static constexpr std::string_view name = "CollectionBarcodeLookupPayload";
  static constexpr auto members = std::tuple{
      required("barcode", &R::barcode),
      required("force", &R::force),
      required("lookupMode", &R::lookup_mode),
  };
};

template <>
struct RecordTraits<server::CollectionDiscogsReleaseLookupPayload> {
  static constexpr std::string_view name = "CollectionDiscogsReleaseLookupPayload";
  static constexpr auto members = std::tuple{
      required("release", &server::CollectionDiscogsReleaseLookupPayload::release)};
};

// One instantiation for each record described above. The playlist update is not among them, since
// its writer below is written by hand.
template struct RecordCodec<server::RawTessanPlaybackSessionUpdate>;
template struct RecordCodec<server::RawRatingPayload>;
template struct RecordCodec<server::RawFavoritePayload>;
template struct RecordCodec<server::RawScrobblePayload>;
template struct RecordCodec<server::RawTrackBpmPayload>;
template struct RecordCodec<server::RawAlbumGenrePayload>;
template struct RecordCodec<server::RawAlbumSourceTagsPayload>;
template struct RecordCodec<server::RawCreatePlaylistPayload>;
template struct RecordCodec<server::RawAlbumInfoPayload>;
template struct RecordCodec<server::RawArtistInfoPayload>;
template struct RecordCodec<server::RawArtistImagePayload>;
template struct RecordCodec<server::RawMetadataRefreshOverride>;
template struct RecordCodec<server::RawMetadataRefreshPayload>;
template struct RecordCodec<server::CollectionBarcodeLookupPayload>;
template struct RecordCodec<server::CollectionDiscogsReleaseLookupPayload>;

// Writes just the members that are set. A body with only the name Mix becomes {"name":"Mix"}, and
// one with neither member becomes an empty object.
void Codec<server::RawUpdatePlaylistPayload>::write(Writer& w, const server::RawUpdatePlaylistPayload& body) {
  w.begin_object();
  if (body.name) {
    w.plain_key("name");
    w.string(*body.name);
  }
  // This tests whether a list was given, not whether it has entries: an empty list is still
  // written as "songIds":[], so a playlist can be replaced by one without tracks.
  if (body.song_ids) {
    w.plain_key("songIds");
    Codec<std::vector<std::string>>::write(w, *body.song_ids);
  }
  w.end_object();
}

}  // namespace dusklane::json

namespace dusklane::server {

// Converts a saved session, whose queues hold paths, into one whose queues hold server ids. The
// time is passed in rather than read here, so the result depends on the arguments alone. The id is
// not assigned and keeps the record's default.
RawTessanPlaybackSessionUpdate playback_session_update(const PlaybackSession& session,
                                                       time_text::Clock::time_point now) {
  RawTessanPlaybackSessionUpdate body;
  body.queue_track_ids = backend_track_ids_from_paths(session.queue_paths);
  body.base_queue_track_ids = backend_track_ids_from_paths(session.base_queue_paths);
  // The index counts the entries sent, so that it names the same track on
  // the server when local or broken entries were left out.
  std::uint64_t sent_before_current = 0;
  // With the queue local, s1, s2 and index 2, only s1 is counted, giving 1, which is s2 in the
  // sent list. The test used here must accept the same entries as the list conversion above, or
  // the index would drift. An index past the end counts the whole queue.
  for (std::size_t i = 0; i < session.queue_paths.size() && i < session.current_index; ++i) {
    if (backend_track_id(session.queue_paths[i])) ++sent_before_current;
  }
  // If the current entry was itself left out, the count points to the next one sent, or is capped
  // to the last: s1, local with index 1 gives 0. The empty case comes first because size minus one
  // would wrap round to a huge number.
  body.current_index = body.queue_track_ids.empty()
                           ? 0
                           : std::min<std::uint64_t>(sent_before_current, body.queue_track_ids.size() - 1);
  // Not "!(x < 0)": NaN must become 0 as well.
  body.position_seconds = std::isfinite(session.position_seconds) && session.position_seconds > 0
                              ? session.position_seconds
                              : 0.0;
  body.paused = session.paused;
  body.repeat_mode = session.repeat_mode;
  body.shuffle_enabled = session.shuffle_enabled;
  body.updated_at = time_text::utc_millis(now);
  return body;
}

Result<RawRatingPayload> rating_payload(std::string_view reference, std::optional<std::int64_t> rating) {
  // A missing rating becomes 0, and others are held between 0 and 5, so 7 is sent as 5 and -2 as
  // 0. A reference without a server id returns its error instead of a body.
  return RawRatingPayload{TRY(backend_track_id(reference)), std::clamp<std::int64_t>(rating.value_or(0), 0, 5)};
}

Result<RawFavoritePayload> favorite_payload(std::string_view reference, bool favorite) {
  return RawFavoritePayload{TRY(backend_track_id(reference)), favorite};
}

Result<RawScrobblePayload> scrobble_payload(std::string_view reference) {
  return RawScrobblePayload{TRY(backend_track_id(reference))};
}

Result<RawTrackBpmPayload> track_bpm_payload(std::string_view reference, std::optional<std::int64_t> bpm,
                                             MetadataEditMode mode) {
  // Raises 0 and negative tempos to 1. An absent tempo stays absent, so it remains distinct from a
  // given value.
  if (bpm) bpm = std::max<std::int64_t>(*bpm, 1);
  return RawTrackBpmPayload{TRY(backend_track_id(reference)), bpm, mode};
}

// Sends only what identifies the album; the description and source address are left unset.
RawAlbumInfoPayload album_info_refresh_payload(std::string album, std::optional<std::string> artist) {
  return {std::move(album), std::move(artist), std::nullopt, std::nullopt};
}

RawArtistInfoPayload artist_info_refresh_payload(std::string name) { return {std::move(name)}; }

// Just the name is given; the other members keep the record's defaults, as in the upload and
// restore bodies, which start the same way.
RawArtistImagePayload artist_image_refresh_payload(std::string name) { return {std::move(name)}; }

RawArtistImagePayload artist_image_upload_payload(std::string name, std::string content_type, std::string_view image) {
  RawArtistImagePayload body{std::move(name)};
  body.content_type = std::move(content_type);
  // Raw picture bytes cannot stand in a JSON string, so they go as base64, which turns every 3
  // bytes into 4 characters.
  body.data_base64 = encoding::base64_encode(image);
  body.is_manual = true;
  return body;
}

RawArtistImagePayload artist_image_restore_payload(std::string name) {
  RawArtistImagePayload body{std::move(name)};
  // Nothing but the name and this flag is set, so no picture data goes along.
  body.clear_manual = true;
  return body;
}

CollectionBarcodeLookupPayload barcode_lookup_payload(std::string_view barcode, bool force, CollectionLookupMode mode) {
  // The barcode stays text, so leading zeros survive: " 0123 " is sent as "0123". Only the ends
  // are trimmed; spaces inside are kept.
  return {std::string(text::trim(barcode)), force, mode};
}

CollectionDiscogsReleaseLookupPayload discogs_release_lookup_payload(std::string_view release) {
  // The release is trimmed in the same way and is not checked for being empty or a number.
  return {std::string(text::trim(release))};
}

}  // namespace dusklane::server
