#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "shell/json_answer.hpp"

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
  struct Shaped {
    std::string text;     // the JSON text to send
    std::string pointer;  // where the records sit; empty for a plain answer
    // The id the page keeps the answer's list under.
    std::uint64_t list = 0;
    // With a base, the text is a delta {"length": n, "changed": [[index,
    // record], ...], "frame": answer with an empty list} against the list
    // kept under that id.
    std::optional<std::uint64_t> base;
    // The whole list, as lines (see list_text).
    bool lines = false;
  };

  // A whole list of more bytes than this goes as lines (see list_text): its
  // rows are half the text of its records, and the page reads them as they
  // arrive instead of holding the whole text as one string. A small list
  // goes as one text.
  static constexpr std::size_t kLinesFrom = 1u << 20;

  explicit RecordDeltas(std::size_t lines_from = kLinesFrom) : lines_from_(lines_from) {}

  // `held`: the list the page held when it asked, 0 for none. An answer
  // without records apart is sent as it is.
  Shaped shape(JsonAnswer answer, std::uint64_t held);

 private:
  struct List {
    std::uint64_t id;
    std::shared_ptr<const AnswerRecords> records;
  };

  std::shared_ptr<const AnswerRecords> kept(std::uint64_t id);
  std::uint64_t keep(std::shared_ptr<const AnswerRecords> records, bool delta);

  const std::size_t lines_from_;
  std::mutex mutex_;
  std::uint64_t next_id_ = 1;
  std::deque<List> recent_;  // newest last
};

}  // namespace dusklane::shell
