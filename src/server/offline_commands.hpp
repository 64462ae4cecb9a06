#pragma once

// The commands that make and drop offline copies of server tracks. Both
// report through "offline-download-progress" and answer with every copy on
// this computer (newest first), not only those of the run.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "db/records.hpp"
#include "models/library_access.hpp"
#include "models/settings.hpp"
#include "platform/error.hpp"

namespace dusklane::server {

// Makes sure the cover cache has an answer for a track; never fails.
using CoverWarmer =
    std::function<void(const std::filesystem::path& db_path, const AppSettings& settings, std::string_view reference)>;

// Downloads the server references among `track_paths` one after another,
// skipping those already kept at the download quality. A track that fails
// is reported and the others go on; the run then fails with the first
// failure's text. Server mode only; the copies are the saved server's and
// user's, so a copy made for another server is never taken as kept.
TextResult<std::vector<db::OfflineDownloadEntry>> download_offline_tracks(const std::filesystem::path& db_path,
                                                                          const std::vector<std::string>& track_paths,
                                                                          const EventSink& events,
                                                                          const CoverWarmer& warm_cover);
// The same with the settings already loaded.
TextResult<std::vector<db::OfflineDownloadEntry>> run_offline_downloads(const std::filesystem::path& db_path,
                                                                        const AppSettings& settings,
                                                                        const std::vector<std::string>& track_paths,
                                                                        const EventSink& events,
                                                                        const CoverWarmer& warm_cover);

// Deletes the saved server's and user's copies of the given references (any
// text) and their rows; a copy whose file cannot be deleted keeps its row.
// Works in both modes.
TextResult<std::vector<db::OfflineDownloadEntry>> remove_offline_tracks(const std::filesystem::path& db_path,
                                                                        const std::vector<std::string>& track_paths,
                                                                        const EventSink& events);

}  // namespace dusklane::server
