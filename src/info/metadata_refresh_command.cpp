/*
 * Runs the whole refresh command: it checks the request, gathers the album's tracks, asks
 * MusicBrainz, saves the overrides of a match and reloads the library for the answer. Bad input
 * and library failures end the command with an error text. A failed MusicBrainz request instead
 * becomes a normal result with an error status, so the page still receives its library.
 */
#include "info/metadata_refresh_command.hpp"

#include "info/metadata_refresh.hpp"
#include "info/track_pairing.hpp"
#include "platform/text.hpp"

namespace dusklane::info {
namespace {

constexpr const char* kRateLimited =
    "MusicBrainz is rate-limiting requests right now. Please try again in a minute or two.";
constexpr const char* kUnavailable =
    "Dusklane Audio Library couldn't refresh metadata from MusicBrainz right now. Please try again later.";

// Two files at one position would both take the same release track; the
// user is told which, rather than have one of them guessed.
TextResult<void> refuse_shared_positions(const std::vector<Track>& tracks) {
  const std::optional<DuplicateTrackPosition> shared = find_duplicate_position(tracks);
  if (!shared) return {};
  std::string files;
  for (const std::string& path : shared->paths) files += (files.empty() ? "" : ", ") + path;
  return std::unexpected("Disc " + std::to_string(shared->disc_number) + ", track " +
                         std::to_string(shared->track_number) + " is claimed by more than one file (" + files +
                         "). Number them apart and refresh again; no file was changed.");
}

}  // namespace

std::string musicbrainz_refresh_error_message(std::string_view error_text) {
  // The text is lower-cased once, so each phrase below has to be written in lower case.
  const std::string lower = text::ascii_lower(error_text);
  const auto has = [&](std::string_view phrase) { return lower.find(phrase) != std::string::npos; };
  // A 503 counts as rate limiting only if the text also mentions a rate limit; alone it gets the
  // general message.
  if (has("allowable rate limit") || has("too many requests") ||
      (has("503 service unavailable") && has("rate limit")) || has("returned 429")) {
    return kRateLimited;
  }
  return kUnavailable;
}

TextResult<AlbumMetadataRefreshResult> refresh_album_metadata_from_musicbrainz(
    LibraryAccess& library, const ServiceEndpoints& endpoints, const std::string& album,
    const std::optional<std::string>& album_artist) {
  AlbumMetadataRefreshResult result;
  result.album = std::string(text::trim(album));
  if (result.album.empty()) return std::unexpected(std::string("Album name is required"));
  // A blank artist stays unset, so the track lookup and the search both run without one.
  if (album_artist && !text::is_blank(*album_artist)) result.album_artist = std::string(text::trim(*album_artist));

  const std::vector<Track> tracks = TRY(as_text(library.album_tracks_for_refresh(result.album, result.album_artist)));
  if (tracks.empty()) return std::unexpected(std::string("No tracks found for this album"));
  // Checked before any request, so a refused album costs no traffic and saves nothing.
  TRY(refuse_shared_positions(tracks));

  Result<RefreshOutcome> outcome = refresh_album_metadata(endpoints, result.album, result.album_artist, tracks);
  // The only write of overrides; an ambiguous or missing match leaves the stored ones as they are.
  if (outcome && outcome->status == AlbumMetadataRefreshStatus::matched) {
    TRY(as_text(library.save_release_overrides(outcome->overrides)));
  }
  // Loaded after the save so that the answer reflects the new overrides, and loaded even when the
  // request failed. If loading itself fails, the command returns an error although overrides may
  // already be saved.
  result.bootstrap = TRY(as_text(library.load_library()));

  if (!outcome) {
    result.status = AlbumMetadataRefreshStatus::error;
    result.message = musicbrainz_refresh_error_message(error_text(outcome.error()));
    return result;
  }
  result.status = outcome->status;
  result.message = std::move(outcome->message);
  // Zero unless matched, since no other outcome carries overrides.
  result.updated_track_count = outcome->overrides.size();
  result.confidence = outcome->confidence;
  result.release_title = std::move(outcome->release_title);
  result.release_artist = std::move(outcome->release_artist);
  result.source_url = std::move(outcome->source_url);
  return result;
}

}  // namespace dusklane::info
