#include "info/release_scoring.hpp"

#include <algorithm>
#include <compare>
#include <set>

#include "info/title_similarity.hpp"

namespace dusklane::info {
namespace {

// How far one pair's lengths agree, 0 to 1. A length the release does not
// give is a little below even: a release that lists lengths can prove itself,
// one that does not cannot. A file of unknown length is even. Within 3 s is
// the same recording (encoder padding, rounding); within 6 s one with a
// little more silence; within 10 s perhaps another edit; beyond, another take.
double duration_value(const Track& local, const CandidateTrack& release) {
  if (!release.length_seconds) return 0.4;
  if (!local.duration_seconds) return 0.5;
  const std::uint64_t a = *release.length_seconds;
  const std::uint64_t b = *local.duration_seconds;
  const std::uint64_t d = a > b ? a - b : b - a;
  if (d < 3) return 1.0;
  if (d < 6) return 0.7;
  if (d <= 10) return 0.35;
  return 0.0;
}

// The album artist's share of the score, at most 0.2. Albums without one
// (many compilations) get somewhat more than half of it, so that they are not
// ruled out; a release without one proves nothing.
double artist_term(const std::optional<std::string>& album_artist, const std::optional<std::string>& release_artist) {
  if (!album_artist) return 0.12;
  if (!release_artist) return 0.0;
  return 0.2 * compare_title_match(*album_artist, *release_artist);
}

std::size_t local_disc_count(const std::vector<Track>& tracks) {
  std::set<std::int64_t> discs;
  for (const Track& track : tracks) discs.insert(track.disc_number.value_or(1));
  return discs.size();
}

std::size_t release_disc_count(const ReleaseCandidate& candidate) {
  std::set<std::int64_t> discs;
  for (const CandidateTrack& track : candidate.tracks) discs.insert(track.disc_number);
  return discs.size();
}

}  // namespace

std::optional<ScoredCandidate> score_candidate(const std::string& album, const std::optional<std::string>& album_artist,
                                               const std::vector<Track>& tracks, const ReleaseCandidate& candidate) {
  if (candidate.tracks.size() != tracks.size()) return std::nullopt;
  auto paired = track_alignment_for_candidate(tracks, candidate);
  if (!paired) return std::nullopt;
  std::vector<TrackPair> pairs = std::move(*paired);
  const double n = static_cast<double>(pairs.size());

  std::size_t agreeing = 0;
  double title_sum = 0.0;
  double duration_sum = 0.0;
  for (const TrackPair& pair : pairs) {
    const bool same_disc = pair.local->disc_number.value_or(1) == pair.release->disc_number;
    const bool same_number = !pair.local->track_number || *pair.local->track_number == pair.release->position;
    agreeing += same_disc && same_number;
    title_sum += compare_title_match(pair.local->title, pair.release->title);
    duration_sum += duration_value(*pair.local, *pair.release);
  }

  // The shares add up to 1: the album's title weighs most, then its artist;
  // 0.18 for as many tracks, which every candidate scored here has (any other
  // is refused above); then the disc count, the pairs' positions, their
  // titles and last, as the weakest evidence, their lengths.
  // Added in this order; the order decides the last bits of the sum.
  double score = 0.26 * compare_title_match(album, candidate.title);
  score += artist_term(album_artist, candidate.artist);
  score += 0.18;
  score += local_disc_count(tracks) == release_disc_count(candidate) ? 0.08 : 0.0;
  score += 0.14 * (static_cast<double>(agreeing) / n);
  score += 0.10 * (title_sum / n);
  score += 0.04 * (duration_sum / n);
  return ScoredCandidate{score, std::move(pairs)};
}

Ranking rank_matches(std::vector<AlbumMetadataMatch> matches) {
  if (matches.empty()) return Ranking{};
  std::stable_sort(matches.begin(), matches.end(), [](const AlbumMetadataMatch& a, const AlbumMetadataMatch& b) {
    // Total order of the floats, highest first.
    return std::strong_order(a.score, b.score) > 0;
  });
  const double runner_up = matches.size() > 1 ? matches[1].score : 0.0;
  Ranking ranking;
  ranking.best = std::move(matches.front());
  if (ranking.best->score < kAcceptedScore) {
    ranking.verdict = Verdict::not_confident;
  } else if (ranking.best->score - runner_up < kClearMargin) {
    ranking.verdict = Verdict::ambiguous;
  } else {
    ranking.verdict = Verdict::accepted;
  }
  return ranking;
}

}  // namespace dusklane::info
