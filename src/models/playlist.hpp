#pragma once

// Playlists and the rule of an auto-updating playlist.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/codec.hpp"

namespace dusklane {

// The rule of an auto-updating playlist. Its JSON form is an object tagged by
// "kind"; the only kind, "filtered_library", filters the library by these
// members (each one absent when not used).
struct SavedPlaylistRule {
  enum class Kind { filtered_library };
  Kind kind = Kind::filtered_library;
  std::optional<std::string> search;
  std::optional<std::string> artist;
  std::optional<std::string> genre;
  std::optional<std::string> vibe;  // name of a tempo band
  std::optional<std::int64_t> year_from;
  std::optional<std::int64_t> year_to;

  bool operator==(const SavedPlaylistRule&) const = default;
};

struct SavedPlaylist {
  std::string id;  // always text: a local row number in decimal, or the server's id
  std::string name;
  std::vector<std::string> track_paths;
  std::optional<SavedPlaylistRule> rule;  // none: a manual playlist
  std::string created_at;
  std::string updated_at;

  bool operator==(const SavedPlaylist&) const = default;
};

}  // namespace dusklane

namespace dusklane::json {
// Tagged by "kind", so not a plain member table.
template <>
struct Codec<SavedPlaylistRule> {
  static void write(Writer& w, const SavedPlaylistRule& rule);
  static bool read(TextReader& r, SavedPlaylistRule& out);
  static bool read(ValueReader& r, SavedPlaylistRule& out);
};
template <>
struct Codec<SavedPlaylist> : RecordCodec<SavedPlaylist> {};
extern template struct RecordCodec<SavedPlaylist>;
}  // namespace dusklane::json
