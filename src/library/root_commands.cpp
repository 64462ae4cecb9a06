// Library roots: adding or rescanning a folder, forgetting one, and listing
// the roots whose folder has gone.

#include <sys/stat.h>

#include "db/library_roots.hpp"
#include "library/command_support.hpp"
#include "library/library_store.hpp"

namespace dusklane::library {
namespace {

bool can_examine(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

}  // namespace

TextResult<BootstrapPayload> scan_library(const std::filesystem::path& db_path, const std::string& folder) {
  if (!can_examine(folder)) return std::unexpected(std::string("Selected folder does not exist"));

  FolderScan scan = scan_folder(folder);
  report_scan_problems(folder, scan);
  TRY(as_text(db::insert_or_update_library_root(db_path, folder)));
  TRY(as_text(apply_folder_scan(db_path, folder, std::move(scan))));
  return load_local_bootstrap(db_path);
}

TextResult<BootstrapPayload> remove_library_root(const std::filesystem::path& db_path,
                                                    const std::string& folder) {
  TRY(as_text(db::remove_library_root(db_path, folder)));
  return load_local_bootstrap(db_path);
}

TextResult<std::vector<std::string>> get_missing_library_roots(const std::filesystem::path& db_path) {
  auto roots = as_text(db::list_library_roots(db_path));
  if (!roots) return roots;
  std::vector<std::string> missing;
  for (std::string& root : *roots) {
    if (!can_examine(root)) missing.push_back(std::move(root));
  }
  return missing;
}

}  // namespace dusklane::library
