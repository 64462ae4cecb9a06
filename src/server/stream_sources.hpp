#pragma once

// What the player opens for a server track reference: the downloaded copy
// when its file is still there, else the server's stream address; and the
// origin and Authorization value the player may stream with.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/enums.hpp"
#include "models/library_access.hpp"
#include "models/settings.hpp"
#include "platform/error.hpp"
#include "server/offline_listing.hpp"

namespace dusklane::server {

// origin + "/api/stream/" + encoded id + "?quality=" + quality. Fails with
// the not-configured text outside server mode or for an address that does
// not normalise, and with "Invalid backend track reference" for a reference
// without the prefix or with a blank id.
Result<std::string> backend_track_stream_url(const AppSettings& settings, std::string_view reference,
                                             AudioQuality quality);

// The copy when its file can be looked at, else the stream address at the
// playback quality.
Result<std::string> backend_playback_source_for_track(const AppSettings& settings, const OfflineCopies& copies,
                                                      std::string_view reference);

// One source per reference, in order; the first failure fails the list.
Result<std::vector<std::string>> backend_stream_urls(const AppSettings& settings, const std::filesystem::path& db_path,
                                                     const std::vector<std::string>& references);

// None unless `remote_sources` and server mode; else the exact origin and the
// Basic authorization value of the settings.
Result<std::optional<PlayerAccess>> player_backend_access(const AppSettings& settings, bool remote_sources);

// Start-up: the binding when the settings are in server mode with a user
// name and password that are not blank; none when they are not, or when the
// binding cannot be made (the first playback that needs it reports why).
std::optional<PlayerAccess> startup_player_access(const AppSettings& settings);

}  // namespace dusklane::server
