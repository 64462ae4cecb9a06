#include "library/path_positions.hpp"

#include <bit>
#include <functional>

namespace dusklane::library {

PathPositions::PathPositions(const TrackList& tracks) {
  if (tracks.empty()) return;
  // At most half full, so that a probe ends within a few slots.
  slots_.assign(std::bit_ceil(tracks.size() * 2), 0);
  for (std::size_t i = 0; i < tracks.size(); ++i) {
    for (std::size_t slot = first_slot(tracks[i].path);; slot = (slot + 1) & (slots_.size() - 1)) {
      if (slots_[slot] == 0) {
        slots_[slot] = static_cast<std::uint32_t>(i + 1);
        break;
      }
      // A path listed twice is found at its first place.
      if (tracks[slots_[slot] - 1].path == tracks[i].path) break;
    }
  }
}

std::optional<std::size_t> PathPositions::find(const TrackList& tracks, std::string_view path) const {
  if (slots_.empty()) return std::nullopt;
  for (std::size_t slot = first_slot(path); slots_[slot] != 0; slot = (slot + 1) & (slots_.size() - 1)) {
    const std::size_t place = slots_[slot] - 1;
    if (tracks[place].path == path) return place;
  }
  return std::nullopt;
}

std::size_t PathPositions::first_slot(std::string_view path) const {
  return std::hash<std::string_view>{}(path) & (slots_.size() - 1);
}

}  // namespace dusklane::library
