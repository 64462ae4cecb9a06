#pragma once

// Album and artist information and artist pictures from the library server,
// for server mode. Each operation derives the server origin from the settings
// ("Dusklane Audio Library backend URL is not configured" when there is
// none) and builds its own client.

#include <optional>
#include <string>
#include <string_view>

#include "models/info.hpp"
#include "models/settings.hpp"
#include "platform/error.hpp"
#include "server/library_records.hpp"

namespace dusklane::server {

// The album's "notes" and "sourceUrl" (source "backend"); none when no album
// matches or it has no notes.
Result<std::optional<AlbumInfo>> backend_album_info(const AppSettings& settings, std::string_view album,
                                                    const std::optional<std::string>& artist);
Status request_backend_album_info_refresh(const AppSettings& settings, std::string_view album,
                                          const std::optional<std::string>& artist);

// The artist's "info" (source "backend"); none when no artist matches, its
// detail answers 404 or has no "info".
Result<std::optional<ArtistInfo>> backend_artist_info(const AppSettings& settings, std::string_view name);
Status request_backend_artist_info_refresh(const AppSettings& settings, std::string_view name);

// The artist's picture as a data URL (source "backend"); none when the server
// names no picture. The picture must be one the page may be shown (by its
// type and its bytes, within the size cap), else it is an error.
Result<std::optional<ArtistImage>> backend_artist_image(const AppSettings& settings, std::string_view name);
Status request_backend_artist_image_refresh(const AppSettings& settings, std::string_view name);

}  // namespace dusklane::server
