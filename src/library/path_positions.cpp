#include "library/path_positions.hpp"

#include <bit>
#include <functional>

namespace dusklane::library {

PathPositions::PathPositions(const TrackList& tracks) {
  if (tracks.empty()) return;
  // At most half full, so that a probe ends within a few slots.
  slots_.assign(std::bit_ceil(tracks.size() * 2), 0);
  for (std::size_t i = 0; i < tracks.size(); ++i) {
    // A path listed twice is found at its first place.
    std::uint32_t& place = slots_[slot_of(tracks, tracks[i].path)];
    if (place == 0) place = static_cast<std::uint32_t>(i + 1);
  }
}

std::optional<std::size_t> PathPositions::find(const TrackList& tracks, std::string_view path) const {
  if (slots_.empty()) return std::nullopt;
  const std::uint32_t place = slots_[slot_of(tracks, path)];
  return place == 0 ? std::nullopt : std::optional<std::size_t>(place - 1);
}

std::size_t PathPositions::slot_of(const TrackList& tracks, std::string_view path) const {
  const std::size_t mask = slots_.size() - 1;
  std::size_t slot = std::hash<std::string_view>{}(path)&mask;
  while (slots_[slot] != 0 && tracks[slots_[slot] - 1].path != path) slot = (slot + 1) & mask;
  return slot;
}

}  // namespace dusklane::library
