#pragma once

// refresh_album_metadata_from_musicbrainz: the album's tracks (from the store,
// or from the library server in server mode) are compared with MusicBrainz
// releases, and an accepted release is written: in server mode sent to the
// server; locally written into the files when the settings send edits to
// the files, else kept as the tracks' overrides. Every run that finds the
// album answers with the outcome and the library loaded afresh, a failed
// MusicBrainz exchange included; only failures outside it (settings,
// tracks, the write, the reload) are error texts.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "info/services/endpoints.hpp"
#include "models/library_access.hpp"
#include "models/server.hpp"
#include "platform/error.hpp"

namespace dusklane::info {

TextResult<AlbumMetadataRefreshResult> refresh_album_metadata_from_musicbrainz(
    LibraryAccess& library, const ServiceEndpoints& endpoints, const std::filesystem::path& db_path,
    const std::string& album, const std::optional<std::string>& album_artist);

// What the user is told when the MusicBrainz exchange failed: that the
// service is rate-limiting, or that it could not be reached.
std::string musicbrainz_refresh_error_message(std::string_view error_text);

}  // namespace dusklane::info
