#pragma once

// The levelling gain the server measured for one of its tracks.

#include <optional>
#include <string_view>

#include "models/settings.hpp"
#include "platform/error.hpp"

namespace dusklane::server {

// GET /api/tessan/desktop/track-gain/{id}; none when the server answers 404.
Result<std::optional<float>> get_backend_track_gain(const AppSettings& settings, std::string_view reference);

}  // namespace dusklane::server
