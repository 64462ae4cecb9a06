/*
 * Implements the library interface for tracks whose path is both their identity and what the
 * player opens. The class adds only the store's path to what its base holds, and each operation
 * reaches the store through that path. Edits to ratings, playlists and album genres answer with
 * the whole library, while plays, overrides and tempo edits report just success or failure.
 * Questions that concern streaming are answered inline with fixed values.
 */
#pragma once

// The library when it is the user's own folders: everything is read from
// and written to the local store and the files themselves.

#include <filesystem>

#include "models/library_access.hpp"

namespace dusklane::library {

// Objects made with the same store path work on the same in-memory library, because it is looked
// up by path and not owned here. Creating or destroying one therefore neither loads nor drops the
// library.
class LocalLibraryAccess final : public LibraryAccess {
 public:
  // Both arguments are taken by value and moved into place, so the object keeps no reference to
  // the caller's path or settings.
  LocalLibraryAccess(std::filesystem::path db_path, AppSettings settings)
      : LibraryAccess(std::move(settings)), db_path_(std::move(db_path)) {}

  Result<BootstrapPayload> load_library() override;
  // With the notice of the album file writes an interrupted run left, if
  // some files kept their old value.
  Result<AppBootstrapState> load_library_state() override;
  Result<BootstrapPayload> scan_library(const std::string& folder) override;
  Result<BootstrapPayload> remove_library_root(const std::string& folder) override;
  Result<std::vector<std::string>> missing_library_roots() override;
  Result<BootstrapPayload> run_maintenance(const EventSink& events) override;

  Result<void> record_play(const std::string& path) override;
  Result<BootstrapPayload> set_track_rating(const std::string& path, std::optional<std::int64_t> rating) override;
  Result<BootstrapPayload> set_track_favorite(const std::string& path, bool favorite) override;

  Result<BootstrapPayload> create_playlist(const std::string& name, const std::vector<std::string>& paths,
                                           const std::optional<SavedPlaylistRule>& rule) override;
  Result<BootstrapPayload> rename_playlist(const std::string& playlist_id, const std::string& name) override;
  Result<BootstrapPayload> delete_playlist(const std::string& playlist_id) override;
  Result<BootstrapPayload> append_tracks_to_playlist(const std::string& playlist_id,
                                                     const std::vector<std::string>& paths) override;
  Result<BootstrapPayload> remove_playlist_track(const std::string& playlist_id, std::uint64_t index) override;
  Result<BootstrapPayload> move_playlist_track(const std::string& playlist_id, std::uint64_t from_index,
                                               std::uint64_t to_index) override;
  Result<BootstrapPayload> replace_playlist_tracks(const std::string& playlist_id,
                                                   const std::vector<std::string>& paths) override;

  Result<BootstrapPayload> save_album_genre(const std::string& album, const std::optional<std::string>& album_artist,
                                            const std::vector<std::string>& paths,
                                            const std::optional<std::string>& genre, MetadataEditMode mode) override;
  Result<BootstrapPayload> save_album_source_tags(const std::string& album,
                                                  const std::optional<std::string>& album_artist,
                                                  const std::vector<std::string>& paths,
                                                  const std::vector<std::string>& source_tags,
                                                  MetadataEditMode mode) override;
  Result<BootstrapPayload> set_album_primary_genre(const std::string& album,
                                                   const std::optional<std::string>& album_artist,
                                                   const std::optional<std::string>& primary_genre) override;

  Result<std::vector<Track>> album_tracks_for_refresh(const std::string& album,
                                                      const std::optional<std::string>& album_artist) override;
  // Into the files when the settings send edits to them, else as the
  // tracks' overrides in the store.
  Result<void> save_release_overrides(const std::vector<TrackMetadataOverride>& overrides) override;

  // May return fewer entries than paths, since files that do not exist are left out.
  Result<std::vector<PlayerEntry>> player_entries(const std::vector<std::string>& paths) override;
  // The path is returned without checking that the file exists, so a missing file shows up only
  // when something opens it. The same holds for player_sources, whose result matches its input one
  // for one, unlike player_entries.
  Result<std::string> player_source(const std::string& path) override { return path; }
  Result<std::vector<std::string>> player_sources(const std::vector<std::string>& paths) override { return paths; }
  bool streams() const override { return false; }
  // An empty optional in a successful result: there is no access information to pass on, which
  // callers must not treat as a failure.
  Result<std::optional<PlayerAccess>> player_access() override { return std::nullopt; }
  Result<std::optional<float>> track_gain_db(const std::string& path) override;
  // Drops the session it is given; the playback session in a library answer is read from the
  // store.
  void share_playback_session(const PlaybackSession&) override {}


  // Accepts every kind of analysis without looking at the argument, so a success here says nothing
  // about the tracks themselves.
  Result<void> check_library_analysis(LibraryAnalysis) override { return {}; }
  Result<std::optional<std::string>> first_unlisted_track(const std::vector<std::string>& paths) override;
  // Gives no streams whatever the list holds, even when it is empty. Callers have to handle a
  // successful result without a value.
  Result<std::optional<TrackStreams>> analysis_streams(const std::vector<std::string>&) override {
    return std::nullopt;
  }
  Result<void> save_detected_bpms(const std::vector<std::pair<std::string, std::int64_t>>& detected,
                                  MetadataEditMode mode) override;
  Result<void> save_track_bpm(const std::string& path, std::int64_t bpm, MetadataEditMode mode) override;
  Result<void> adjust_track_bpm(const std::string& path, TrackBpmAdjustment adjustment) override;
 private:
  // Also the key under which the in-memory library is found. Paths are compared as written, so
  // "a.db" and "./a.db" would each get their own loaded copy of the same store.
  std::filesystem::path db_path_;
};

}  // namespace dusklane::library
