#pragma once

// The MusicBrainz part of the album-metadata refresh: every title variant of
// the album is searched, each release found is looked up once, the releases
// are scored against the album's tracks and, only when one is clearly the
// best, one override per track is built from it. Sends GET requests only and
// keeps nothing.

#include <optional>
#include <string>
#include <vector>

#include "db/records.hpp"
#include "info/release_scoring.hpp"
#include "info/services/endpoints.hpp"
#include "models/enums.hpp"
#include "models/library.hpp"
#include "platform/error.hpp"

namespace dusklane::info {

struct RefreshOutcome {
  AlbumMetadataRefreshStatus status = AlbumMetadataRefreshStatus::no_match;
  std::string message;
  // The best release, for every outcome that scored one.
  std::optional<double> confidence;
  std::optional<std::string> release_title;
  std::optional<std::string> release_artist;
  std::optional<std::string> source_url;
  std::vector<db::TrackMetadataOverride> overrides;  // only when matched
};

inline constexpr const char* kNoEligibleTracks = "No eligible tracks were found for this album.";
inline constexpr const char* kNoCandidates = "No MusicBrainz release candidates were found for this album.";
inline constexpr const char* kNoUsableRelease = "No usable MusicBrainz release data was returned for this album.";
inline constexpr const char* kNotConfident = "No confident MusicBrainz match was found for this album.";
inline constexpr const char* kAmbiguous =
    "Multiple MusicBrainz releases looked similarly plausible, so Dusklane Audio Library left your imported tags "
    "untouched.";
inline constexpr const char* kMatched = "Metadata refreshed from MusicBrainz.";

// `album` and `album_artist` as the user gave them (trimmed; no blank artist).
// An error is a failed request; a failure of a later title variant or of a
// lookup ends the refresh even when candidates were found before it.
Result<RefreshOutcome> refresh_album_metadata(const ServiceEndpoints& endpoints, const std::string& album,
                                              const std::optional<std::string>& album_artist,
                                              const std::vector<Track>& tracks);

// One override per pair of the accepted match, in pair order.
std::vector<db::TrackMetadataOverride> build_overrides(const ReleaseCandidate& release,
                                                       const std::vector<TrackPair>& pairs, double score);

}  // namespace dusklane::info
