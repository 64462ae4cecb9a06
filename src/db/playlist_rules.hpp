#pragma once

// Which library tracks the rule of an auto-updating playlist selects.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "models/library.hpp"
#include "models/playlist.hpp"
#include "platform/error.hpp"

namespace dusklane::db {

// Lower-cased texts and genre keys by the text they come from. A library
// repeats an album's artist, album and genre on each of its tracks; each
// distinct text is worked out once. The texts must outlive the cache.
class RuleTextCache {
 public:
  const std::string& lowered(std::string_view text);
  // The keys of the genre text cut at ",", "/" and ";".
  const std::vector<std::string>& genre_keys(std::string_view genre);

 private:
  std::unordered_map<std::string_view, std::string> lowered_;
  std::unordered_map<std::string_view, std::vector<std::string>> genre_keys_;
};

// One library track (overrides applied) as rules see it, its derived texts
// worked out on first use and shared by every rule evaluated against it.
// The track and the cache must outlive this.
class RuleTrack {
 public:
  RuleTrack(const Track& track, RuleTextCache& cache) : track_(&track), cache_(&cache) {}

  const Track& track() const { return *track_; }
  // Whether the lower-cased title, artist or album contains `lowered`.
  bool texts_contain(std::string_view lowered);
  // The genre keys of the album's primary genre, else of the track's genre;
  // none when the track has neither.
  const std::vector<std::string>* genre_keys();

 private:
  struct LoweredTexts {
    std::string title;  // titles rarely repeat: kept per track
    const std::string* artist = nullptr;
    const std::string* album = nullptr;
  };

  const Track* track_;
  RuleTextCache* cache_;
  std::optional<LoweredTexts> lowered_;
};

// A rule with its filters normalised once for evaluation over many tracks.
class RuleFilter {
 public:
  explicit RuleFilter(const SavedPlaylistRule& rule);
  bool matches(RuleTrack& track) const;

 private:
  std::optional<std::string> search_;  // lower-cased
  std::optional<std::string> artist_;  // trimmed
  std::optional<std::string> genre_key_;
  std::optional<std::string> vibe_;  // trimmed
  std::optional<std::int64_t> year_from_;
  std::optional<std::int64_t> year_to_;
};

// The library as rules see it, cut into shares that are matched on threads
// of their own: a large library's rule playlists cost most of their load.
// Each share keeps its tracks' derived texts, with a text cache of its own,
// for every rule matched after. The library must outlive this.
class RuleLibrary {
 public:
  static constexpr std::size_t kLeastPerShare = 8192;
  explicit RuleLibrary(const TrackList& library, std::size_t least_per_share = kLeastPerShare);
  // For each of `filters`, the paths of the tracks it selects, in library
  // order. The filters are matched together, in one pass over the tracks.
  std::vector<std::vector<std::string>> paths_matching(std::span<const RuleFilter> filters);

 private:
  struct Share {
    RuleTextCache cache;
    std::vector<RuleTrack> tracks;  // pointing at `cache`, which therefore stays put
  };
  std::vector<std::unique_ptr<Share>> shares_;
};

// The name of the tempo band that holds `bpm` (none for 0 and below).
std::optional<std::string_view> vibe_band(std::int64_t bpm);

// Refuses a rule with no filter or with year_from above year_to.
Status check_new_rule(const SavedPlaylistRule& rule);

}  // namespace dusklane::db
