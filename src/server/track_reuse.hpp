#pragma once

// The tracks of the newest library read from the server, each with the
// length and hash of the text it was read from, in the order read. A later
// read takes every record whose text is unchanged as it is and reads only the
// others: after an edit the server sends the whole library again, one record
// of which is new. The records stay shared with the lists that hold them
// already (the page's, the cache's), so those find the unchanged ones without
// comparing them.
//
// Texts are matched in order, so a text is only ever taken for the one at its
// place in the last read or the next one (an edit, an insertion or a removal
// keeps the rest in step); a record is taken when length and hash agree.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "json/text_reader.hpp"
#include "models/track_list.hpp"

namespace dusklane::server {

// The records of one read, each under its text; built by that read, then only read.
class TrackTexts {
 public:
  struct Key {
    std::uint64_t hash;
    std::size_t size;
    bool operator==(const Key&) const = default;
  };
  static Key key_of(std::string_view text);

  std::size_t size() const { return keys_.size(); }
  const Key& key(std::size_t i) const { return keys_[i]; }
  const TrackList& records() const { return records_; }

  // Record `i` of `list`, read from a text of `key`.
  void add(const Key& key, const TrackList& list, std::size_t i);
  void reserve(std::size_t n);

  // The records' places in path order; empty until put_in_path_order() set it.
  const std::vector<std::uint32_t>& path_order() const { return path_order_; }

 private:
  friend void put_in_path_order(TrackList& list, const TrackTexts* before, TrackTexts& after);

  std::vector<Key> keys_;
  TrackList records_;
  std::vector<std::uint32_t> path_order_;
};

// The newest read's records, shared by the reads of one run; they may run at once.
class TrackReuse {
 public:
  std::shared_ptr<const TrackTexts> newest() const;
  void keep(std::shared_ptr<const TrackTexts> texts);
  // Lets the records go (the server is no longer the library).
  void forget() { keep(nullptr); }

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<const TrackTexts> newest_;
};

// Reads an array of tracks at the reader's cursor into `out`, taking the
// records of `before` whose texts are unchanged; `after` gets every record
// under its text. Faults are the plain read's, at the same places.
bool read_tracks_reusing(json::TextReader& r, const TrackTexts* before, TrackTexts& after, TrackList& out);

// Puts `list`, the records of `after` as read, in byte order of their paths
// (stable), and notes that order in `after`. When every path is where it was
// in `before`, the order noted there is taken as it is: the server sends its
// library in the same order each time, and an edit moves no path.
void put_in_path_order(TrackList& list, const TrackTexts* before, TrackTexts& after);

}  // namespace dusklane::server
