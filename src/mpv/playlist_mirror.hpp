#pragma once

// The entry ids of the player's playlist as this controller last left it.
// Reading the "playlist" property of a long queue costs the player tens of
// milliseconds, so every edit the controller makes is applied here as well;
// the binding of entries to a request then needs only the entry count to
// confirm that the copy still matches. Anything uncertain makes the copy
// unknown, and the next binding reads the playlist again.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "mpv/ipc.hpp"

namespace dusklane::mpv {

class PlaylistMirror {
 public:
  const std::optional<std::vector<std::uint64_t>>& ids() const { return ids_; }

  void forget() { ids_.reset(); }
  void set(std::vector<std::uint64_t> ids) { ids_ = std::move(ids); }
  void clear() { ids_.emplace(); }

  // A "loadfile"/"loadlist" answer: {"playlist_entry_id": first, "num_entries": n}
  // (a single loadfile carries no count). New entries get consecutive ids.
  void replace(const json::Value& answer);
  void insert(std::size_t index, const json::Value& answer);
  void append(const json::Value& answer) { insert(SIZE_MAX, answer); }
  // "playlist-move from target": the entry lands in front of `target`.
  void move(std::size_t from, std::size_t target);
  void remove(std::size_t index);

 private:
  static std::optional<std::vector<std::uint64_t>> added_ids(const json::Value& answer);
  std::optional<std::vector<std::uint64_t>> ids_ = std::vector<std::uint64_t>{};
};

}  // namespace dusklane::mpv
