/*
 * Applies each playlist edit to a local list of entry ids, so that the list follows the player
 * without being read back. The ids of new entries come from the player's answer. An answer that
 * can't be understood, or an index out of range, drops the whole list, and later edits then leave
 * it unknown until it is replaced, set or cleared.
 */
#include "mpv/playlist_mirror.hpp"

#include <algorithm>

namespace dusklane::mpv {

std::optional<std::vector<std::uint64_t>> PlaylistMirror::added_ids(const json::Value& answer) {
  if (answer.kind() != json::Value::Kind::object) return std::nullopt;
  // A single loadfile carries no count.
  const auto count = answer.find("num_entries") != nullptr ? unsigned_member(answer, "num_entries")
                                                           : std::optional<std::uint64_t>(1);
  if (!count) return std::nullopt;
  // An empty batch adds nothing and names no entry.
  if (*count == 0) return std::vector<std::uint64_t>{};
  const auto first = unsigned_member(answer, "playlist_entry_id");
  if (!first) return std::nullopt;
  std::vector<std::uint64_t> ids(*count);
  // First id 7 with a count of 3 gives 7, 8, 9.
  for (std::uint64_t i = 0; i < *count; ++i) ids[i] = *first + i;
  return ids;
}

void PlaylistMirror::replace(const json::Value& answer) { ids_ = added_ids(answer); }

void PlaylistMirror::insert(std::size_t index, const json::Value& answer) {
  auto added = added_ids(answer);
  if (!ids_ || !added) return forget();
  // An index past the end means the end, which is how append's SIZE_MAX works.
  auto at = ids_->begin() + static_cast<std::ptrdiff_t>(std::min(index, ids_->size()));
  ids_->insert(at, added->begin(), added->end());
}

void PlaylistMirror::move(std::size_t from, std::size_t target) {
  if (!ids_ || from >= ids_->size() || target > ids_->size()) return forget();
  // The entry already stands in front of `target` in both cases.
  if (from == target || from + 1 == target) return;
  const auto id = (*ids_)[from];
  ids_->erase(ids_->begin() + static_cast<std::ptrdiff_t>(from));
  // Erasing shifts later entries down by one: moving 0 to 3 in [a, b, c, d] leaves [b, c, d], so
  // the insert goes to 2 and gives [b, c, a, d].
  if (target > from) --target;
  ids_->insert(ids_->begin() + static_cast<std::ptrdiff_t>(target), id);
}

void PlaylistMirror::remove(std::size_t index) {
  if (!ids_ || index >= ids_->size()) return forget();
  ids_->erase(ids_->begin() + static_cast<std::ptrdiff_t>(index));
}

}  // namespace dusklane::mpv
