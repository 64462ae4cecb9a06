#pragma once

// refresh_album_metadata_from_musicbrainz: the album's tracks, as the library
// source gives them, are compared with MusicBrainz releases, and an accepted
// release is kept where the library source keeps its edits. Every run that
// finds the album answers with the outcome and the library loaded afresh, a
// failed MusicBrainz exchange included; only failures outside it (settings,
// tracks, the write, the reload) are error texts.

#include <optional>
#include <string>
#include <string_view>

#include "info/services/endpoints.hpp"
#include "models/backend.hpp"
#include "models/library_access.hpp"
#include "platform/error.hpp"

namespace dusklane::info {

TextResult<AlbumMetadataRefreshResult> refresh_album_metadata_from_musicbrainz(
    LibraryAccess& library, const ServiceEndpoints& endpoints, const std::string& album,
    const std::optional<std::string>& album_artist);

// What the user is told when the MusicBrainz exchange failed: that the
// service is rate-limiting, or that it could not be reached.
std::string musicbrainz_refresh_error_message(std::string_view error_text);

}  // namespace dusklane::info
