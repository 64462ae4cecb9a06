// Library roots: adding or rescanning a folder, forgetting one, and listing
// the roots whose folder has gone.

#include <sys/stat.h>

#include <filesystem>
#include <string_view>
#include <system_error>

#include "db/library_roots.hpp"
#include "library/command_support.hpp"
#include "library/library_store.hpp"

namespace dusklane::library {
namespace {

bool can_examine(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

// The system's trees of devices and kernel state hold no music, and reading
// their files can block or never end.
bool in_system_tree(const std::string& folder) {
  std::error_code error;
  const std::string real = std::filesystem::canonical(folder, error).string();
  if (error) return false;
  for (std::string_view tree : {"/dev", "/proc", "/sys"}) {
    if (real == tree || (real.starts_with(tree) && real[tree.size()] == '/')) return true;
  }
  return false;
}

// A root is an existing folder named by an absolute path: anything else
// would be stored and scanned again at every maintenance run.
TextResult<void> check_new_root(const std::string& folder) {
  if (!folder.starts_with('/')) return std::unexpected(std::string("Selected folder must be an absolute path"));
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0) return std::unexpected(std::string("Selected folder does not exist"));
  if (!S_ISDIR(info.st_mode)) return std::unexpected(std::string("Selected path is not a folder"));
  if (in_system_tree(folder)) return std::unexpected(std::string("Selected folder is a system folder without music"));
  return {};
}

}  // namespace

TextResult<BootstrapPayload> scan_library(const std::filesystem::path& db_path, const std::string& folder) {
  TRY(check_new_root(folder));

  FolderScan scan = scan_folder(folder);
  report_scan_problems(folder, scan);
  TRY(as_text(db::insert_or_update_library_root(db_path, folder)));
  TRY(as_text(apply_folder_scan(db_path, folder, std::move(scan))));
  return load_local_bootstrap(db_path);
}

TextResult<BootstrapPayload> remove_library_root(const std::filesystem::path& db_path, const std::string& folder) {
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
