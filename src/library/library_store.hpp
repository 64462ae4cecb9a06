#pragma once

// Bringing the store's track rows in line with a folder scan.

#include <filesystem>
#include <string>
#include <vector>

#include "library/scan.hpp"
#include "models/library.hpp"
#include "platform/error.hpp"

namespace dusklane::library {

// One line on standard error when the scan skipped entries or could not read
// some audio files; nothing otherwise.
void report_scan_problems(const std::string& root, const FolderScan& scan);

// Applies the scan of `root` to the store. Rows under folders the scan could
// not read are carried over unchanged, so an unreadable folder never costs
// the user's ratings, play counts, favourites, playlist entries or
// overrides; when the root itself could not be read nothing is changed.
Status apply_folder_scan(const std::filesystem::path& db_path, const std::string& root, FolderScan scan);

}  // namespace dusklane::library
