#pragma once

// Records the store reads and writes whose owners (offline copies) have not
// given them a shared home yet.

#include <cstdint>
#include <optional>
#include <string>

#include "models/enums.hpp"
#include "models/metadata_override.hpp"

namespace dusklane::db {

// One downloaded server track.
struct OfflineDownloadEntry {
  std::string track_path;  // the server track reference
  std::string local_path;
  std::optional<std::string> content_type;
  AudioQuality quality = AudioQuality::original;
  std::optional<std::uint64_t> file_size;
  std::string downloaded_at;
  // The track as the server library named it when the copy was made, so the
  // copy can be named where that library is not loaded (local-folder mode).
  std::optional<std::string> title;
  std::optional<std::string> artist;
  std::optional<std::string> album;

  bool operator==(const OfflineDownloadEntry&) const = default;
};

using dusklane::TrackMetadataOverride;

}  // namespace dusklane::db
