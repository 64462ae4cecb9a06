#pragma once

// The library's tracks in library order. A copy shares the records it holds
// instead of copying them, so the loaded library can be handed to an answer
// as it is; changing a record through one list replaces it in that list
// alone, and every other copy keeps the record it had.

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
  using Slots = std::vector<Slot>;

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
    explicit const_iterator(Slots::const_iterator at) : at_(at) {}

    reference operator*() const { return **at_; }
    pointer operator->() const { return at_->get(); }
    reference operator[](difference_type n) const { return *at_[n]; }
    const_iterator& operator++() { return ++at_, *this; }
    const_iterator operator++(int) { return const_iterator(at_++); }
    const_iterator& operator--() { return --at_, *this; }
    const_iterator operator--(int) { return const_iterator(at_--); }
    const_iterator& operator+=(difference_type n) { return at_ += n, *this; }
    const_iterator& operator-=(difference_type n) { return at_ -= n, *this; }
    friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
    friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
    friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
    friend difference_type operator-(const_iterator a, const_iterator b) { return a.at_ - b.at_; }
    friend bool operator==(const_iterator a, const_iterator b) { return a.at_ == b.at_; }
    friend auto operator<=>(const_iterator a, const_iterator b) { return a.at_ <=> b.at_; }

   private:
    Slots::const_iterator at_;
  };
  using iterator = const_iterator;
  using value_type = Track;
  using size_type = std::size_t;

  TrackList() = default;
  TrackList(std::vector<Track> tracks);  // NOLINT(google-explicit-constructor): a list of records is one
  // The records themselves, shared with whoever else holds them.
  explicit TrackList(std::vector<std::shared_ptr<Track>> records);
  TrackList(std::initializer_list<Track> tracks) : TrackList(std::vector<Track>(tracks)) {}

  std::size_t size() const { return slots_.size(); }
  bool empty() const { return slots_.empty(); }
  const Track& operator[](std::size_t i) const { return *slots_[i]; }
  const Track& at(std::size_t i) const { return *slots_.at(i); }
  const Track& front() const { return *slots_.front(); }
  const Track& back() const { return *slots_.back(); }
  const_iterator begin() const { return const_iterator(slots_.begin()); }
  const_iterator end() const { return const_iterator(slots_.end()); }

  void reserve(std::size_t n) { slots_.reserve(n); }
  void push_back(Track track);
  // Record `i` of `from`, shared with it.
  void push_back_shared(const TrackList& from, std::size_t i) { slots_.push_back(from.slots_[i]); }
  void clear() { slots_.clear(); }

  // Record `i`, made this list's own first (a copy when another list shares it).
  Track& edit(std::size_t i);
  void replace(std::size_t i, Track track);

  // Changes every record `match` accepts through `change`, each made this
  // list's own first; how many it changed.
  template <class Match, class Change>
  std::size_t edit_matching(Match match, Change change) {
    std::size_t changed = 0;
    for (std::size_t i = 0; i < slots_.size(); ++i) {
      if (!match(std::as_const(*slots_[i]))) continue;
      change(edit(i));
      ++changed;
    }
    return changed;
  }

  // Orders the records (not copying them) by `less`, keeping the order of
  // equal ones.
  template <class Less>
  void stable_sort(Less less) {
    std::ranges::stable_sort(slots_, [&](const Slot& a, const Slot& b) { return less(*a, *b); });
  }

  // Record order[i] moved to i (not copied), for `order` a permutation of
  // the list's places.
  void reorder(std::span<const std::uint32_t> order);

  // Whether record `i` of both lists is one shared record: then they are
  // equal without comparing them.
  bool shares(std::size_t i, const TrackList& other) const { return slots_[i] == other.slots_[i]; }

  bool operator==(const TrackList& other) const;

 private:
  Slots slots_;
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
