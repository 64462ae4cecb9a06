#pragma once

// A JSON answer whose list of records can travel apart from its text. The
// library answers hold every track; a later answer usually differs from the
// one before in a record or two. Carried apart, the records are compared with
// the list the page holds by what they are, and only those that differ are
// written and sent (see RecordDeltas).

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace dusklane::shell {

// Records of one kind in an answer's order.
class AnswerRecords {
 public:
  virtual ~AnswerRecords() = default;
  virtual std::size_t size() const = 0;
  // Whether record `i` equals record `i` of `earlier`, a list of the same
  // size that an earlier answer carried in the same place.
  virtual bool same_as(std::size_t i, const AnswerRecords& earlier) const = 0;
  // The records' JSON texts in runs, each run's records joined by commas:
  // the list is "[" + the runs joined by commas + "]".
  virtual std::vector<std::string> json_runs() const = 0;
  // The same runs with each record as a row (json::RecordCodec::write_row):
  // its values in the order of row_keys(), the JSON array of the records'
  // keys, after a mask of those it shares with the row before it in its run,
  // which are left out. Without the keys, and with what neighbours share said
  // once, a list is a third as long, and the page reads it faster.
  virtual std::vector<std::string> row_runs() const = 0;
  virtual std::string row_keys() const = 0;
  virtual std::string json_of(std::size_t i) const = 0;  // one record
};

struct JsonAnswer {
  JsonAnswer() = default;
  JsonAnswer(std::string json) : text(std::move(json)) {}  // NOLINT(google-explicit-constructor)
  JsonAnswer(std::string frame, std::string at, std::shared_ptr<const AnswerRecords> apart)
      : text(std::move(frame)), records_at(std::move(at)), records(std::move(apart)) {}

  std::string text;
  // With records, `text` holds an empty array where they belong: at this
  // JSON pointer of object members ("/library/tracks").
  std::string records_at;
  std::shared_ptr<const AnswerRecords> records;
};

// Where the records of `answer` belong in its text: the offset of the empty
// array; none when the text has no array there.
std::optional<std::size_t> records_offset(const JsonAnswer& answer);

// The text `answer` stands for, its records in place.
std::string whole_text(JsonAnswer answer);
// The same, where records_offset(answer) is already known to be `at`.
std::string whole_text(const JsonAnswer& answer, std::size_t at);

// The text the page is sent for an answer with its whole list, where
// records_offset(answer) is `at`. Up to `lines_from` bytes of record rows it is
// whole_text. Past that it goes as lines, for the page to read a line at a
// time and never hold the whole text as one string: the frame (the text with
// its empty array), the records' keys, then the records in runs, each line an
// array of their rows. Our JSON texts hold no line breaks, so a line
// ends where its text does.
struct ListText {
  std::string text;
  bool lines = false;
};
ListText list_text(const JsonAnswer& answer, std::size_t at, std::size_t lines_from);

}  // namespace dusklane::shell
