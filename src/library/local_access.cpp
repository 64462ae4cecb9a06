/*
 * Carries out library commands on local folders by passing them, with the store's path, to the
 * command functions and the database layer. Commands that answer with the page's own texts go
 * through from_text, while direct database calls return their errors as they are. Loading goes
 * through the in-memory library shared by everyone who uses the same store path. Two methods do
 * more than pass a call on: saving release overrides chooses between files and store, and listing
 * player entries drops paths that no longer exist.
 */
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

// Follows symbolic links, so a link whose target is gone counts as missing. A failure for any
// other reason, such as a parent folder without search permission, also gives false, while a
// directory gives true.
bool exists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

}  // namespace

// The library is looked up by path on each call instead of being held here, and the returned
// shared pointer keeps it alive until bootstrap() is done, even if newer stores push it out of the
// kept list meanwhile. Tracks and playlists are read again only when the kept ones are out of
// date; settings and playback session are read each time.
Result<BootstrapPayload> LocalLibraryAccess::load_library() { return LoadedLibrary::of(db_path_)->bootstrap(); }

Result<std::optional<std::string>> LocalLibraryAccess::first_unlisted_track(const std::vector<std::string>& paths) {
  return db::first_unlisted_track(db_path_, paths);
}

// The library is loaded first, so when that fails the error returns before the notice is taken.
Result<AppBootstrapState> LocalLibraryAccess::load_library_state() {
  BootstrapPayload library = TRY(load_library());
  return AppBootstrapState{std::move(library), take_album_file_job_notice(), false};
}

// The folder, track and playlist commands below answer the page's texts
// themselves; their failures cross as errors of no particular kind.
Result<BootstrapPayload> LocalLibraryAccess::scan_library(const std::string& folder) {
  // The library:: prefix is needed here and in the commands below: inside the class the bare name
  // finds the member function, which hides the free function of the same name.
  return from_text(library::scan_library(db_path_, folder));
}
Result<BootstrapPayload> LocalLibraryAccess::remove_library_root(const std::string& folder) {
  return from_text(library::remove_library_root(db_path_, folder));
}
Result<std::vector<std::string>> LocalLibraryAccess::missing_library_roots() {
  return from_text(library::get_missing_library_roots(db_path_));
}
Result<BootstrapPayload> LocalLibraryAccess::run_maintenance(const EventSink& events) {
  return from_text(library::run_maintenance(db_path_, events));
}

// Gives no library back, unlike the rating and favourite commands, so a caller that wants to show
// the new play count has to load the library itself.
Result<void> LocalLibraryAccess::record_play(const std::string& path) {
  return from_text(library::record_play(db_path_, path));
}
Result<BootstrapPayload> LocalLibraryAccess::set_track_rating(const std::string& path,
                                                              std::optional<std::int64_t> rating) {
  return from_text(library::set_track_rating(db_path_, path, rating));
}
Result<BootstrapPayload> LocalLibraryAccess::set_track_favorite(const std::string& path, bool favorite) {
  return from_text(library::set_track_favorite(db_path_, path, favorite));
}

Result<BootstrapPayload> LocalLibraryAccess::create_playlist(const std::string& name,
                                                             const std::vector<std::string>& paths,
                                                             const std::optional<SavedPlaylistRule>& rule) {
  return from_text(library::create_playlist(db_path_, name, paths, rule));
}
Result<BootstrapPayload> LocalLibraryAccess::rename_playlist(const std::string& playlist_id, const std::string& name) {
  return from_text(library::rename_playlist(db_path_, playlist_id, name));
}
Result<BootstrapPayload> LocalLibraryAccess::delete_playlist(const std::string& playlist_id) {
  return from_text(library::delete_playlist(db_path_, playlist_id));
}
Result<BootstrapPayload> LocalLibraryAccess::append_tracks_to_playlist(const std::string& playlist_id,
                                                                       const std::vector<std::string>& paths) {
  return from_text(library::append_tracks_to_playlist(db_path_, playlist_id, paths));
}
// The index is passed on unchecked; this layer has no view of the playlist's length.
Result<BootstrapPayload> LocalLibraryAccess::remove_playlist_track(const std::string& playlist_id,
                                                                   std::uint64_t index) {
  return from_text(library::remove_playlist_track(db_path_, playlist_id, index));
}
Result<BootstrapPayload> LocalLibraryAccess::move_playlist_track(const std::string& playlist_id,
                                                                 std::uint64_t from_index, std::uint64_t to_index) {
  return from_text(library::move_playlist_track(db_path_, playlist_id, from_index, to_index));
}
Result<BootstrapPayload> LocalLibraryAccess::replace_playlist_tracks(const std::string& playlist_id,
                                                                     const std::vector<std::string>& paths) {
  return from_text(library::replace_playlist_tracks(db_path_, playlist_id, paths));
}

