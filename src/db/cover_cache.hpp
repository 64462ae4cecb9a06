#pragma once

// What the cover lookup asks the store beyond the cover-art cache rows
// (caches.hpp): whether a path is one of the library's tracks.

#include <filesystem>
#include <string_view>

#include "platform/error.hpp"

namespace dusklane::db {

// True when the tracks table holds a row with exactly this path.
Result<bool> is_library_track(const std::filesystem::path& db_path, std::string_view path);

}  // namespace dusklane::db
