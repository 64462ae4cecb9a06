#pragma once

// The whole library, as the web UI and the library server see it.

#include <cstdint>

#include "json/codec.hpp"
#include "models/track_list.hpp"

namespace dusklane {

struct LibraryData {
  TrackList tracks;
  std::uint64_t track_count = 0;  // carried as computed by the producer
  std::uint64_t album_count = 0;
  std::uint64_t artist_count = 0;

  bool operator==(const LibraryData&) const = default;
};

}  // namespace dusklane

namespace dusklane::json {
template <>
struct Codec<LibraryData> : RecordCodec<LibraryData> {};
extern template struct RecordCodec<LibraryData>;
}  // namespace dusklane::json
