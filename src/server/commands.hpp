#pragma once

// The library server's commands, as plain functions of the database path and
// their decoded arguments; each answers its result or the error text the
// page receives.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "models/backend.hpp"
#include "models/playback.hpp"
#include "platform/error.hpp"
#include "platform/secret/secret_store.hpp"
#include "server/offline_records.hpp"
#include "server/session_sync.hpp"

namespace dusklane::server {

// The server's status at `backend_url` (null or blank: the saved address,
// in server mode only), with the saved credentials. Changes nothing.
TextResult<TessanBackendStatus> get_tessan_backend_status(const std::filesystem::path& db_path,
                                                          const std::optional<std::string>& backend_url);

// Why the queue entry `track_path` failed to stream: an explanation, or
// null when the stream answers (or the entry is no server track).
TextResult<std::optional<std::string>> diagnose_backend_playback_failure(
    const std::filesystem::path& db_path, const std::string& track_path,
    secret::SecretStore& secrets = secret::session_secret_store());

// The session the server shares between devices; null in local-folder mode
// or when the server holds none. Changes nothing but the note in `sync` that
// the server's session was read: the page decides.
TextResult<std::optional<PlaybackSessionSnapshot>> refresh_backend_playback_session(
    const std::filesystem::path& db_path, const SharedPlaybackSessionSyncSlot& sync,
    secret::SecretStore& secrets = secret::session_secret_store());

// The downloaded copies that are still there, newest first.
TextResult<std::vector<db::OfflineDownloadEntry>> list_offline_downloads(const std::filesystem::path& db_path);

}  // namespace dusklane::server
