#pragma once

// One MusicBrainz release as the album-metadata refresh compares it with the
// user's album, read from a release lookup document (recordings and artist
// credits included). Reading never fails: a value of the wrong type counts
// as absent, and a release without an id, a title or any titled track is
// no candidate at all.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/value.hpp"

namespace dusklane::info {

struct CandidateTrack {
  std::int64_t disc_number = 1;  // position of its medium
  std::int64_t position = 1;     // position on the medium
  std::string title;             // trimmed, never empty
  std::optional<std::string> artist;
  std::optional<std::uint64_t> length_seconds;
  std::optional<std::string> recording_id;
  std::optional<std::string> track_id;

  bool operator==(const CandidateTrack&) const = default;
};

struct ReleaseCandidate {
  std::string id;
  std::string title;  // trimmed, never empty
  std::optional<std::string> artist;
  std::optional<std::int64_t> year;
  std::optional<std::string> release_group_id;
  std::vector<CandidateTrack> tracks;  // never empty; media, then tracks, in document order

  bool operator==(const ReleaseCandidate&) const = default;
};

std::optional<ReleaseCandidate> extract_release_candidate(const json::Value& release);

// An "artist-credit" array joined into one name: each entry's "name" (else
// its artist's "name") followed by its "joinphrase", trimmed. None when the
// value is no array, an entry has no name, or the joined text is blank.
std::optional<std::string> artist_credit_name(const json::Value& credit);

}  // namespace dusklane::info
