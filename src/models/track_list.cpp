#include "models/track_list.hpp"

#include <algorithm>
#include <atomic>
#include <utility>

namespace dusklane {

TrackList::TrackList(std::vector<Track> tracks) {
  slots_.reserve(tracks.size());
  for (Track& track : tracks) push_back(std::move(track));
}

TrackList::TrackList(std::vector<std::shared_ptr<Track>> records) : slots_(std::move(records)) {}

void TrackList::reorder(std::span<const std::uint32_t> order) {
  Slots ordered;
  ordered.reserve(order.size());
  for (const std::uint32_t from : order) ordered.push_back(std::move(slots_[from]));
  slots_ = std::move(ordered);
}

void TrackList::push_back(Track track) { slots_.push_back(std::make_shared<Track>(std::move(track))); }

Track& TrackList::edit(std::size_t i) {
  // Only this list can hand out a new owner of the record, so a record owned
  // by this list alone stays so while it is changed.
  Slot& slot = slots_[i];
  if (slot.use_count() != 1) {
    slot = std::make_shared<Track>(*slot);
  } else {
    // The count fell to one when another thread's copy let go of the record:
    // its reads come before the changes made here.
    std::atomic_thread_fence(std::memory_order_acquire);
  }
  return *slot;
}

void TrackList::replace(std::size_t i, Track track) { slots_[i] = std::make_shared<Track>(std::move(track)); }

bool TrackList::operator==(const TrackList& other) const {
  return std::ranges::equal(slots_, other.slots_, [](const Slot& a, const Slot& b) { return a == b || *a == *b; });
}

}  // namespace dusklane
