#include "mpv/playlist_mirror.hpp"

#include <algorithm>

namespace dusklane::mpv {
namespace {

std::optional<std::uint64_t> non_negative(const Json& value) {
  if (!value.is_number_integer() || (!value.is_number_unsigned() && value.get<std::int64_t>() < 0)) {
    return std::nullopt;
  }
  return value.get<std::uint64_t>();
}

}  // namespace

std::optional<std::vector<std::uint64_t>> PlaylistMirror::added_ids(const Json& answer) {
  if (!answer.is_object()) return std::nullopt;
  auto first_member = answer.find("playlist_entry_id");
  auto count_member = answer.find("num_entries");
  std::optional<std::uint64_t> count = std::uint64_t{1};  // a single loadfile carries no count
  if (count_member != answer.end()) count = non_negative(*count_member);
  if (!count) return std::nullopt;
  // An empty batch adds nothing and names no entry.
  if (*count == 0) return std::vector<std::uint64_t>{};
  auto first = first_member != answer.end() ? non_negative(*first_member) : std::nullopt;
  if (!first) return std::nullopt;
  std::vector<std::uint64_t> ids(*count);
  for (std::uint64_t i = 0; i < *count; ++i) ids[i] = *first + i;
  return ids;
}

void PlaylistMirror::replace(const Json& answer) { ids_ = added_ids(answer); }

void PlaylistMirror::insert(std::size_t index, const Json& answer) {
  auto added = added_ids(answer);
  if (!ids_ || !added) return forget();
  auto at = ids_->begin() + static_cast<std::ptrdiff_t>(std::min(index, ids_->size()));
  ids_->insert(at, added->begin(), added->end());
}

void PlaylistMirror::move(std::size_t from, std::size_t target) {
  if (!ids_ || from >= ids_->size() || target > ids_->size()) return forget();
  if (from == target || from + 1 == target) return;
  const auto id = (*ids_)[from];
  ids_->erase(ids_->begin() + static_cast<std::ptrdiff_t>(from));
  if (target > from) --target;
  ids_->insert(ids_->begin() + static_cast<std::ptrdiff_t>(target), id);
}

void PlaylistMirror::remove(std::size_t index) {
  if (!ids_ || index >= ids_->size()) return forget();
  ids_->erase(ids_->begin() + static_cast<std::ptrdiff_t>(index));
}

}  // namespace dusklane::mpv
