#include "library/local_access.hpp"

#include <sys/stat.h>

#include "db/library.hpp"
#include "db/offline.hpp"
#include "db/track_state.hpp"
#include "library/command_support.hpp"
#include "library/commands.hpp"
#include "library/release_file_writes.hpp"
#include "library/tempo_edits.hpp"

namespace dusklane::library {
namespace {

bool exists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

}  // namespace

TextResult<BootstrapPayload> LocalLibraryAccess::load_library() { return load_local_bootstrap(db_path_); }

TextResult<std::optional<std::string>> LocalLibraryAccess::first_unlisted_track(const std::vector<std::string>& paths) {
  return as_text(db::first_unlisted_track(db_path_, paths));
}

TextResult<AppBootstrapState> LocalLibraryAccess::load_library_state() {
  BootstrapPayload library = TRY(load_library());
  return AppBootstrapState{std::move(library), take_album_file_job_notice(), false};
}

TextResult<BootstrapPayload> LocalLibraryAccess::scan_library(const std::string& folder) {
  return library::scan_library(db_path_, folder);
}
TextResult<BootstrapPayload> LocalLibraryAccess::remove_library_root(const std::string& folder) {
  return library::remove_library_root(db_path_, folder);
}
TextResult<std::vector<std::string>> LocalLibraryAccess::missing_library_roots() {
  return library::get_missing_library_roots(db_path_);
}
TextResult<BootstrapPayload> LocalLibraryAccess::run_maintenance(const EventSink& events) {
  return library::run_maintenance(db_path_, events);
}

TextResult<void> LocalLibraryAccess::record_play(const std::string& path) {
  return library::record_play(db_path_, path);
}
TextResult<BootstrapPayload> LocalLibraryAccess::set_track_rating(const std::string& path,
                                                                  std::optional<std::int64_t> rating) {
  return library::set_track_rating(db_path_, path, rating);
}
TextResult<BootstrapPayload> LocalLibraryAccess::set_track_favorite(const std::string& path, bool favorite) {
  return library::set_track_favorite(db_path_, path, favorite);
}

TextResult<BootstrapPayload> LocalLibraryAccess::create_playlist(const std::string& name,
                                                                 const std::vector<std::string>& paths,
                                                                 const std::optional<SavedPlaylistRule>& rule) {
  return library::create_playlist(db_path_, name, paths, rule);
}
TextResult<BootstrapPayload> LocalLibraryAccess::rename_playlist(const std::string& playlist_id,
                                                                 const std::string& name) {
  return library::rename_playlist(db_path_, playlist_id, name);
}
TextResult<BootstrapPayload> LocalLibraryAccess::delete_playlist(const std::string& playlist_id) {
  return library::delete_playlist(db_path_, playlist_id);
}
TextResult<BootstrapPayload> LocalLibraryAccess::append_tracks_to_playlist(const std::string& playlist_id,
                                                                           const std::vector<std::string>& paths) {
  return library::append_tracks_to_playlist(db_path_, playlist_id, paths);
}
TextResult<BootstrapPayload> LocalLibraryAccess::remove_playlist_track(const std::string& playlist_id,
                                                                       std::uint64_t index) {
  return library::remove_playlist_track(db_path_, playlist_id, index);
}
TextResult<BootstrapPayload> LocalLibraryAccess::move_playlist_track(const std::string& playlist_id,
                                                                     std::uint64_t from_index, std::uint64_t to_index) {
  return library::move_playlist_track(db_path_, playlist_id, from_index, to_index);
}
TextResult<BootstrapPayload> LocalLibraryAccess::replace_playlist_tracks(const std::string& playlist_id,
                                                                         const std::vector<std::string>& paths) {
  return library::replace_playlist_tracks(db_path_, playlist_id, paths);
}

TextResult<BootstrapPayload> LocalLibraryAccess::save_album_genre(const std::string& album,
                                                                  const std::optional<std::string>& album_artist,
                                                                  const std::vector<std::string>& paths,
                                                                  const std::optional<std::string>& genre,
                                                                  MetadataEditMode mode) {
  return library::save_album_genre(db_path_, album, album_artist, paths, genre, mode);
}
TextResult<BootstrapPayload> LocalLibraryAccess::save_album_source_tags(const std::string& album,
                                                                        const std::optional<std::string>& album_artist,
                                                                        const std::vector<std::string>& paths,
                                                                        const std::vector<std::string>& source_tags,
                                                                        MetadataEditMode mode) {
  return library::save_album_source_tags(db_path_, album, album_artist, paths, source_tags, mode);
}
TextResult<BootstrapPayload> LocalLibraryAccess::set_album_primary_genre(
    const std::string& album, const std::optional<std::string>& album_artist,
    const std::optional<std::string>& primary_genre) {
  return library::set_album_primary_genre(db_path_, album, album_artist, primary_genre);
}

TextResult<std::vector<Track>> LocalLibraryAccess::album_tracks_for_refresh(
    const std::string& album, const std::optional<std::string>& album_artist) {
  return as_text(db::load_album_tracks_for_match(db_path_, album, album_artist));
}

TextResult<void> LocalLibraryAccess::save_release_overrides(const std::vector<TrackMetadataOverride>& overrides) {
  if (settings().metadata_edit_mode != MetadataEditMode::write_to_files) {
    return as_text(db::replace_track_metadata_overrides(db_path_, overrides));
  }
  ReleaseFileWrite run = write_release_tags(overrides);
  // The files changed before a failure are recorded all the same.
  TRY(as_text(store_written_files(db_path_, overrides, run.written)));
  if (run.failure) return std::unexpected(error_text(*run.failure));
  return {};
}

TextResult<std::vector<PlayerEntry>> LocalLibraryAccess::player_entries(const std::vector<std::string>& paths) {
  std::vector<PlayerEntry> entries;
  for (const std::string& path : paths) {
    if (exists(path)) entries.push_back({path, path});
  }
  return entries;
}

TextResult<std::optional<float>> LocalLibraryAccess::track_gain_db(const std::string& path) {
  return as_text(db::get_track_loudness_gain(db_path_, path));
}

TextResult<void> LocalLibraryAccess::save_detected_bpms(
    const std::vector<std::pair<std::string, std::int64_t>>& detected, MetadataEditMode mode) {
  return library::save_detected_bpms(db_path_, detected, mode);
}

TextResult<void> LocalLibraryAccess::save_track_bpm(const std::string& path, std::int64_t bpm, MetadataEditMode mode) {
  return save_typed_bpm(db_path_, path, bpm, mode);
}

TextResult<void> LocalLibraryAccess::adjust_track_bpm(const std::string& path, TrackBpmAdjustment adjustment) {
  return as_text(db::adjust_track_bpm(db_path_, path, adjustment));
}

}  // namespace dusklane::library
