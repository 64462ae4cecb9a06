#pragma once

// Rows of server tracks downloaded for offline use, and the levelling gains
// measured for tracks.

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "db/records.hpp"
#include "models/settings.hpp"
#include "platform/error.hpp"

namespace dusklane::db {

// Each copy belongs to the server and user it was downloaded from; every
// call sees only the copies of `account`.
Result<std::optional<OfflineDownloadEntry>> get_offline_download(const std::filesystem::path& db_path,
                                                                 const BackendAccount& account,
                                                                 std::string_view track_path);
// Newest first; equal times in ascending order of the track reference.
Result<std::vector<OfflineDownloadEntry>> list_offline_downloads(const std::filesystem::path& db_path,
                                                                 const BackendAccount& account);
Status remove_offline_download(const std::filesystem::path& db_path, const BackendAccount& account,
                               std::string_view track_path);
Status upsert_offline_download(const std::filesystem::path& db_path, const BackendAccount& account,
                               const OfflineDownloadEntry& entry);
// Stores the title, artist and album of copies that have no title yet, in
// one transaction; copies without a row or with a title are left alone.
Status name_offline_downloads(const std::filesystem::path& db_path, const BackendAccount& account,
                              const std::vector<OfflineDownloadEntry>& named);

// The stored target gain of a local track, whatever analysis produced it.
Result<std::optional<float>> get_track_loudness_gain(const std::filesystem::path& db_path, std::string_view track_path);
// The gain kept for a server track reference (nothing writes that table).
Result<std::optional<float>> get_backend_track_loudness_gain(const std::filesystem::path& db_path,
                                                             std::string_view track_path);

}  // namespace dusklane::db
