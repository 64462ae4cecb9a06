/*
 * Pairs an album's local tracks with the tracks of a release candidate.
 * track_alignment_for_candidate first lets find_duplicate_position refuse albums where two tracks
 * claim one position, then looks up each local track by disc and number. The first track without a
 * usable number or without a match drops that attempt, and sorted_pairs pairs the whole album by
 * order instead. The pairs hold pointers into the caller's lists, which must stay alive and
 * unchanged while the pairs are used.
 */
#include "info/track_pairing.hpp"

#include <algorithm>
#include <map>
#include <utility>

#include "info/title_similarity.hpp"

namespace dusklane::info {
namespace {

using Position = std::pair<std::int64_t, std::int64_t>;

std::int64_t disc_of(const Track& track) { return track.disc_number.value_or(1); }

bool has_position(const Track& track) { return track.track_number && *track.track_number > 0; }

// The fallback: both sides sorted (stably) by disc, number and normalised
// title (local tracks then by path; a local track without a number last on
// its disc), then paired one by one.
std::vector<TrackPair> sorted_pairs(const std::vector<Track>& tracks, const ReleaseCandidate& candidate) {
  struct LocalKey {
    std::int64_t disc;
    std::int64_t number;
    std::string title;
    const Track* track;
  };
  std::vector<LocalKey> local;
  local.reserve(tracks.size());
  for (const Track& track : tracks) {
    // A number of 0 or below is kept as it is, so such a track sorts ahead of track 1 on its disc.
    local.push_back({disc_of(track), track.track_number.value_or(9999), normalized_text(track.title), &track});
  }
  std::stable_sort(local.begin(), local.end(), [](const LocalKey& a, const LocalKey& b) {
    return std::tie(a.disc, a.number, a.title, a.track->path) < std::tie(b.disc, b.number, b.title, b.track->path);
  });

  struct ReleaseKey {
    std::int64_t disc;
    std::int64_t position;
    std::string title;
    const CandidateTrack* track;
  };
  std::vector<ReleaseKey> release;
  release.reserve(candidate.tracks.size());
  for (const CandidateTrack& track : candidate.tracks) {
    release.push_back({track.disc_number, track.position, normalized_text(track.title), &track});
  }
  std::stable_sort(release.begin(), release.end(), [](const ReleaseKey& a, const ReleaseKey& b) {
    return std::tie(a.disc, a.position, a.title) < std::tie(b.disc, b.position, b.title);
  });

  std::vector<TrackPair> pairs;
  // Stops at the end of the shorter list; surplus tracks on the longer side get no pair.
  for (std::size_t i = 0; i < local.size() && i < release.size(); ++i)
    pairs.push_back({local[i].track, release[i].track});
  return pairs;
}

}  // namespace

std::optional<DuplicateTrackPosition> find_duplicate_position(const std::vector<Track>& tracks) {
  std::map<Position, std::vector<std::string>> at;
  // The map iterates by disc and number, so the order of first appearance is kept apart: for
  // tracks numbered 2, 1, 2, 1 the position reported is 2, not 1.
  std::vector<Position> order;
  for (const Track& track : tracks) {
    if (!has_position(track)) continue;
    const Position key{disc_of(track), *track.track_number};
    std::vector<std::string>& paths = at[key];
    if (paths.empty()) order.push_back(key);
    paths.push_back(track.path);
  }
  for (const Position& key : order) {
    if (at[key].size() > 1) return DuplicateTrackPosition{key.first, key.second, at[key]};
  }
  return std::nullopt;
}

std::expected<std::vector<TrackPair>, DuplicateTrackPosition> track_alignment_for_candidate(
    const std::vector<Track>& tracks, const ReleaseCandidate& candidate) {
  // This has to come before either pairing: the sort would quietly split duplicates by title or
  // path, and the lookup would give both the same release track.
  if (std::optional<DuplicateTrackPosition> duplicate = find_duplicate_position(tracks)) {
    return std::unexpected(std::move(*duplicate));
  }
  // A later release track at the same position replaces an earlier one.
  std::map<Position, const CandidateTrack*> by_position;
  for (const CandidateTrack& track : candidate.tracks) by_position[{track.disc_number, track.position}] = &track;

  std::vector<TrackPair> pairs;
  pairs.reserve(tracks.size());
  for (const Track& track : tracks) {
    if (!has_position(track)) return sorted_pairs(tracks, candidate);
    const auto found = by_position.find({disc_of(track), *track.track_number});
    // One miss discards the pairs gathered so far, so the two methods are never mixed. Local 1, 2,
    // 4 against release 1, 2, 3 falls back to sorting, which pairs 4 with 3.
    if (found == by_position.end()) return sorted_pairs(tracks, candidate);
    pairs.push_back({&track, found->second});
  }
  return pairs;
}

}  // namespace dusklane::info
