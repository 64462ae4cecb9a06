#pragma once

// The library's tracks in library order. A copy shares the records it holds
// instead of copying them, so the loaded library can be handed to an answer
// as it is; changing a record through one list replaces it in that list
// alone, and every other copy keeps the record it had. The places are kept
// in chunks that copies share too, so a copy of 200,000 tracks costs a few
// hundred pointers, and an edit copies only the chunk of the place it
// changes.

#include <algorithm>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "json/codec.hpp"
#include "models/track.hpp"

namespace dusklane {

class TrackList {
  // Shared between lists; only a list that owns a record alone changes it.
  using Slot = std::shared_ptr<Track>;
  // Every chunk but the last holds kChunkSize places; chunks are shared
  // between lists in the same way as the records.
  using Chunk = std::vector<Slot>;
  static constexpr std::size_t kChunkBits = 10;
  static constexpr std::size_t kChunkSize = std::size_t{1} << kChunkBits;

 public:
  // Reads the records; changing one goes through `edit` or `replace`.
  class const_iterator {
   public:
    using iterator_concept = std::random_access_iterator_tag;
    using iterator_category = std::random_access_iterator_tag;
    using value_type = Track;
    using difference_type = std::ptrdiff_t;
    using pointer = const Track*;
    using reference = const Track&;

    const_iterator() = default;
    const_iterator(const TrackList* list, std::size_t at) : list_(list), at_(static_cast<difference_type>(at)) {}

    reference operator*() const { return (*list_)[static_cast<std::size_t>(at_)]; }
    pointer operator->() const { return &**this; }
    reference operator[](difference_type n) const { return (*list_)[static_cast<std::size_t>(at_ + n)]; }
    const_iterator& operator++() { return ++at_, *this; }
    const_iterator operator++(int) { return {list_, static_cast<std::size_t>(at_++)}; }
    const_iterator& operator--() { return --at_, *this; }
    const_iterator operator--(int) { return {list_, static_cast<std::size_t>(at_--)}; }
    const_iterator& operator+=(difference_type n) { return at_ += n, *this; }
    const_iterator& operator-=(difference_type n) { return at_ -= n, *this; }
    friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
    friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
    friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
    friend difference_type operator-(const_iterator a, const_iterator b) { return a.at_ - b.at_; }
    friend bool operator==(const_iterator a, const_iterator b) { return a.at_ == b.at_; }
    friend auto operator<=>(const_iterator a, const_iterator b) { return a.at_ <=> b.at_; }

   private:
    const TrackList* list_ = nullptr;
    difference_type at_ = 0;
  };
  using iterator = const_iterator;
  using value_type = Track;
  using size_type = std::size_t;

  TrackList() = default;
  TrackList(std::vector<Track> tracks);  // NOLINT(google-explicit-constructor): a list of records is one
  // The records themselves, shared with whoever else holds them.
  explicit TrackList(std::vector<std::shared_ptr<Track>> records);
  TrackList(std::initializer_list<Track> tracks) : TrackList(std::vector<Track>(tracks)) {}

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const Track& operator[](std::size_t i) const { return *slot(i); }
  const Track& at(std::size_t i) const;
  const Track& front() const { return (*this)[0]; }
  const Track& back() const { return (*this)[size_ - 1]; }
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size_}; }

  void reserve(std::size_t n) { chunks_.reserve((n + kChunkSize - 1) / kChunkSize); }
  void push_back(Track track) { push_back_slot(std::make_shared<Track>(std::move(track))); }
  // Record `i` of `from`, shared with it.
  void push_back_shared(const TrackList& from, std::size_t i) { push_back_slot(from.slot(i)); }
  void clear() {
    chunks_.clear();
    size_ = 0;
  }

  // Record `i`, made this list's own first (a copy when another list shares it).
  Track& edit(std::size_t i);
  void replace(std::size_t i, Track track);

  // Changes every record `match` accepts through `change`, each made this
  // list's own first; how many it changed.
  template <class Match, class Change>
  std::size_t edit_matching(Match match, Change change) {
    std::size_t changed = 0;
    for (std::size_t i = 0; i < size_; ++i) {
      if (!match((*this)[i])) continue;
      change(edit(i));
      ++changed;
    }
    return changed;
  }

  // Orders the records (not copying them) by `less`, keeping the order of
  // equal ones.
  template <class Less>
  void stable_sort(Less less) {
    std::vector<Slot> slots = take_slots();
    std::ranges::stable_sort(slots, [&](const Slot& a, const Slot& b) { return less(*a, *b); });
    put_slots(std::move(slots));
  }

  // Record order[i] moved to i (not copied), for `order` a permutation of
  // the list's places.
  void reorder(std::span<const std::uint32_t> order);

  // Whether record `i` of both lists is one shared record: then they are
  // equal without comparing them.
  bool shares(std::size_t i, const TrackList& other) const { return slot(i) == other.slot(i); }

  bool operator==(const TrackList& other) const;

 private:
  const Slot& slot(std::size_t i) const { return (*chunks_[i >> kChunkBits])[i & (kChunkSize - 1)]; }
  // Chunk `c`, and the place `i`, made this list's own first.
  Chunk& own_chunk(std::size_t c);
  Slot& own_slot(std::size_t i);
  void push_back_slot(Slot slot);
  // The places as one vector, leaving the list empty, and back.
  std::vector<Slot> take_slots();
  void put_slots(std::vector<Slot> slots);

  std::vector<std::shared_ptr<Chunk>> chunks_;
  std::size_t size_ = 0;
};

}  // namespace dusklane

namespace dusklane::json {
template <>
struct Codec<TrackList> {
  static void write(Writer& w, const TrackList& tracks) {
    w.begin_array();
    for (const Track& track : tracks) Codec<Track>::write(w, track);
    w.end_array();
  }
  template <class R>
  static bool read(R& r, TrackList& out) {
    out.clear();
    if (!r.begin_seq("a sequence")) return false;
    typename R::SeqAccess seq(r);
    out.reserve(seq.size_hint());
    for (;;) {
      bool has = false;
      if (!seq.next(has)) return r.end_seq(false);
      if (!has) return r.end_seq(seq.end());
      Track track;
      if (!seq.template read_element<Codec<Track>>(track)) return r.end_seq(false);
      out.push_back(std::move(track));
    }
  }
};
}  // namespace dusklane::json
