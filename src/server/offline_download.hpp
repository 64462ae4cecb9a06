#pragma once

// One server track downloaded into the offline folder: streamed chunk by
// chunk into a temporary file of its own, checked against the length the
// server announced, synced, and only then renamed over any earlier copy.
// A failed download leaves no temporary file and the earlier copy intact.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include "db/records.hpp"
#include "models/settings.hpp"
#include "platform/error.hpp"

namespace dusklane::server {

// (bytes written so far, length the server announced): once when the
// temporary file is open, then after every chunk written.
using DownloadProgress = std::function<void(std::uint64_t written, std::optional<std::uint64_t> expected)>;

// GET /api/stream/{id}?quality=<download quality> into `folder`. The entry
// names the final file; the caller stores it.
Result<db::OfflineDownloadEntry> download_backend_track(const AppSettings& settings, std::string_view reference,
                                                        const std::filesystem::path& folder,
                                                        const DownloadProgress& progress);

}  // namespace dusklane::server
