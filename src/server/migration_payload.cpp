#include "server/migration_payload.hpp"

#include <string_view>
#include <unordered_set>

#include "db/exports.hpp"
#include "db/schema.hpp"
#include "db/settings.hpp"
#include "platform/text.hpp"
#include "server/offline_library.hpp"

namespace dusklane::server {
namespace {

// Keeps the rows of local library tracks: rows of server tracks are the
// server's own state.
template <class Row>
void keep_library_tracks(std::vector<Row>& rows, const std::unordered_set<std::string_view>& library) {
  std::erase_if(rows, [&](const Row& row) { return !library.contains(row.track_path); });
}

}  // namespace

Result<DesktopStateImportPayload> build_import_payload(const std::filesystem::path& db_path,
                                                       std::vector<RootPathMapping> mappings) {
  DesktopStateImportPayload payload;
  payload.source_database_path = text::from_utf8_lossy(db_path.native());
  payload.root_mappings = std::move(mappings);
  payload.playlists = TRY(db::export_playlists_for_backend(db_path));
  payload.artist_images = TRY(db::list_artist_images_for_backend(db_path));
  payload.artist_infos = TRY(db::list_artist_info_for_backend(db_path));
  payload.album_infos = TRY(db::list_album_info_for_backend(db_path));
  payload.album_primary_genres = TRY(db::list_album_primary_genres_for_backend(db_path));
  payload.track_metadata_overrides = TRY(db::list_track_metadata_overrides_for_backend(db_path));
  payload.track_loudness = TRY(db::list_track_loudness_for_backend(db_path));
  payload.track_app_state = TRY(db::list_track_app_state_for_backend(db_path));
  std::unordered_set<std::string_view> library;
  for (const ImportedTrackAppState& track : payload.track_app_state) library.insert(track.track_path);
  keep_library_tracks(payload.track_metadata_overrides, library);
  keep_library_tracks(payload.track_loudness, library);
  // The store keeps one session; after server mode was used it may be the
  // server's, whose entries are not local tracks.
  PlaybackSession session = trim_session_to_paths(TRY(db::load_playback_session(db_path)), library);
  payload.playback_session = ImportedDesktopPlaybackSession{std::move(session), TRY(db::current_timestamp(db_path))};
  return payload;
}

}  // namespace dusklane::server
