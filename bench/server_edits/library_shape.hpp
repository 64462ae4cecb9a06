#pragma once

// The fake server's library at a benchmark's track count: albums of ten
// tracks by artists of ten albums.

#include <algorithm>
#include <cstddef>

#include "fakes/server/fake_server_library.hpp"

namespace dusklane::bench {

inline fakes::FakeLibraryShape server_library_shape(int tracks) {
  const std::size_t albums = std::max(1, tracks / 10);
  return {
      .albums = albums, .tracks_per_album = 10, .artists = std::max<std::size_t>(1, albums / 10), .track_seconds = 200};
}

}  // namespace dusklane::bench
