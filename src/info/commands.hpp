#pragma once

// The artwork and information commands the page calls (album and artist
// information and artist pictures have their own headers, included here).

#include <filesystem>
#include <optional>
#include <string>

#include "info/album_commands.hpp"
#include "info/artist_images.hpp"
#include "info/artist_info_commands.hpp"
#include "models/info.hpp"
#include "models/library_catalog.hpp"
#include "platform/error.hpp"

namespace dusklane::info {

// get_cover_art: the cover of a library track or, where the library source
// keeps a catalogue, of one of its tracks; null for any other path and for a
// track without a cover.
TextResult<std::optional<CoverArt>> get_cover_art(const std::filesystem::path& db_path,
                                                  const CatalogChoice& choose_catalog, const std::string& track_path);

}  // namespace dusklane::info
