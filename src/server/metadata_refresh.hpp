#pragma once

// The album-metadata refresh in server mode: the album's tracks come from the
// library server and the accepted release's overrides go back to it in one
// request. Each step derives the server origin from the settings
// ("Dusklane Audio Library backend URL is not configured" when there is none)
// and builds its own client.

#include <optional>
#include <string>
#include <vector>

#include "db/records.hpp"
#include "models/library.hpp"
#include "models/settings.hpp"
#include "platform/error.hpp"
#include "server/request_bodies.hpp"

namespace dusklane::server {

// The tracks of the first server album that matches (as the album
// information does), in the server's order; "Album not found in Tessan
// backend" when none does.
Result<std::vector<Track>> load_backend_album_tracks(const AppSettings& settings, const std::string& album,
                                                     const std::optional<std::string>& album_artist);

// The overrides as the server takes them; "Invalid backend track reference
// in metadata refresh" for a path that is no server track reference.
Result<RawMetadataRefreshPayload> metadata_refresh_payload(const std::vector<db::TrackMetadataOverride>& overrides);

// POST of the payload; nothing is sent when a reference is invalid.
Status send_backend_metadata_refresh(const AppSettings& settings,
                                     const std::vector<db::TrackMetadataOverride>& overrides);

}  // namespace dusklane::server
