#pragma once

// Image files cached for server pictures, under "asset-cache/<kind>" in the
// app data directory (the folder of "library.sqlite"). The store keeps only
// a file's path and type; these turn a data URL into such a file and a file
// back into a data URL.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/error.hpp"

namespace dusklane::media {

// The folder of one kind of cached picture ("covers", "artists").
std::filesystem::path asset_cache_dir(const std::filesystem::path& db_path, std::string_view kind);

// The FNV-1a 64-bit hash of the key, as 16 lower-case hexadecimal digits.
std::string asset_file_stem(std::string_view key);
// "png", "webp", "gif" or "bmp" when the type (up to ";", trimmed, ASCII
// lower case) contains that word; "jpg" for anything else.
std::string_view extension_for_content_type(std::string_view content_type);

struct CachedAsset {
  std::filesystem::path file;
  std::string content_type;  // the data URL's own type text, unchanged
};

// Writes the data URL's bytes to "<asset_cache_dir>/<stem>.<extension>".
// None, with nothing written, when the text is no base64 data URL with a
// non-blank type; an error only when the folder or file cannot be written.
Result<std::optional<CachedAsset>> cache_data_url_asset(const std::filesystem::path& db_path, std::string_view kind,
                                                        std::string_view key, std::string_view data_url);

// The data URL of a cached file. None when the file is missing, lies outside
// this kind's cache folder (a row naming another file is not followed), is
// larger than a picture may be, or is no picture the page may be handed;
// its type is the one the bytes show. An error when it cannot be read.
Result<std::optional<std::string>> cached_asset_data_url(const std::filesystem::path& db_path, std::string_view kind,
                                                         const std::filesystem::path& file);

// Whether `file` lies, after resolving links, inside `folder`.
bool lies_inside(const std::filesystem::path& folder, const std::filesystem::path& file);

}  // namespace dusklane::media
