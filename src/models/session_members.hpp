#pragma once

// The playback session as the library server takes it, in camelCase: the
// import of the saved session names its queues by path, the shared session by
// server track id, and the rest of the members are the same.

#include <tuple>

#include "json/record.hpp"

namespace dusklane {

// A form's own leading members (its queues, and an id where it has one),
// then the position, the play modes and the time of saving, all required.
template <class R, class... Leading>
constexpr auto backend_session_members(Leading... leading) {
  return std::tuple{leading...,
                    json::required("currentIndex", &R::current_index),
                    json::required("positionSeconds", &R::position_seconds),
                    json::required("paused", &R::paused),
                    json::required("repeatMode", &R::repeat_mode),
                    json::required("shuffleEnabled", &R::shuffle_enabled),
                    json::required("updatedAt", &R::updated_at)};
}

}  // namespace dusklane
