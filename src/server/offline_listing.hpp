#pragma once

// The one way downloaded copies are listed: every reader (the copy list,
// the answers of the download and removal runs, the player's choice between
// a copy and the stream, the offline library) sees only rows whose file is
// still a regular file in the offline folder, and other rows are dropped on
// the way. Each sees only the copies of one server and user: a copy made for
// another never stands in for a track whose id happens to match.

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "db/records.hpp"
#include "models/settings.hpp"
#include "platform/error.hpp"

namespace dusklane::server {

// The copies of `account`'s server and user (none without an account),
// newest first; the files themselves are never touched here.
Result<std::vector<db::OfflineDownloadEntry>> prune_and_list_offline_downloads(
    const std::filesystem::path& db_path, const std::optional<BackendAccount>& account);

// Track reference -> local file of its downloaded copy.
using OfflineCopies = std::map<std::string, std::string, std::less<>>;

Result<OfflineCopies> offline_copies(const std::filesystem::path& db_path,
                                     const std::optional<BackendAccount>& account);

}  // namespace dusklane::server
