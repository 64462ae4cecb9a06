#include "models/track_list.hpp"

#include <algorithm>
#include <atomic>
#include <iterator>
#include <stdexcept>
#include <utility>

namespace dusklane {
namespace {

// Only a list can hand out a new owner of what it holds, so a record or a
// chunk owned by this list alone stays so while it is changed. When the
// count fell to one because another thread's copy let go, that thread's
// reads come before the changes made here.
template <class T>
bool owned_alone(const std::shared_ptr<T>& held) {
  if (held.use_count() != 1) return false;
  std::atomic_thread_fence(std::memory_order_acquire);
  return true;
}

}  // namespace

TrackList::TrackList(std::vector<Track> tracks) {
  reserve(tracks.size());
  for (Track& track : tracks) push_back(std::move(track));
}

TrackList::TrackList(std::vector<std::shared_ptr<Track>> records) { put_slots(std::move(records)); }

const Track& TrackList::at(std::size_t i) const {
  if (i >= size_) throw std::out_of_range("TrackList::at");
  return (*this)[i];
}

TrackList::Chunk& TrackList::own_chunk(std::size_t c) {
  std::shared_ptr<Chunk>& chunk = chunks_[c];
  if (!owned_alone(chunk)) chunk = std::make_shared<Chunk>(*chunk);
  return *chunk;
}

TrackList::Slot& TrackList::own_slot(std::size_t i) { return own_chunk(i >> kChunkBits)[i & (kChunkSize - 1)]; }

void TrackList::push_back_slot(Slot slot) {
  if (size_ % kChunkSize == 0) chunks_.push_back(std::make_shared<Chunk>());
  own_chunk(chunks_.size() - 1).push_back(std::move(slot));
  ++size_;
}

std::vector<TrackList::Slot> TrackList::take_slots() {
  std::vector<Slot> slots;
  slots.reserve(size_);
  // Places of a chunk this list owns alone are moved, not shared and let go.
  for (std::shared_ptr<Chunk>& chunk : chunks_) {
    if (owned_alone(chunk)) std::ranges::move(*chunk, std::back_inserter(slots));
    else std::ranges::copy(*chunk, std::back_inserter(slots));
  }
  clear();
  return slots;
}

void TrackList::put_slots(std::vector<Slot> slots) {
  clear();
  reserve(slots.size());
  for (std::size_t from = 0; from < slots.size(); from += kChunkSize) {
    const auto first = slots.begin() + static_cast<std::ptrdiff_t>(from);
    const auto last = slots.begin() + static_cast<std::ptrdiff_t>(std::min(from + kChunkSize, slots.size()));
    chunks_.push_back(std::make_shared<Chunk>(std::make_move_iterator(first), std::make_move_iterator(last)));
  }
  size_ = slots.size();
}

void TrackList::reorder(std::span<const std::uint32_t> order) {
  std::vector<Slot> slots = take_slots();
  std::vector<Slot> ordered;
  ordered.reserve(order.size());
  for (const std::uint32_t from : order) ordered.push_back(std::move(slots[from]));
  put_slots(std::move(ordered));
}

Track& TrackList::edit(std::size_t i) {
  Slot& slot = own_slot(i);
  if (!owned_alone(slot)) slot = std::make_shared<Track>(*slot);
  return *slot;
}

void TrackList::replace(std::size_t i, Track track) { own_slot(i) = std::make_shared<Track>(std::move(track)); }

bool TrackList::operator==(const TrackList& other) const {
  if (size_ != other.size_) return false;
  for (std::size_t i = 0; i < size_; ++i) {
    if (!shares(i, other) && (*this)[i] != other[i]) return false;
  }
  return true;
}

}  // namespace dusklane
