#pragma once

// The per-track changes sent to the library server: play records, ratings
// and favourites (BPM values go with the tempo analysis). Each sends one
// POST and reads no answer body; a reference that is not "tessan-track:<id>"
// fails with "Invalid backend track reference" before anything is sent.
// Reloading the library after an accepted change is the caller's step.

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/error.hpp"
#include "server/edit_target.hpp"

namespace dusklane::server {

// POST /api/scrobble
Status record_backend_play(const EditTarget& target, std::string_view reference);
// POST /api/tracks/rating; absent is sent as 0, others clamped to 0-5.
Status send_backend_track_rating(const EditTarget& target, std::string_view reference,
                                 std::optional<std::int64_t> rating);
// POST /api/tracks/favorite
Status send_backend_track_favorite(const EditTarget& target, std::string_view reference, bool favorite);

}  // namespace dusklane::server
