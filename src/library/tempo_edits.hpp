#pragma once

// Tempos kept for the library's own files: in their tags ("write_to_files"),
// or as the store's overrides ("tessan_only").

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "models/enums.hpp"
#include "platform/error.hpp"

namespace dusklane::library {

// Detected tempos (each raised to at least 1). A file that cannot be
// written ends the list: "Failed to write BPM for <path>: ...".
Status save_detected_bpms(const std::filesystem::path& db_path,
                          const std::vector<std::pair<std::string, std::int64_t>>& detected, MetadataEditMode mode);

// A tempo the user typed; only files the library holds are written.
Status save_typed_bpm(const std::filesystem::path& db_path, const std::string& path, std::int64_t bpm,
                      MetadataEditMode mode);

}  // namespace dusklane::library
