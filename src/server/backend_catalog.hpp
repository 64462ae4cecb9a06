#pragma once

// The library server's own descriptions, artist pictures and covers, for the
// information commands in server mode.

#include <filesystem>
#include <utility>

#include "models/library_catalog.hpp"
#include "models/settings.hpp"
#include "platform/secret/secret_store.hpp"

namespace dusklane::server {

class BackendCatalog final : public LibraryCatalog {
 public:
  // Settings read without the password have it read from `secrets` when a
  // cover must be asked of the server.
  BackendCatalog(std::filesystem::path db_path, AppSettings settings, secret::SecretStore& secrets)
      : db_path_(std::move(db_path)), settings_(std::move(settings)), secrets_(secrets) {}

  Result<std::optional<AlbumInfo>> album_info(std::string_view album,
                                              const std::optional<std::string>& artist) override;
  Status refresh_album_info(std::string_view album, const std::optional<std::string>& artist) override;
  Result<std::optional<ArtistInfo>> artist_info(std::string_view name) override;
  Status refresh_artist_info(std::string_view name) override;
  Result<std::optional<ArtistImage>> artist_image(std::string_view name) override;
  Status refresh_artist_image(std::string_view name) override;
  Result<std::optional<ArtistImage>> upload_artist_image(std::string_view name, const std::string& path) override;
  Result<std::optional<ArtistImage>> restore_artist_image(std::string_view name) override;
  // From the cover cache, the track's offline copy or the server.
  Result<std::optional<CoverArt>> track_cover(std::string_view reference) override;

 private:
  std::filesystem::path db_path_;
  AppSettings settings_;
  secret::SecretStore& secrets_;
};

}  // namespace dusklane::server
