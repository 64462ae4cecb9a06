#pragma once

#include <filesystem>
#include <span>
#include <string_view>

namespace dusklane {

// Copies the database of the first earlier release found next to
// `app_data_dir` (a sibling folder named by one of `legacy_identifiers`, in
// order) into `app_data_dir`, while that folder has no "library.sqlite" yet.
// Files already present are kept; copy failures are reported on standard
// error and skipped. Never fails.
void migrate_legacy_app_data(const std::filesystem::path& app_data_dir,
                             std::span<const std::string_view> legacy_identifiers);

}  // namespace dusklane
