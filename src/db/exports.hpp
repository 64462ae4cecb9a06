#pragma once

// The desktop's own state read whole, table by table, for the one-time
// upload to the library server: the information caches only with the rows
// local-folder mode wrote. Every export is read-only; each fails as a whole
// when one row cannot be read.

#include <filesystem>
#include <vector>

#include "models/backend.hpp"
#include "platform/error.hpp"

namespace dusklane::db {

Result<std::vector<ImportedAlbumInfo>> list_album_info_for_backend(const std::filesystem::path& db_path);
Result<std::vector<ImportedArtistInfo>> list_artist_info_for_backend(const std::filesystem::path& db_path);
Result<std::vector<ImportedArtistImage>> list_artist_images_for_backend(const std::filesystem::path& db_path);
Result<std::vector<ImportedAlbumPrimaryGenre>> list_album_primary_genres_for_backend(
    const std::filesystem::path& db_path);
Result<std::vector<ImportedTrackLoudness>> list_track_loudness_for_backend(const std::filesystem::path& db_path);
Result<std::vector<ImportedTrackAppState>> list_track_app_state_for_backend(const std::filesystem::path& db_path);
Result<std::vector<ImportedTrackMetadataOverride>> list_track_metadata_overrides_for_backend(
    const std::filesystem::path& db_path);
// Every local playlist as the playlist load gives it, with its rule as text
// (without the load's pruning: the export writes nothing).
Result<std::vector<ImportedDesktopPlaylist>> export_playlists_for_backend(const std::filesystem::path& db_path);

}  // namespace dusklane::db
