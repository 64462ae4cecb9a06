#pragma once

// Where each path is in a track list, kept as list places alone: an open
// table hashed by the path each place holds, so that the list's own records
// are the only copy of 200,000 paths.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "models/track_list.hpp"

namespace dusklane::library {

class PathPositions {
 public:
  PathPositions() = default;
  // Valid for as long as every place of `tracks` holds the path it held.
  explicit PathPositions(const TrackList& tracks);

  bool empty() const { return slots_.empty(); }
  // The first place of `path` in `tracks`, the list this was made from.
  std::optional<std::size_t> find(const TrackList& tracks, std::string_view path) const;

 private:
  // The slot holding `path`'s place, or the empty slot where it would go.
  std::size_t slot_of(const TrackList& tracks, std::string_view path) const;

  // A list place plus one; 0 for an empty slot.
  std::vector<std::uint32_t> slots_;
};

}  // namespace dusklane::library
