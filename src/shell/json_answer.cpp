/*
 * Puts an answer's records back together with its text, either as one JSON text or as lines of
 * rows. records_offset finds the empty array, the whole form splices the runs in at that offset,
 * and list_text picks the form by the size of the rows.
 */
#include "shell/json_answer.hpp"

#include <string_view>
#include <vector>

#include "json/text_reader.hpp"

namespace dusklane::shell {

std::optional<std::size_t> records_offset(const JsonAnswer& answer) {
  std::vector<std::string_view> names;
  std::string_view pointer = answer.records_at;
  // "/library/tracks" gives the names "library" and "tracks". A pointer without a leading "/"
  // gives no names.
  while (pointer.starts_with('/')) {
    pointer.remove_prefix(1);
    const std::size_t end = std::min(pointer.find('/'), pointer.size());
    names.push_back(pointer.substr(0, end));
    pointer.remove_prefix(end);
  }
  const auto at = json::find_array(answer.text, names);
  // The array must be written exactly as "[]"; one with content or inner spaces counts as no
  // place.
  if (!at || answer.text.compare(*at, 2, "[]") != 0) return std::nullopt;
  return at;
}

std::string whole_text(JsonAnswer answer) {
  const auto at = answer.records ? records_offset(answer) : std::nullopt;
  return at ? whole_text(answer, *at) : std::move(answer.text);
}

namespace {

std::size_t size_of(const std::vector<std::string>& runs) {
  std::size_t size = 0;
  // Three bytes cover the most a run gains: one comma in whole_of, or a line break and two
  // brackets in lines_of.
  for (const std::string& run : runs) size += run.size() + 3;
  return size;
}

std::string whole_of(const JsonAnswer& answer, std::size_t at, std::vector<std::string> runs) {
  std::string whole;
  whole.reserve(answer.text.size() + size_of(runs));
  // Cuts between the brackets: for {"t":[]} the offset is 5, the head is {"t":[ and the tail is
  // ]}.
  whole.append(answer.text, 0, at + 1);
  for (std::string& run : runs) {
    if (run.empty()) continue;
    // A "[" at the end means no run has been written yet, so no comma is due.
    if (whole.back() != '[') whole += ',';
    whole += run;
    // Frees each run once copied, to keep the list from staying in memory twice.
    std::string().swap(run);
  }
  whole.append(answer.text, at + 1);
  return whole;
}

std::string lines_of(const JsonAnswer& answer, std::vector<std::string> runs) {
  const std::string keys = answer.records->row_keys();
  std::string lines;
  lines.reserve(answer.text.size() + keys.size() + 1 + size_of(runs));
  lines.append(answer.text).append("\n").append(keys);
  for (std::string& run : runs) {
    if (run.empty()) continue;
    lines.append("\n[").append(run).append("]");
    std::string().swap(run);
  }
  return lines;
}

}  // namespace

std::string whole_text(const JsonAnswer& answer, std::size_t at) {
  return whole_of(answer, at, answer.records->json_runs());
}

ListText list_text(const JsonAnswer& answer, std::size_t at, std::size_t lines_from) {
  std::vector<std::string> rows = answer.records->row_runs();
  if (size_of(rows) <= lines_from) return {whole_text(answer, at), false};
  return {lines_of(answer, std::move(rows)), true};
}

}  // namespace dusklane::shell
