#include "app/legacy_migration.hpp"

#include <cstdio>
#include <system_error>

#include "db/database.hpp"

namespace dusklane {
namespace fs = std::filesystem;
namespace {

using db::kDatabaseFileName;
// The main file comes last: a run that cannot copy it leaves no database
// behind, so the next start tries again.
constexpr std::string_view kDatabaseFiles[] = {db::kDatabaseSideFiles[0], db::kDatabaseSideFiles[1], kDatabaseFileName};

// Any entry counts (links followed); one whose metadata cannot be read
// counts as absent.
bool entry_exists(const fs::path& path) {
  std::error_code ec;
  const auto status = fs::status(path, ec);
  return !ec && status.type() != fs::file_type::not_found;
}

}  // namespace

void migrate_legacy_app_data(const fs::path& app_data_dir, std::span<const std::string_view> legacy_identifiers) {
  const fs::path parent = app_data_dir.parent_path();
  if (parent.empty() || parent == app_data_dir) return;
  if (entry_exists(app_data_dir / kDatabaseFileName)) return;

  fs::path source;
  for (const auto identifier : legacy_identifiers) {
    const fs::path candidate = parent / identifier;
    if (candidate == app_data_dir) continue;
    if (entry_exists(candidate / kDatabaseFileName)) {
      source = candidate;
      break;
    }
  }
  if (source.empty()) return;

  for (const auto name : kDatabaseFiles) {
    const fs::path from = source / name;
    const fs::path to = app_data_dir / name;
    if (entry_exists(to) || !entry_exists(from)) continue;
    std::error_code ec;
    fs::copy_file(from, to, ec);
    if (ec) {
      std::fprintf(stderr, "Failed to migrate legacy app data from %s to %s: %s\n", from.c_str(), to.c_str(),
                   ec.message().c_str());
    }
  }
}

}  // namespace dusklane