// The mode comes from the caller and is passed on; the settings held by this object are not
// consulted, in contrast to save_release_overrides.
Result<BootstrapPayload> LocalLibraryAccess::save_album_genre(const std::string& album,
                                                              const std::optional<std::string>& album_artist,
                                                              const std::vector<std::string>& paths,
                                                              const std::optional<std::string>& genre,
                                                              MetadataEditMode mode) {
  return from_text(library::save_album_genre(db_path_, album, album_artist, paths, genre, mode));
}
Result<BootstrapPayload> LocalLibraryAccess::save_album_source_tags(const std::string& album,
                                                                    const std::optional<std::string>& album_artist,
                                                                    const std::vector<std::string>& paths,
                                                                    const std::vector<std::string>& source_tags,
                                                                    MetadataEditMode mode) {
  return from_text(library::save_album_source_tags(db_path_, album, album_artist, paths, source_tags, mode));
}
// Takes no edit mode, so unlike the two saves above it offers the caller no choice between files
// and store.
Result<BootstrapPayload> LocalLibraryAccess::set_album_primary_genre(const std::string& album,
                                                                     const std::optional<std::string>& album_artist,
                                                                     const std::optional<std::string>& primary_genre) {
  return from_text(library::set_album_primary_genre(db_path_, album, album_artist, primary_genre));
}

Result<std::vector<Track>> LocalLibraryAccess::album_tracks_for_refresh(
    const std::string& album, const std::optional<std::string>& album_artist) {
  return db::load_album_tracks_for_match(db_path_, album, album_artist);
}

// Takes its edit mode from this object's settings, not from a parameter. Any mode other than
// write_to_files leaves the files alone and puts the overrides in the store.
Result<void> LocalLibraryAccess::save_release_overrides(const std::vector<TrackMetadataOverride>& overrides) {
  if (settings().metadata_edit_mode != MetadataEditMode::write_to_files) {
    return db::replace_track_metadata_overrides(db_path_, overrides);
  }
  // A failed run still returns the files it managed to write, so run has to be looked at in two
  // steps: first what was written, then whether it failed. If two files were written before a
  // third failed, those two are stored and the caller still gets the failure.
  ReleaseFileWrite run = write_release_tags(overrides);
  // The files changed before a failure are recorded all the same.
  TRY(store_written_files(db_path_, overrides, run.written));
  // Comes after the store update because returning earlier would leave the store unaware of tags
  // already changed on disk. If the store update itself fails, its error is returned instead of
  // this one.
  if (run.failure) return fail(std::move(*run.failure));
  return {};
}

// Keeps the order and any duplicates of the given paths but leaves out missing files without an
// error. For paths A, B and C with B gone, the result is A and C, so an index into the result is
// not an index into paths. An empty result is a success.
Result<std::vector<PlayerEntry>> LocalLibraryAccess::player_entries(const std::vector<std::string>& paths) {
  std::vector<PlayerEntry> entries;
  for (const std::string& path : paths) {
    // Both fields get the same path, since a local track is played from the very path that
    // identifies it.
    if (exists(path)) entries.push_back({path, path});
  }
  return entries;
}

// An empty optional inside a successful result is separate from an error, so callers have two
// cases to check before using the value.
Result<std::optional<float>> LocalLibraryAccess::track_gain_db(const std::string& path) {
  return db::get_track_loudness_gain(db_path_, path);
}

Result<void> LocalLibraryAccess::save_detected_bpms(const std::vector<std::pair<std::string, std::int64_t>>& detected,
                                                    MetadataEditMode mode) {
  return library::save_detected_bpms(db_path_, detected, mode);
}

// A tempo for one track takes its own route, save_typed_bpm, rather than being passed as a list of
// one to save_detected_bpms.
Result<void> LocalLibraryAccess::save_track_bpm(const std::string& path, std::int64_t bpm, MetadataEditMode mode) {
  return save_typed_bpm(db_path_, path, bpm, mode);
}

// Goes straight to the store with no edit mode, so the caller cannot direct this change to the
// files.
Result<void> LocalLibraryAccess::adjust_track_bpm(const std::string& path, TrackBpmAdjustment adjustment) {
  return db::adjust_track_bpm(db_path_, path, adjustment);
}

}  // namespace dusklane::library
