#pragma once

// How the library names a track of the library server: "tessan-track:<id>".
// Local tracks are named by their file paths.

#include <string_view>

namespace dusklane {

inline constexpr std::string_view kBackendTrackPrefix = "tessan-track:";

inline bool is_backend_track_reference(std::string_view reference) {
  return reference.starts_with(kBackendTrackPrefix);
}

}  // namespace dusklane
