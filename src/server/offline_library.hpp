#pragma once

// The library the program falls back to in server mode when the server
// cannot be reached: the downloaded tracks, with the playlists and the saved
// playback session trimmed to them. Built from what this computer keeps (the
// cached server library, the copies, the saved session); never asks the
// server. Only the server and user that made the cached library get its tracks.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "db/records.hpp"
#include "models/bootstrap.hpp"
#include "models/settings.hpp"
#include "platform/error.hpp"

namespace dusklane::server {

// The library of the copies: a cached track where the cached library has
// one (its added time filled from the copy when missing), else the copy's
// own tags. Tracks sorted by album artist, artist, album, disc, track, title
// and path; the five default source tags; no change marker.
Result<BootstrapPayload> build_offline_backend_bootstrap(const std::filesystem::path& db_path, AppSettings settings,
                                                         const std::vector<db::OfflineDownloadEntry>& copies);

// `session` keeping only entries in `paths`, its index following the
// current entry where it stayed.
PlaybackSession trim_session_to_tracks(PlaybackSession session, const std::vector<Track>& tracks);
PlaybackSession trim_session_to_paths(PlaybackSession session, const std::unordered_set<std::string_view>& paths);

// The notice the page shows in offline mode, naming the track count.
std::string offline_startup_notice(std::uint64_t track_count);

// The offline initial state for `settings`, with its notice; an empty
// library when the cached library does not belong to their server address
// and user name.
Result<AppBootstrapState> load_offline_backend_state(const std::filesystem::path& db_path, const AppSettings& settings);

}  // namespace dusklane::server
