#pragma once

// get_album_info and refresh_album_info: an album's description, kept in the
// store's album cache under one key per title candidate, so an edition's
// title and its plain title share what was found (or that nothing was).

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "info/info_services.hpp"
#include "models/info.hpp"
#include "platform/error.hpp"

namespace dusklane::info {

// "v2|{album}|{artist}", both trimmed and lower-cased (full Unicode).
std::string album_info_cache_key(std::string_view album, const std::optional<std::string>& artist);

TextResult<std::optional<AlbumInfo>> get_album_info(const InfoServices& services, const std::filesystem::path& db_path,
                                                    const std::string& album, const std::optional<std::string>& artist);

TextResult<std::optional<AlbumInfo>> refresh_album_info(const InfoServices& services,
                                                        const std::filesystem::path& db_path, const std::string& album,
                                                        const std::optional<std::string>& artist);

}  // namespace dusklane::info
