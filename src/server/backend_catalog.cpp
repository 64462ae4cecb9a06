/*
 * Passes each information request to the matching server function with the settings given at
 * construction, and returns the outcome unchanged. It keeps no results itself, and the refresh
 * calls return only a status, so new data has to be read by a separate call.
 */
#include "server/backend_catalog.hpp"

#include "server/artist_uploads.hpp"
#include "server/info_requests.hpp"
#include "server/track_covers.hpp"

namespace dusklane::server {

Result<std::optional<AlbumInfo>> BackendCatalog::album_info(std::string_view album,
                                                            const std::optional<std::string>& artist) {
  return backend_album_info(settings_, album, artist);
}

Status BackendCatalog::refresh_album_info(std::string_view album, const std::optional<std::string>& artist) {
  return request_backend_album_info_refresh(settings_, album, artist);
}

Result<std::optional<ArtistInfo>> BackendCatalog::artist_info(std::string_view name) {
  return backend_artist_info(settings_, name);
}

Status BackendCatalog::refresh_artist_info(std::string_view name) {
  return request_backend_artist_info_refresh(settings_, name);
}

Result<std::optional<ArtistImage>> BackendCatalog::artist_image(std::string_view name) {
  return backend_artist_image(settings_, name);
}

Status BackendCatalog::refresh_artist_image(std::string_view name) {
  return request_backend_artist_image_refresh(settings_, name);
}

Result<std::optional<ArtistImage>> BackendCatalog::upload_artist_image(std::string_view name, const std::string& path) {
  // The namespace is needed: inside this class the bare name finds the two-argument member first
  // and hides the free function.
  return server::upload_artist_image(settings_, name, path);
}

Result<std::optional<ArtistImage>> BackendCatalog::restore_artist_image(std::string_view name) {
  return server::restore_artist_image(settings_, name);
}

Result<std::optional<CoverArt>> BackendCatalog::track_cover(std::string_view reference) {
  // The one call that uses the database path and the secret store. The store is held by reference,
  // so it must outlive this object.
  return backend_track_cover(db_path_, settings_, reference, secrets_);
}

}  // namespace dusklane::server
