#pragma once

// The library server's routes, and the ids put into them. Every id goes into
// a route as exactly one path segment: each byte other than A-Z, a-z, 0-9,
// "-", ".", "_" and "~" is percent-encoded, and an id that is empty, "." or
// ".." (which would name another route once dot segments are resolved) is
// refused before anything is sent.

#include <string>
#include <string_view>
#include <vector>

#include "models/enums.hpp"
#include "models/track_reference.hpp"
#include "platform/error.hpp"

namespace dusklane::server {

namespace routes {
inline constexpr std::string_view status = "/api/tessan/status";
inline constexpr std::string_view bootstrap = "/api/tessan/desktop/bootstrap";
inline constexpr std::string_view albums = "/api/albums";
inline constexpr std::string_view artists = "/api/artists";
inline constexpr std::string_view playback_session = "/api/tessan/playback-session";
inline constexpr std::string_view shared_playback_session = "/api/tessan/playback-session?id=shared";
inline constexpr std::string_view track_rating = "/api/tracks/rating";
inline constexpr std::string_view track_favorite = "/api/tracks/favorite";
inline constexpr std::string_view scrobble = "/api/scrobble";
inline constexpr std::string_view track_bpm = "/api/tracks/bpm";
inline constexpr std::string_view album_genre = "/api/albums/genre";
inline constexpr std::string_view album_source_tags = "/api/albums/source-tags";
inline constexpr std::string_view playlists = "/api/playlists";
inline constexpr std::string_view album_info_refresh = "/api/tessan/desktop/album-info/refresh";
inline constexpr std::string_view artist_info_refresh = "/api/tessan/desktop/artist-info/refresh";
inline constexpr std::string_view artist_image_refresh = "/api/tessan/desktop/artist-image/refresh";
inline constexpr std::string_view artist_image = "/api/tessan/desktop/artist-image";
inline constexpr std::string_view album_metadata_refresh = "/api/tessan/desktop/album-metadata-refresh";
inline constexpr std::string_view desktop_state_import = "/api/tessan/import/desktop-state";
inline constexpr std::string_view barcode_lookup = "/api/tessan/collection/barcode/lookup";
inline constexpr std::string_view discogs_release_lookup = "/api/tessan/collection/discogs-release/lookup";
inline constexpr std::string_view collection_items = "/api/tessan/collection/items";
}  // namespace routes

// The server id of a track reference "tessan-track:<id>", unchanged (not
// trimmed). Fails with "Invalid backend track reference" for any other
// reference and for an id that is blank.
Result<std::string> backend_track_id(std::string_view reference);

// The server ids of the references that have one, in their order.
std::vector<std::string> backend_track_ids_from_paths(const std::vector<std::string>& references);

// `prefix` (ending in "/") followed by `id` as one encoded path segment.
Result<std::string> route_with_id(std::string_view prefix, std::string_view id);

Result<std::string> album_route(std::string_view album_id);           // /api/album/{id}
Result<std::string> artist_route(std::string_view artist_id);         // /api/artist/{id}
Result<std::string> track_gain_route(std::string_view track_id);      // /api/tessan/desktop/track-gain/{id}
Result<std::string> playlist_route(std::string_view playlist_id);     // /api/playlists/{id}
Result<std::string> collection_item_route(std::string_view item_id);  // /api/tessan/collection/items/{id}
Result<std::string> cover_art_route(std::string_view track_id);       // /api/cover-art/{id}
// /api/stream/{id}?quality=streaming|original
Result<std::string> stream_route(std::string_view track_id, AudioQuality quality);

}  // namespace dusklane::server
