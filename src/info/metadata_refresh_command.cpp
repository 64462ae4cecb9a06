#include "info/metadata_refresh_command.hpp"

#include "db/library.hpp"
#include "db/track_state.hpp"
#include "info/metadata_refresh.hpp"
#include "info/release_file_writes.hpp"
#include "info/server_metadata_refresh.hpp"
#include "info/track_pairing.hpp"
#include "platform/text.hpp"

namespace dusklane::info {
namespace {

constexpr const char* kRateLimited =
    "MusicBrainz is rate-limiting requests right now. Please try again in a minute or two.";
constexpr const char* kUnavailable =
    "Dusklane Audio Library couldn't refresh metadata from MusicBrainz right now. Please try again later.";

Result<std::vector<Track>> load_album_tracks(const LibraryAccess& library, const std::filesystem::path& db_path,
                                             const std::string& album, const std::optional<std::string>& artist) {
  if (library.is_server()) return load_server_album_tracks(library.settings(), album, artist);
  return db::load_album_tracks_for_match(db_path, album, artist);
}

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

// Writes the accepted release where this library keeps its edits.
TextResult<void> write_overrides(const LibraryAccess& library, const std::filesystem::path& db_path,
                                 const std::vector<db::TrackMetadataOverride>& overrides) {
  if (library.is_server()) return as_text(send_server_metadata_refresh(library.settings(), overrides));
  if (library.settings().metadata_edit_mode != MetadataEditMode::write_to_files) {
    return as_text(db::replace_track_metadata_overrides(db_path, overrides));
  }
  ReleaseFileWrite run = write_release_tags(overrides);
  // The files changed before a failure are recorded all the same.
  TRY(as_text(store_written_files(db_path, overrides, run.written)));
  if (run.failure) return std::unexpected(error_text(*run.failure));
  return {};
}

}  // namespace

std::string musicbrainz_refresh_error_message(std::string_view error_text) {
  const std::string lower = text::ascii_lower(error_text);
  const auto has = [&](std::string_view phrase) { return lower.find(phrase) != std::string::npos; };
  if (has("allowable rate limit") || has("too many requests") ||
      (has("503 service unavailable") && has("rate limit")) || has("returned 429")) {
    return kRateLimited;
  }
  return kUnavailable;
}

TextResult<AlbumMetadataRefreshResult> refresh_album_metadata_from_musicbrainz(
    LibraryAccess& library, const ServiceEndpoints& endpoints, const std::filesystem::path& db_path,
    const std::string& album, const std::optional<std::string>& album_artist) {
  AlbumMetadataRefreshResult result;
  result.album = std::string(text::trim(album));
  if (result.album.empty()) return std::unexpected(std::string("Album name is required"));
  if (album_artist && !text::is_blank(*album_artist)) result.album_artist = std::string(text::trim(*album_artist));

  const std::vector<Track> tracks =
      TRY(as_text(load_album_tracks(library, db_path, result.album, result.album_artist)));
  if (tracks.empty()) return std::unexpected(std::string("No tracks found for this album"));
  TRY(refuse_shared_positions(tracks));

  Result<RefreshOutcome> outcome = refresh_album_metadata(endpoints, result.album, result.album_artist, tracks);
  if (outcome && outcome->status == AlbumMetadataRefreshStatus::matched) {
    TRY(write_overrides(library, db_path, outcome->overrides));
  }
  result.bootstrap = TRY(library.load_library());

  if (!outcome) {
    result.status = AlbumMetadataRefreshStatus::error;
    result.message = musicbrainz_refresh_error_message(error_text(outcome.error()));
    return result;
  }
  result.status = outcome->status;
  result.message = std::move(outcome->message);
  result.updated_track_count = outcome->overrides.size();
  result.confidence = outcome->confidence;
  result.release_title = std::move(outcome->release_title);
  result.release_artist = std::move(outcome->release_artist);
  result.source_url = std::move(outcome->source_url);
  return result;
}

}  // namespace dusklane::info
