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
#include "models/settings.hpp"
#include "platform/error.hpp"
#include "platform/secret/secret_store.hpp"

namespace dusklane::info {

// get_cover_art: the cover of a library track or, with the server as the
// library source, of a server track; null for any other path and for a
// track without a cover. The server password is read from `secrets` only
// when the server must be asked.
TextResult<std::optional<CoverArt>> get_cover_art(const std::filesystem::path& db_path, secret::SecretStore& secrets,
                                                  const std::string& track_path);

// The same with the settings already read.
Result<std::optional<CoverArt>> find_track_cover(const std::filesystem::path& db_path, const AppSettings& settings,
                                                 const std::string& track_path, secret::SecretStore& secrets);

}  // namespace dusklane::info
