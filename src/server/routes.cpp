/*
 * Turns track references into the bare ids the server knows, and ids into request paths. A bad
 * single reference or id comes back as an error, so it stops before a request is built. The route
 * helpers differ only in their prefix and share the check and the encoding in route_with_id, which
 * is where a change to either belongs.
 */
#include "server/routes.hpp"

#include "platform/encoding.hpp"
#include "platform/text.hpp"

namespace dusklane::server {

Result<std::string> backend_track_id(std::string_view reference) {
  if (!reference.starts_with(kBackendTrackPrefix) || text::is_blank(reference.substr(kBackendTrackPrefix.size()))) {
    return fail("Invalid backend track reference");
  }
  return std::string(reference.substr(kBackendTrackPrefix.size()));
}

std::vector<std::string> backend_track_ids_from_paths(const std::vector<std::string>& references) {
  std::vector<std::string> ids;
  ids.reserve(references.size());
  for (const std::string& reference : references) {
    // A reference that fails is dropped, not reported, so the result can be shorter than the input
    // and positions need not match. Duplicates stay.
    if (auto id = backend_track_id(reference)) ids.push_back(std::move(*id));
  }
  return ids;
}

Result<std::string> route_with_id(std::string_view prefix, std::string_view id) {
  if (id.empty() || id == "." || id == "..") {
    return fail("Invalid Tessan backend id for route " + std::string(prefix) +
                ": an id must not be empty, \".\" or \"..\"");
  }
  return std::string(prefix) + encoding::percent_encode(id, encoding::kUnreservedOnly);
}

Result<std::string> album_route(std::string_view album_id) { return route_with_id("/api/album/", album_id); }
Result<std::string> artist_route(std::string_view artist_id) { return route_with_id("/api/artist/", artist_id); }
Result<std::string> track_gain_route(std::string_view track_id) {
  return route_with_id("/api/tessan/desktop/track-gain/", track_id);
}
Result<std::string> playlist_route(std::string_view playlist_id) {
  return route_with_id("/api/playlists/", playlist_id);
}
Result<std::string> collection_item_route(std::string_view item_id) {
  return route_with_id("/api/tessan/collection/items/", item_id);
}
Result<std::string> cover_art_route(std::string_view track_id) { return route_with_id("/api/cover-art/", track_id); }

Result<std::string> stream_route(std::string_view track_id, AudioQuality quality) {
  std::string route = TRY(route_with_id("/api/stream/", track_id));
  // The query is added after the id is encoded; passed through route_with_id, its "?" would become
  // "%3F" and part of the id.
  route += "?quality=";
  route += json::wire_name(quality);
  return route;
}

}  // namespace dusklane::server
