#include "shell/record_deltas.hpp"

#include <algorithm>
#include <functional>
#include <utility>

namespace dusklane::shell {
namespace {

// A page asking again soon after a full answer still names one of these.
constexpr std::size_t kListsKept = 4;

std::vector<std::string_view> member_names(std::string_view pointer) {
  std::vector<std::string_view> names;
  while (pointer.starts_with('/')) {
    pointer.remove_prefix(1);
    const std::size_t end = std::min(pointer.find('/'), pointer.size());
    names.push_back(pointer.substr(0, end));
    pointer.remove_prefix(end);
  }
  return names;
}

std::string_view slice(std::string_view text, json::TextSpan span) { return text.substr(span.offset, span.size); }

}  // namespace

RecordDeltas::RecordDeltas(std::vector<std::string> pointers) : pointers_(std::move(pointers)) {}

std::vector<RecordDeltas::RecordKey> RecordDeltas::keys_of(std::string_view json, const json::ArraySpans& spans) {
  std::vector<RecordKey> keys;
  keys.reserve(spans.elements.size());
  for (const json::TextSpan& element : spans.elements) {
    keys.push_back({std::hash<std::string_view>{}(slice(json, element)), element.size});
  }
  return keys;
}

std::uint64_t RecordDeltas::new_list_id() {
  std::lock_guard lock(mutex_);
  return next_id_++;
}

void RecordDeltas::keep(std::uint64_t id, std::vector<RecordKey> records) {
  std::lock_guard lock(mutex_);
  recent_.push_back({id, std::move(records)});
  if (recent_.size() > kListsKept) recent_.pop_front();
}

RecordDeltas::Shaped RecordDeltas::shape(std::string json, std::uint64_t held) {
  for (const std::string& pointer : pointers_) {
    const auto at = json::find_array(json, member_names(pointer));
    if (!at) continue;
    std::vector<RecordKey> base;
    if (held != 0) {
      std::lock_guard lock(mutex_);
      const auto found = std::ranges::find(recent_, held, &List::id);
      if (found != recent_.end()) base = found->records;
    }
    const std::uint64_t id = new_list_id();
    if (base.empty()) return {std::move(json), pointer, id, std::nullopt, *at};

    const auto spans = json::array_at(json, *at);
    if (!spans) break;
    std::vector<RecordKey> keys = keys_of(json, *spans);
    if (keys.size() != base.size()) {
      keep(id, std::move(keys));
      return {std::move(json), pointer, id};
    }
    std::string delta = "{\"length\":" + std::to_string(keys.size()) + ",\"changed\":[";
    for (std::size_t i = 0; i < keys.size(); ++i) {
      if (keys[i] == base[i]) continue;
      if (delta.back() != '[') delta += ',';
      delta.append("[").append(std::to_string(i)).append(",").append(slice(json, spans->elements[i])).append("]");
    }
    keep(id, std::move(keys));
    const std::string_view whole = json;
    delta.append("],\"frame\":")
        .append(whole.substr(0, spans->array.offset))
        .append("[]")
        .append(whole.substr(spans->array.offset + spans->array.size))
        .append("}");
    return {std::move(delta), pointer, id, held};
  }
  return {std::move(json)};
}

void RecordDeltas::remember(const Shaped& shaped, std::string_view json) {
  if (!shaped.unnoted_at) return;
  if (const auto spans = json::array_at(json, *shaped.unnoted_at)) keep(shaped.list, keys_of(json, *spans));
}

}  // namespace dusklane::shell
