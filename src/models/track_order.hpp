#pragma once

// Putting a large list of tracks into an order found on their indices.

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "models/library.hpp"

namespace dusklane {

// Moves each track to its place: order[i] is the index of the track that
// belongs at i (`order` is used up). Walks each cycle of the permutation once,
// moving every track a single time, so the large records never need a second
// list.
inline void apply_track_order(std::vector<Track>& tracks, std::vector<std::uint32_t>& order) {
  for (std::size_t start = 0; start < order.size(); ++start) {
    if (order[start] == start) continue;
    Track first = std::move(tracks[start]);
    std::size_t at = start;
    while (order[at] != start) {
      const std::size_t from = order[at];
      tracks[at] = std::move(tracks[from]);
      order[at] = static_cast<std::uint32_t>(at);
      at = from;
    }
    tracks[at] = std::move(first);
    order[at] = static_cast<std::uint32_t>(at);
  }
}

}  // namespace dusklane
