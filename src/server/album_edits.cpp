/*
 * Carries one album edit along two separate paths: onto the tracks of a cached library, and to the
 * server as a POST. The cached path first loads a library that belongs to the current settings,
 * then changes the tracks whose paths are listed. The server path first resolves the album to a
 * server id. Both branch on which alternative the edit's variant holds.
 */
#include "server/album_edits.hpp"

#include <algorithm>
#include <unordered_set>

#include "db/backend_cache.hpp"
#include "db/settings.hpp"
#include "platform/text.hpp"
#include "server/album_selection.hpp"
#include "server/library_load.hpp"
#include "server/request_bodies.hpp"
#include "server/routes.hpp"

namespace dusklane::server {

Result<BootstrapPayload> load_cached_library_for_edit(const std::filesystem::path& db_path,
                                                      const AppSettings& settings) {
  std::optional<BootstrapPayload> cached = TRY(db::load_backend_bootstrap_cache(db_path));
  if (!cached) {
    return fail("Dusklane Audio Library is still loading the backend library cache. Please try again in a moment.");
  }
  if (!cached_backend_bootstrap_matches_settings(cached->settings, settings)) {
    return fail(
        "Dusklane Audio Library's backend library cache is out of date. Please let the backend refresh finish, "
        "then try again.");
  }
  // The match check above must run first, since after this assignment the cached settings would be
  // compared with themselves.
  cached->settings = settings;
  // A session that fails to load is not an error here; the one stored with the cache then stays.
  if (auto session = db::load_playback_session(db_path)) cached->playback_session = std::move(*session);
  return std::move(*cached);
}

Status apply_album_edit(TrackList& tracks, const AlbumEdit& edit) {
  if (edit.references.empty()) return fail("No tracks were provided for this album edit");
  // The views point into the edit's own strings, so the edit must outlive the set. Duplicate
  // references collapse into one entry.
  const std::unordered_set<std::string_view> listed(edit.references.begin(), edit.references.end());
  const auto* genre = std::get_if<AlbumEdit::Genre>(&edit.change);
  // Worked out once for all tracks. A genre of " Jazz " becomes "Jazz", while a missing or blank
  // one leaves this empty and so clears the track's genre.
  std::optional<std::string> trimmed;
  if (genre && genre->genre && !text::is_blank(*genre->genre)) trimmed = std::string(text::trim(*genre->genre));
  const auto* tags = std::get_if<AlbumEdit::SourceTags>(&edit.change);
  // For a genre edit the tags pointer is null, and the first operand keeps it from being read.
  const bool vinyl = tags && std::ranges::find(tags->keys, "vinyl-rip") != tags->keys.end();
  const auto change = [&](Track& track) {
    if (genre) {
      track.genre = trimmed;
      track.primary_genre.reset();
    } else {
      track.source_tags = tags->keys;
      track.is_vinyl_rip = vinyl;
    }
  };
  // A count of zero means no cached track had a listed path, which is reported as a failure rather
  // than as an edit without effect.
  if (tracks.edit_matching([&](const Track& track) { return listed.contains(track.path); }, change) == 0) {
    return fail("No cached tracks were found for this album edit");
  }
  return {};
}

Status send_backend_album_edit(const EditTarget& target, const AlbumEdit& edit) {
  // A failed selection returns here, before anything is posted.
  const RawSubsonicAlbum album = TRY(select_backend_album(target, edit.album, edit.album_artist, edit.references));
  if (const auto* genre = std::get_if<AlbumEdit::Genre>(&edit.change)) {
    return net::http::post_json_expect_empty(target.server(), routes::album_genre,
                                             RawAlbumGenrePayload{album.id, genre->genre, edit.mode});
  }
  const auto& tags = std::get<AlbumEdit::SourceTags>(edit.change);
  return net::http::post_json_expect_empty(target.server(), routes::album_source_tags,
                                           RawAlbumSourceTagsPayload{album.id, tags.keys, edit.mode});
}

const char* album_edit_kind(const AlbumEdit& edit) {
  return std::holds_alternative<AlbumEdit::Genre>(edit.change) ? "genre" : "source tags";
}

}  // namespace dusklane::server
