#pragma once

// The one way downloaded copies are listed: every reader (the copy list,
// the answers of the download and removal runs, the player's choice between
// a copy and the stream, the offline library) sees only rows whose file is
// still a regular file in the offline folder, and other rows are dropped on
// the way.

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "db/records.hpp"
#include "platform/error.hpp"

namespace dusklane::server {

// Newest first; the files themselves are never touched here.
Result<std::vector<db::OfflineDownloadEntry>> prune_and_list_offline_downloads(const std::filesystem::path& db_path);

// Track reference -> local file of its downloaded copy.
using OfflineCopies = std::map<std::string, std::string, std::less<>>;

Result<OfflineCopies> offline_copies(const std::filesystem::path& db_path);

}  // namespace dusklane::server
