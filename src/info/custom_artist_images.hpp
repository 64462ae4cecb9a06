#pragma once

// The user's own picture for an artist, where the library source keeps a
// catalogue (a library server): uploaded to it, or dropped again for its
// automatic one. Both keep the picture the catalogue then has in the artist
// picture cache and answer it (null when it has none).

#include <filesystem>
#include <optional>
#include <string>

#include "info/info_services.hpp"
#include "models/info.hpp"
#include "platform/error.hpp"

namespace dusklane::info {

TextResult<std::optional<ArtistImage>> upload_custom_artist_image(const InfoServices& services,
                                                                  const std::filesystem::path& db_path,
                                                                  const std::string& name,
                                                                  const std::string& image_path);
TextResult<std::optional<ArtistImage>> restore_automatic_artist_image(const InfoServices& services,
                                                                      const std::filesystem::path& db_path,
                                                                      const std::string& name);

}  // namespace dusklane::info
