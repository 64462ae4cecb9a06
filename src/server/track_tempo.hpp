#pragma once

// Tempo values and the library server: where a server track's audio is
// fetched for analysis, and the POST that stores a track's tempo there.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "models/enums.hpp"
#include "models/library_access.hpp"
#include "models/settings.hpp"
#include "platform/error.hpp"

namespace dusklane::server {

// The original-quality stream address of each reference, in order; the
// first that cannot have one fails the list ("... backend URL is not
// configured" or "Invalid backend track reference").
Result<std::vector<TrackStream>> track_streams(const AppSettings& settings, const std::vector<std::string>& references);

// POST /api/tracks/bpm for each value in order (raised to at least 1; none
// clears the server's value). The first failure ends the list; values sent
// before it stay saved.
Status save_backend_track_bpms(const AppSettings& settings,
                               const std::vector<std::pair<std::string, std::optional<std::int64_t>>>& values,
                               MetadataEditMode mode);

// A server track's tempo after halving, doubling or resetting it (none: the
// value is cleared). Halving and doubling need a tempo: "No BPM available
// for this track".
Result<std::optional<std::int64_t>> adjusted_backend_bpm(std::optional<std::int64_t> current,
                                                         TrackBpmAdjustment adjustment);

}  // namespace dusklane::server
