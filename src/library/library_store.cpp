/*
 * Reports what a folder scan could not read on standard error, and turns the tracks it did find
 * into store rows that replace the root's rows.
 */
#include "library/library_store.hpp"

#include <cstdio>

#include "db/scans.hpp"
#include "media/to_track.hpp"
#include "platform/text.hpp"

namespace dusklane::library {

void report_scan_problems(const std::string& root, const FolderScan& scan) {
  if (scan.skipped_entries + scan.unreadable_files == 0) return;
  std::fprintf(stderr, "Scanning %s: skipped %zu unreadable entries; %zu audio files could not be read\n",
               text::from_utf8_lossy(root).c_str(), scan.skipped_entries, scan.unreadable_files);
}

Status apply_folder_scan(const std::filesystem::path& db_path, const std::string& root, FolderScan scan) {
  // An unreadable root counts as success, so the caller gets no error although nothing was
  // written.
  if (!scan.root_readable) return {};
  return db::replace_tracks(db_path, root, media::to_tracks(std::move(scan.tracks)), scan.unreadable_folders);
}

}  // namespace dusklane::library
