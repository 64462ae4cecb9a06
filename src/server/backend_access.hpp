#pragma once

// The library when it is mirrored from a library server: loaded from the
// server (and cached for the next start), played from its
// stream addresses or downloaded copies, the session shared with it. Folder
// scans and maintenance belong to the server; edits are sent to it.

#include <filesystem>
#include <functional>
#include <memory>

#include "models/library_access.hpp"
#include "models/track_reference.hpp"
#include "server/library_load.hpp"

namespace dusklane::server {

struct AlbumEdit;
struct EditClients;
struct EditContext;

// What one run's library loads share: their order, the newest load's
// records, and whether a saved session is still on its way to the server (a
// load must not replace it).
struct LoadCoordination {
  std::shared_ptr<LibraryLoadOrder> order;
  std::function<bool()> session_change_waiting;
  // Told when a load read the server's library and with it its shared session.
  std::function<void(const AppSettings&)> session_read;
  std::shared_ptr<TrackReuse> reuse;  // none: each load reads every record
};

class BackendLibraryAccess : public LibraryAccess {
 public:
  // `share_session` takes each playback session the page saves, for the
  // background upload to the server.
  BackendLibraryAccess(std::filesystem::path db_path, AppSettings settings,
                       std::function<void(const PlaybackSession&)> share_session, LoadCoordination loads = {})
      : LibraryAccess(std::move(settings)),
        db_path_(std::move(db_path)),
        share_session_(std::move(share_session)),
        loads_(std::move(loads)) {}

  Result<BootstrapPayload> load_library() override;
  Result<AppBootstrapState> load_library_state() override;
  Result<BootstrapPayload> scan_library(const std::string& folder) override;
  Result<BootstrapPayload> remove_library_root(const std::string& folder) override;
  Result<std::vector<std::string>> missing_library_roots() override;
  Result<BootstrapPayload> run_maintenance(const EventSink& events) override;

  Result<void> record_play(const std::string& reference) override;
  Result<BootstrapPayload> set_track_rating(const std::string& reference, std::optional<std::int64_t> rating) override;
  Result<BootstrapPayload> set_track_favorite(const std::string& reference, bool favorite) override;

  Result<BootstrapPayload> create_playlist(const std::string& name, const std::vector<std::string>& references,
                                           const std::optional<SavedPlaylistRule>& rule) override;
  Result<BootstrapPayload> rename_playlist(const std::string& playlist_id, const std::string& name) override;
  Result<BootstrapPayload> delete_playlist(const std::string& playlist_id) override;
  Result<BootstrapPayload> append_tracks_to_playlist(const std::string& playlist_id,
                                                     const std::vector<std::string>& references) override;
  Result<BootstrapPayload> remove_playlist_track(const std::string& playlist_id, std::uint64_t index) override;
  Result<BootstrapPayload> move_playlist_track(const std::string& playlist_id, std::uint64_t from_index,
                                               std::uint64_t to_index) override;
  Result<BootstrapPayload> replace_playlist_tracks(const std::string& playlist_id,
                                                   const std::vector<std::string>& references) override;

  Result<BootstrapPayload> save_album_genre(const std::string& album, const std::optional<std::string>& album_artist,
                                            const std::vector<std::string>& references,
                                            const std::optional<std::string>& genre, MetadataEditMode mode) override;
  Result<BootstrapPayload> save_album_source_tags(const std::string& album,
                                                  const std::optional<std::string>& album_artist,
                                                  const std::vector<std::string>& references,
                                                  const std::vector<std::string>& source_tags,
                                                  MetadataEditMode mode) override;
  Result<BootstrapPayload> set_album_primary_genre(const std::string& album,
                                                   const std::optional<std::string>& album_artist,
                                                   const std::optional<std::string>& primary_genre) override;

  // The tracks of the first server album that matches.
  Result<std::vector<Track>> album_tracks_for_refresh(const std::string& album,
                                                      const std::optional<std::string>& album_artist) override;
  // Sent to the server in one request.
  Result<void> save_release_overrides(const std::vector<TrackMetadataOverride>& overrides) override;

  Result<std::vector<PlayerEntry>> player_entries(const std::vector<std::string>& references) override;
  Result<std::string> player_source(const std::string& reference) override;
  Result<std::vector<std::string>> player_sources(const std::vector<std::string>& references) override;
  bool streams() const override { return true; }
  Result<std::optional<PlayerAccess>> player_access() override;
  Result<void> check_library_analysis(LibraryAnalysis analysis) override;
  Result<std::optional<std::string>> first_unlisted_track(const std::vector<std::string>& references) override;
  Result<std::optional<TrackStreams>> analysis_streams(const std::vector<std::string>& references) override;
  Result<void> save_detected_bpms(const std::vector<std::pair<std::string, std::int64_t>>& detected,
                                  MetadataEditMode mode) override;
  // Kept on the server in `mode`.
  Result<void> save_track_bpm(const std::string& reference, std::int64_t bpm, MetadataEditMode mode) override;
  // Kept as the server's own value; its files are never rewritten for it.
  Result<void> adjust_track_bpm(const std::string& reference, TrackBpmAdjustment adjustment) override;
  Result<std::optional<float>> track_gain_db(const std::string& reference) override;
  void share_playback_session(const PlaybackSession& session) override;

  // Clients with other bounds for the edits' requests (tests).
  void set_edit_clients(std::shared_ptr<const EditClients> clients) { edit_clients_ = std::move(clients); }

 private:
  // The server's library, loaded and stored; when the server cannot be
  // reached, none and the failure.
  struct LiveLoad {
    std::optional<BootstrapPayload> library;
    std::optional<Error> unreachable;
  };
  Result<LiveLoad> load_live();

  EditContext edit_context() const;
  Result<BootstrapPayload> edit_playlist_tracks(const std::string& playlist_id,
                                                const std::function<Status(std::vector<std::string>&)>& change);
  Result<BootstrapPayload> edit_album(AlbumEdit edit);

  std::filesystem::path db_path_;
  std::function<void(const PlaybackSession&)> share_session_;
  LoadCoordination loads_;
  std::shared_ptr<const EditClients> edit_clients_;
};

}  // namespace dusklane::server
