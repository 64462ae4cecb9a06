#pragma once

// Which library tracks the rule of an auto-updating playlist selects.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/library.hpp"
#include "models/playlist.hpp"
#include "platform/error.hpp"

namespace dusklane::db {

// One library track (overrides applied) as rules see it. The lower-cased
// texts and genre keys are worked out once, on first use, and shared by
// every rule evaluated against the track. The track must outlive this.
class RuleTrack {
 public:
  explicit RuleTrack(const Track& track) : track_(&track) {}

  const Track& track() const { return *track_; }
  // Title, artist and album lower-cased (the absent ones left out).
  const std::vector<std::string>& lowered_texts();
  // The genre keys of the album's primary genre, else of the track's genre,
  // cut at ",", "/" and ";"; none when the track has neither.
  const std::optional<std::vector<std::string>>& genre_keys();

 private:
  const Track* track_;
  std::optional<std::vector<std::string>> lowered_texts_;
  std::optional<std::optional<std::vector<std::string>>> genre_keys_;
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

// The name of the tempo band that holds `bpm` (none for 0 and below).
std::optional<std::string_view> vibe_band(std::int64_t bpm);

// Refuses a rule with no filter or with year_from above year_to.
Status check_new_rule(const SavedPlaylistRule& rule);

}  // namespace dusklane::db
