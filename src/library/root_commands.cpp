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

CommandResult<BootstrapPayload> scan_library(const std::filesystem::path& db_path, const std::string& folder) {
  auto settings = load_settings_for_current_mode(db_path);
  if (!settings) return std::unexpected(std::move(settings.error()));
  if (is_server_mode(*settings)) {
    return std::unexpected(std::string(
        "Use the Dusklane Audio Library backend library scan instead of local folder import in backend mode"));
  }
  if (!can_examine(folder)) return std::unexpected(std::string("Selected folder does not exist"));

  FolderScan scan = scan_folder(folder);
  report_scan_problems(folder, scan);
  if (auto added = answer(db::insert_or_update_library_root(db_path, folder)); !added) {
    return std::unexpected(std::move(added.error()));
  }
  if (auto applied = answer(apply_folder_scan(db_path, folder, std::move(scan))); !applied) {
    return std::unexpected(std::move(applied.error()));
  }
  return load_local_bootstrap(db_path);
}

CommandResult<BootstrapPayload> remove_library_root(const std::filesystem::path& db_path,
                                                    const std::string& folder) {
  auto settings = load_settings_for_current_mode(db_path);
  if (!settings) return std::unexpected(std::move(settings.error()));
  if (is_server_mode(*settings)) {
    return std::unexpected(std::string("Manage library roots from the Dusklane Audio Library backend in backend mode"));
  }
  if (auto removed = answer(db::remove_library_root(db_path, folder)); !removed) {
    return std::unexpected(std::move(removed.error()));
  }
  return load_local_bootstrap(db_path);
}

CommandResult<std::vector<std::string>> get_missing_library_roots(const std::filesystem::path& db_path) {
  auto settings = load_settings_for_current_mode(db_path);
  if (!settings) return std::unexpected(std::move(settings.error()));
  if (is_server_mode(*settings)) return std::vector<std::string>{};
  auto roots = answer(db::list_library_roots(db_path));
  if (!roots) return roots;
  std::vector<std::string> missing;
  for (std::string& root : *roots) {
    if (!can_examine(root)) missing.push_back(std::move(root));
  }
  return missing;
}

}  // namespace dusklane::library
