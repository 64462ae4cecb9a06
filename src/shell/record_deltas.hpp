#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/text_reader.hpp"

namespace dusklane::shell {

// Every edit answers the whole library again. For a large library that is
// tens of megabytes for the page to fetch and parse, and for a moment the
// page holds two libraries. So the page keeps the record list of the last
// answer it read, and a later answer of as many records is sent as the
// records that differ from that list and the rest of the answer: the page
// rebuilds the same value from the records it already holds. This is the one
// place that decides which records changed; the page keeps every other
// record as the object it already has.
//
// Each call names the list the page holds as it asks (a new page holds
// none), and the page keeps that list until the call is answered, so a delta
// is only ever made against a list the page has. Every answer's list is kept
// as the next one to compare with.
class RecordDeltas {
 public:
  // Where answers may carry the record list, as JSON pointers of object
  // members ("/library/tracks"); the first one an answer has is used.
  explicit RecordDeltas(std::vector<std::string> pointers);

  struct Shaped {
    std::string text;     // the JSON text to send
    std::string pointer;  // where the records sit; empty for a plain answer
    // The id the page keeps the answer's list under.
    std::uint64_t list = 0;
    // With a base, the text is a delta {"length": n, "changed": [[index,
    // record], ...], "frame": answer with an empty list} against the list
    // kept under that id.
    std::optional<std::uint64_t> base;
    // A full list whose records are yet to be noted (see `remember`), at
    // this offset of the text.
    std::optional<std::size_t> unnoted_at;
  };

  // `held`: the list the page held when it asked, 0 for none.
  Shaped shape(std::string json, std::uint64_t held);
  // Notes the records of a full answer that `shape` left unnoted, once it is
  // on its way: a page that held no list waits for the answer, not for this.
  void remember(const Shaped& shaped, std::string_view json);

 private:
  struct RecordKey {
    std::uint64_t hash;
    std::size_t size;
    bool operator==(const RecordKey&) const = default;
  };
  struct List {
    std::uint64_t id;
    std::vector<RecordKey> records;
  };

  static std::vector<RecordKey> keys_of(std::string_view json, const json::ArraySpans& spans);
  std::uint64_t new_list_id();
  void keep(std::uint64_t id, std::vector<RecordKey> records);

  std::vector<std::string> pointers_;
  std::mutex mutex_;
  std::uint64_t next_id_ = 1;
  std::deque<List> recent_;  // the lists last sent in full, newest last
};

}  // namespace dusklane::shell
