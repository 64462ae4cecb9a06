#include "shell/record_deltas.hpp"

#include <algorithm>
#include <utility>

namespace dusklane::shell {
namespace {

// Calls sent together name the same list: each is answered against it.
constexpr std::size_t kListsKept = 4;

}  // namespace

std::shared_ptr<const AnswerRecords> RecordDeltas::kept(std::uint64_t id) {
  std::lock_guard lock(mutex_);
  const auto found = std::ranges::find(recent_, id, &List::id);
  return found == recent_.end() ? nullptr : found->records;
}

std::uint64_t RecordDeltas::keep(std::shared_ptr<const AnswerRecords> records, bool delta) {
  std::lock_guard lock(mutex_);
  // A list sent in full is the page's only one once it arrives; the lists
  // before it would keep a replaced library's records alive, and a call
  // still naming one of them is answered in full.
  if (!delta) recent_.clear();
  const std::uint64_t id = next_id_++;
  recent_.push_back({id, std::move(records)});
  if (recent_.size() > kListsKept) recent_.pop_front();
  return id;
}

RecordDeltas::Shaped RecordDeltas::shape(JsonAnswer answer, std::uint64_t held) {
  const auto at = answer.records ? records_offset(answer) : std::nullopt;
  if (!at) return {whole_text(std::move(answer))};
  const AnswerRecords& records = *answer.records;
  const auto base = held != 0 ? kept(held) : nullptr;
  if (!base || base->size() != records.size()) {
    ListText list = list_text(answer, *at, lines_from_);
    return {std::move(list.text), std::move(answer.records_at), keep(std::move(answer.records), false), std::nullopt,
            list.lines};
  }
  std::string delta = "{\"length\":" + std::to_string(records.size()) + ",\"changed\":[";
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (records.same_as(i, *base)) continue;
    if (delta.back() != '[') delta += ',';
    delta.append("[").append(std::to_string(i)).append(",").append(records.json_of(i)).append("]");
  }
  delta.append("],\"frame\":").append(answer.text).append("}");
  return {std::move(delta), std::move(answer.records_at), keep(std::move(answer.records), true), held};
}

}  // namespace dusklane::shell
