/*
 * Forwards each catalog request to a free function, adding the server settings the object holds.
 * Reads return an optional inside a Result, so an absent value and a failed request stay apart.
 * The refreshes return only a Status, so refreshed data has to be read with a separate call.
 */
#include "server/server_catalog.hpp"

#include "server/artist_uploads.hpp"
#include "server/info_requests.hpp"
#include "server/track_covers.hpp"

namespace dusklane::server {

Result<std::optional<AlbumInfo>> ServerCatalog::album_info(std::string_view album,
                                                           const std::optional<std::string>& artist) {
  return server_album_info(settings_, album, artist);
}

Status ServerCatalog::refresh_album_info(std::string_view album, const std::optional<std::string>& artist) {
  return request_server_album_info_refresh(settings_, album, artist);
}

Result<std::optional<ArtistInfo>> ServerCatalog::artist_info(std::string_view name) {
  return server_artist_info(settings_, name);
}

Status ServerCatalog::refresh_artist_info(std::string_view name) {
  return request_server_artist_info_refresh(settings_, name);
}

Result<std::optional<ArtistImage>> ServerCatalog::artist_image(std::string_view name) {
  return server_artist_image(settings_, name);
}

Status ServerCatalog::refresh_artist_image(std::string_view name) {
  return request_server_artist_image_refresh(settings_, name);
}

Result<std::optional<ArtistImage>> ServerCatalog::upload_artist_image(std::string_view name,
                                                                      const std::string& path) {
  // The namespace is needed: inside the class the plain name finds this member, which hides the
  // free function and does not take three arguments.
  return server::upload_artist_image(settings_, name, path);
}

Result<std::optional<ArtistImage>> ServerCatalog::restore_artist_image(std::string_view name) {
  return server::restore_artist_image(settings_, name);
}

// A cover lookup also needs the local database path and the secrets, not just the settings.
Result<std::optional<CoverArt>> ServerCatalog::track_cover(std::string_view reference) {
  return server_track_cover(db_path_, settings_, reference, secrets_);
}

}  // namespace dusklane::server
