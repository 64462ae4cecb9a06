/*
 * Searches MusicBrainz for an album's releases, scores them against the local tracks and turns the
 * ranking into an outcome. Searching and fetching finish before scoring starts, because the
 * matches point into the list of candidates. Overrides are built for an accepted verdict alone;
 * the other verdicts yield a message and, where a release was scored, its details.
 */
#include "info/metadata_refresh.hpp"

#include <set>

#include "info/candidates.hpp"
#include "info/release_search.hpp"
#include "info/services/service_request.hpp"

namespace dusklane::info {
namespace {

RefreshOutcome outcome_of(const Ranking& ranking, const ServiceEndpoints& endpoints) {
  RefreshOutcome outcome;
  if (ranking.verdict == Verdict::no_comparable_release) {
    outcome.message = kNoUsableRelease;
    return outcome;
  }
  // Relies on the ranking naming a best match for every verdict other than the one handled above.
  const AlbumMetadataMatch& best = *ranking.best;
  outcome.confidence = best.score;
  outcome.release_title = best.candidate->title;
  outcome.release_artist = best.candidate->artist;
  outcome.source_url = endpoints.musicbrainz_site + "/release/" + encode_component(best.candidate->id);
  switch (ranking.verdict) {
    // The status keeps its default, no_match, while the best release's details are still reported.
    case Verdict::not_confident: outcome.message = kNotConfident; break;
    case Verdict::ambiguous:
      outcome.status = AlbumMetadataRefreshStatus::ambiguous;
      outcome.message = kAmbiguous;
      break;
    case Verdict::accepted:
      outcome.status = AlbumMetadataRefreshStatus::matched;
      outcome.message = kMatched;
      outcome.overrides = build_overrides(*best.candidate, best.pairs, best.score);
      break;
    case Verdict::no_comparable_release: break;
  }
  return outcome;
}

}  // namespace

Result<RefreshOutcome> refresh_album_metadata(const ServiceEndpoints& endpoints, const std::string& album,
                                              const std::optional<std::string>& album_artist,
                                              const std::vector<Track>& tracks) {
  const std::vector<std::string> titles = lookup_title_candidates(album);
  // A blank album gives no titles; returning here means no client is made and nothing is sent.
  if (titles.empty() || tracks.empty()) return RefreshOutcome{.message = kNoEligibleTracks};
  const net::http::Client client = TRY(make_refresh_client(endpoints));

  std::vector<ReleaseCandidate> candidates;
  std::set<std::string> looked_up;
  for (const std::string& title : titles) {
    for (const std::string& id : TRY(search_release_ids(client, endpoints, title, album_artist))) {
      // Title variants often find the same release. The id is noted before the fetch, so one that
      // yields no candidate is not asked for again either.
      if (!looked_up.insert(id).second) continue;
      if (std::optional<ReleaseCandidate> candidate = TRY(fetch_release_candidate(client, endpoints, id))) {
        candidates.push_back(std::move(*candidate));
      }
    }
  }
  if (candidates.empty()) return RefreshOutcome{.message = kNoCandidates};

  std::vector<AlbumMetadataMatch> matches;
  for (const ReleaseCandidate& candidate : candidates) {
    // Scored against the album name as given, not the shorter variant that found the release.
    if (std::optional<ScoredCandidate> scored = score_candidate(album, album_artist, tracks, candidate)) {
      // Keeps a pointer into candidates, which must therefore not grow or go away until outcome_of
      // has copied what it needs.
      matches.push_back({&candidate, scored->score, std::move(scored->pairs)});
    }
  }
  return outcome_of(rank_matches(std::move(matches)), endpoints);
}

std::vector<db::TrackMetadataOverride> build_overrides(const ReleaseCandidate& release,
                                                       const std::vector<TrackPair>& pairs, double score) {
  std::vector<db::TrackMetadataOverride> overrides;
  overrides.reserve(pairs.size());
  for (const TrackPair& pair : pairs) {
    const Track& local = *pair.local;
    const CandidateTrack& track = *pair.release;
    db::TrackMetadataOverride entry;
    entry.track_path = local.path;
    entry.title = track.title;
    // Artist, album artist and year fall back to the local track's values when the release lacks
    // them; the title and numbers are taken from the release regardless.
    entry.artist = track.artist ? track.artist : local.artist;
    entry.album = release.title;
    entry.album_artist = release.artist ? release.artist : local.album_artist;
    entry.disc_number = track.disc_number;
    entry.track_number = track.position;
    entry.year = release.year ? release.year : local.year;
    entry.recording_mbid = track.recording_id;
    entry.release_track_mbid = track.track_id;
    entry.release_mbid = release.id;
    entry.release_group_mbid = release.release_group_id;
    entry.confidence = score;
    overrides.push_back(std::move(entry));
  }
  return overrides;
}

}  // namespace dusklane::info
