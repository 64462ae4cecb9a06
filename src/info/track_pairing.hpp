#pragma once

// Which release track stands for which of the album's own tracks. Disc and
// track numbers decide when every local track's numbers are found on the
// release; otherwise both sides are paired in sorted order. A local track
// without a disc number counts as disc 1.
//
// Two local tracks that claim the same disc and track number are never paired
// with one release track, nor guessed apart by sorting: the pairing refuses
// and names them, so the user can number them apart.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "info/release_candidate.hpp"
#include "models/library.hpp"

namespace dusklane::info {

struct TrackPair {
  const Track* local = nullptr;
  const CandidateTrack* release = nullptr;
};

struct DuplicateTrackPosition {
  std::int64_t disc_number = 1;
  std::int64_t track_number = 1;
  std::vector<std::string> paths;  // every local track at that position, in album order

  bool operator==(const DuplicateTrackPosition&) const = default;
};

// The first position (in album order) that two or more local tracks with a
// positive track number share.
std::optional<DuplicateTrackPosition> find_duplicate_position(const std::vector<Track>& tracks);

// One pair per local track, in local order for the numbered pairing and in
// sorted order for the fallback; both lists must be of the same length.
std::expected<std::vector<TrackPair>, DuplicateTrackPosition> track_alignment_for_candidate(
    const std::vector<Track>& tracks, const ReleaseCandidate& candidate);
// The pairs point into both lists: temporaries would leave them dangling.
std::expected<std::vector<TrackPair>, DuplicateTrackPosition> track_alignment_for_candidate(
    std::vector<Track>&& tracks, const ReleaseCandidate& candidate) = delete;
std::expected<std::vector<TrackPair>, DuplicateTrackPosition> track_alignment_for_candidate(
    const std::vector<Track>& tracks, ReleaseCandidate&& candidate) = delete;

}  // namespace dusklane::info
