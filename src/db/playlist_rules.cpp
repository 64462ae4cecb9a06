/*
 * Decides which library tracks a playlist rule selects. A RuleFilter normalises a rule once, and a
 * RuleLibrary runs a set of filters over its tracks, share by share in parallel. Lowered texts and
 * genre keys are filled in while matching, without locks, so a share must be worked on by one
 * thread at a time and calls on the same RuleLibrary must not overlap. A separate check refuses
 * unusable rules before they are stored.
 */
#include "db/playlist_rules.hpp"

#include <algorithm>
#include <array>
#include <iterator>

#include "db/track_text.hpp"
#include "platform/parallel.hpp"
#include "platform/text.hpp"

namespace dusklane::db {
namespace {

struct VibeBand {
  std::string_view name;
  std::int64_t lowest;  // the band runs up to the next band's lowest
};

// Must stay in ascending order of `lowest`, since vibe_band keeps the last band it reaches. The
// last band has no upper end.
constexpr std::array<VibeBand, 6> kVibeBands = {{
    {"slowdown", 1},
    {"cruise", 90},
    {"groove", 110},
    {"lift", 120},
    {"energy", 130},
    {"chaos", 145},
}};

// The trimmed text, or none when nothing is left.
std::optional<std::string> trimmed_filter(const std::optional<std::string>& value) {
  // Blank text counts as no filter, so a rule holding "  " does not ask for anything.
  if (!value) return std::nullopt;
  const std::string_view trimmed = text::trim(*value);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

std::vector<std::string> genre_segment_keys(std::string_view genre) {
  std::vector<std::string> keys;
  std::size_t start = 0;
  // "Rock/Pop" yields "Rock" from 0 to 4, then "Pop" from 5. For "Rock/" the start reaches the
  // size, 5, where substr still gives an empty segment and the search finds no further separator,
  // which ends the loop.
  while (start <= genre.size()) {
    const std::size_t end = genre.find_first_of(",/;", start);
    const std::string_view segment = genre.substr(start,
                                                  end == std::string_view::npos ? std::string_view::npos : end - start);
    if (auto key = normalize_genre_key(segment)) keys.push_back(std::move(*key));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return keys;
}

}  // namespace

const std::string& RuleTextCache::lowered(std::string_view text) {
  // The reference returned stays valid while more texts are added, because unordered_map does not
  // move its elements when it grows. RuleTrack depends on this when it keeps pointers to lowered
  // artists and albums.
  auto [entry, added] = lowered_.try_emplace(text);
  if (added) entry->second = text::to_lower(text);
  return entry->second;
}

const std::vector<std::string>& RuleTextCache::genre_keys(std::string_view genre) {
  auto [entry, added] = genre_keys_.try_emplace(genre);
  if (added) entry->second = genre_segment_keys(genre);
  return entry->second;
}

// The caller passes `lowered` already in lower case. Each text is searched by itself, so a phrase
// that runs from the title into the artist is not found.
bool RuleTrack::texts_contain(std::string_view lowered) {
  if (!lowered_) {
    lowered_.emplace();
    lowered_->title = text::to_lower(track_->title);
    if (track_->artist) lowered_->artist = &cache_->lowered(*track_->artist);
    if (track_->album) lowered_->album = &cache_->lowered(*track_->album);
  }
  const auto contains = [&](const std::string* text) { return text && text->find(lowered) != std::string::npos; };
  return contains(&lowered_->title) || contains(lowered_->artist) || contains(lowered_->album);
}

const std::vector<std::string>* RuleTrack::genre_keys() {
  // The primary genre replaces the track's own: with "Jazz" as primary and "Rock" on the track,
  // only the keys of "Jazz" count.
  if (track_->primary_genre) return &cache_->genre_keys(*track_->primary_genre);
  return track_->genre ? &cache_->genre_keys(*track_->genre) : nullptr;
}

RuleLibrary::RuleLibrary(const TrackList& library, std::size_t least_per_share) {
  const std::size_t count = parallel::count_for(library.size(), least_per_share);
  shares_.reserve(count);
  for (std::size_t s = 0; s < count; ++s) {
    auto& share = *shares_.emplace_back(std::make_unique<Share>());
    const auto [begin, end] = parallel::share_of(library.size(), count, s);
    share.tracks.reserve(end - begin);
    for (std::size_t i = begin; i < end; ++i) share.tracks.emplace_back(library[i], share.cache);
  }
}

std::vector<std::vector<std::string>> RuleLibrary::paths_matching(std::span<const RuleFilter> filters) {
  // found[s][f]: what share s holds for filter f.
  std::vector<std::vector<std::vector<std::string>>> found(shares_.size());
  // Each run writes to its own found[s] and its own share, and `found` has its full size
  // beforehand, so the runs need no lock.
  parallel::run_each(shares_.size(), [&](std::size_t s) {
    found[s].resize(filters.size());
    for (RuleTrack& track : shares_[s]->tracks) {
      for (std::size_t f = 0; f < filters.size(); ++f) {
        if (filters[f].matches(track)) found[s][f].push_back(track.track().path);
      }
    }
  });
  std::vector<std::vector<std::string>> paths(filters.size());
  for (std::size_t f = 0; f < filters.size(); ++f) {
    // Joining in index order, not in the order the threads finish, keeps the paths in library
    // order.
    for (auto& share : found) std::ranges::move(share[f], std::back_inserter(paths[f]));
  }
  return paths;
}

std::optional<std::string_view> vibe_band(std::int64_t bpm) {
  std::optional<std::string_view> band;
  for (const VibeBand& candidate : kVibeBands) {
    // For 125 the bounds 1, 90, 110 and 120 are reached and 130 is not, which leaves "lift".
    if (bpm >= candidate.lowest) band = candidate.name;
  }
  return band;
}

RuleFilter::RuleFilter(const SavedPlaylistRule& rule)
    : artist_(trimmed_filter(rule.artist)),
      genre_key_(rule.genre ? normalize_genre_key(*rule.genre) : std::nullopt),
      vibe_(trimmed_filter(rule.vibe)),
      year_from_(rule.year_from),
      year_to_(rule.year_to) {
  if (auto search = trimmed_filter(rule.search)) search_ = text::to_lower(*search);
}

// All filters that are set must hold; a filter left unset passes every track.
bool RuleFilter::matches(RuleTrack& track) const {
  if (search_ && !track.texts_contain(*search_)) return false;
  const Track& values = track.track();
  // Unlike the search, this compares the whole text with its case. A track without an artist
  // differs from any artist asked for.
  if (artist_ && values.artist != artist_) return false;
  if (genre_key_) {
    const std::vector<std::string>* keys = track.genre_keys();
    if (!keys || std::ranges::find(*keys, *genre_key_) == keys->end()) return false;
  }
  if (vibe_) {
    if (!values.bpm || *values.bpm <= 0 || vibe_band(*values.bpm) != *vibe_) return false;
  }
  // Both ends are inclusive: 1990 to 1999 takes 1990 and 1999. A track without a year fails as
  // soon as either end is set.
  if (year_from_ || year_to_) {
    if (!values.year) return false;
    if (year_from_ && *values.year < *year_from_) return false;
    if (year_to_ && *values.year > *year_to_) return false;
  }
  return true;
}

Status check_new_rule(const SavedPlaylistRule& rule) {
  // A lower year is a filter by itself, so the texts need no look. Equal years, such as 2000 to
  // 2000, are accepted.
  if (rule.year_from) {
    if (rule.year_to && *rule.year_from > *rule.year_to) {
      return fail("Auto-updating playlist year range is invalid");
    }
    return {};
  }
  const bool has_text_filter = std::ranges::any_of(
      std::array{&rule.search, &rule.artist, &rule.genre, &rule.vibe},
      [](const std::optional<std::string>* value) { return trimmed_filter(*value).has_value(); });
  if (has_text_filter || rule.year_to) return {};
  return fail("Auto-updating playlists need at least one filter");
}

}  // namespace dusklane::db
