#pragma once

// Whether a MusicBrainz release is the user's album: each candidate with as
// many tracks as the album is scored between 0 and 1, the scores ranked, and
// only a best score that is both high enough and clear of the runner-up is
// accepted. The terms are added in one fixed order and compared with the
// thresholds as they are, so a sum that lands a rounding step below a
// threshold stays below it.

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "info/release_candidate.hpp"
#include "info/track_pairing.hpp"
#include "models/library.hpp"

namespace dusklane::info {

inline constexpr double kAcceptedScore = 0.72;
inline constexpr double kClearMargin = 0.08;

struct ScoredCandidate {
  double score = 0.0;
  std::vector<TrackPair> pairs;
};

// None when the candidate's track count differs from the album's, or when
// its tracks cannot be paired.
std::optional<ScoredCandidate> score_candidate(const std::string& album, const std::optional<std::string>& album_artist,
                                               const std::vector<Track>& tracks, const ReleaseCandidate& candidate);

struct AlbumMetadataMatch {
  const ReleaseCandidate* candidate = nullptr;
  double score = 0.0;
  std::vector<TrackPair> pairs;
};

enum class Verdict { no_comparable_release, not_confident, ambiguous, accepted };

struct Ranking {
  Verdict verdict = Verdict::no_comparable_release;
  std::optional<AlbumMetadataMatch> best;  // with every verdict but no_comparable_release
};

// Best first (a stable sort, so equal scores keep the order the candidates
// were found in); the runner-up score is 0 without a second match.
Ranking rank_matches(std::vector<AlbumMetadataMatch> matches);

}  // namespace dusklane::info
