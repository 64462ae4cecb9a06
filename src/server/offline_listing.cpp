/*
 * Reads one account's copy rows, deletes each row whose file fails the folder check, and hands on
 * the rest, either as full rows or as a lookup from track reference to local file. The lookup is
 * built from the pruned list, so both forms agree on what counts as a copy.
 */
#include "server/offline_listing.hpp"

#include "db/offline.hpp"
#include "server/offline_files.hpp"

namespace dusklane::server {

Result<std::vector<db::OfflineDownloadEntry>> prune_and_list_offline_downloads(
    const std::filesystem::path& db_path, const std::optional<BackendAccount>& account) {
  std::vector<db::OfflineDownloadEntry> kept;
  if (!account) return kept;
  // A row naming a file elsewhere is no copy of ours: nothing reads it.
  const auto folder = offline_folder(db_path);
  for (db::OfflineDownloadEntry& entry : TRY(db::list_offline_downloads(db_path, *account))) {
    // Only the kept branch moves the entry, so its track path is still intact for the removal.
    if (folder && is_offline_copy(*folder, entry.local_path)) {
      kept.push_back(std::move(entry));
    } else {
      (void)db::remove_offline_download(db_path, *account, entry.track_path);  // tried again at the next listing
    }
  }
  return kept;
}

Result<OfflineCopies> offline_copies(const std::filesystem::path& db_path,
                                     const std::optional<BackendAccount>& account) {
  OfflineCopies copies;
  for (db::OfflineDownloadEntry& entry : TRY(prune_and_list_offline_downloads(db_path, account))) {
    copies.insert_or_assign(std::move(entry.track_path), std::move(entry.local_path));
  }
  return copies;
}

}  // namespace dusklane::server
