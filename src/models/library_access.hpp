#pragma once

// What differs between the two library sources the settings can choose:
// the user's own folders, read into the local store, and a library server
// the program mirrors. The commands ask for one of these at each call
// (the settings may change between calls) and never test the mode
// themselves.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "models/bootstrap.hpp"
#include "models/enums.hpp"
#include "models/event_sink.hpp"
#include "models/library.hpp"
#include "models/metadata_override.hpp"
#include "models/playback.hpp"
#include "models/playlist.hpp"
#include "models/settings.hpp"
#include "platform/error.hpp"

namespace dusklane {

// One queue entry as the page names it and as the player is handed it.
struct PlayerEntry {
  std::string reference;  // a file path, or a server track reference
  std::string source;     // what the player opens: the path, an offline copy or a stream address
};

// The whole-library analyses.
enum class LibraryAnalysis { bpm, loudness };

// Where the audio of one track is fetched for analysis.
struct TrackStream {
  std::string reference;
  std::string url;
};

// The audio of tracks fetched for analysis, and the Authorization value
// each fetch sends.
struct TrackStreams {
  std::vector<TrackStream> tracks;
  std::string authorization;
};

// The server origin and Authorization value the player may stream with.
struct PlayerAccess {
  std::string origin;
  std::string authorization;
};

class LibraryAccess {
 public:
  explicit LibraryAccess(AppSettings settings) : settings_(std::move(settings)) {}
  virtual ~LibraryAccess() = default;
  LibraryAccess(const LibraryAccess&) = delete;
  LibraryAccess& operator=(const LibraryAccess&) = delete;

  // The settings this access was chosen by, read once for the call.
  const AppSettings& settings() const { return settings_; }

  // --- The library -----------------------------------------------------------
  virtual Result<BootstrapPayload> load_library() = 0;
  // The same with what the page is told about it: a source that falls back
  // to the copies kept on this computer marks the state offline.
  virtual Result<AppBootstrapState> load_library_state() {
    return AppBootstrapState{TRY(load_library()), std::nullopt, false};
  }

  virtual Result<BootstrapPayload> scan_library(const std::string& folder) = 0;
  virtual Result<BootstrapPayload> remove_library_root(const std::string& folder) = 0;
  virtual Result<std::vector<std::string>> missing_library_roots() = 0;
  // Progress goes to `events` as "maintenance-log" lines.
  virtual Result<BootstrapPayload> run_maintenance(const EventSink& events) = 0;

  // --- Per-track state ----------------------------------------------------------
  virtual Result<void> record_play(const std::string& reference) = 0;
  virtual Result<BootstrapPayload> set_track_rating(const std::string& reference,
                                                    std::optional<std::int64_t> rating) = 0;
  virtual Result<BootstrapPayload> set_track_favorite(const std::string& reference, bool favorite) = 0;

  // --- Playlists --------------------------------------------------------------------
  virtual Result<BootstrapPayload> create_playlist(const std::string& name, const std::vector<std::string>& references,
                                                   const std::optional<SavedPlaylistRule>& rule) = 0;
  virtual Result<BootstrapPayload> rename_playlist(const std::string& playlist_id, const std::string& name) = 0;
  virtual Result<BootstrapPayload> delete_playlist(const std::string& playlist_id) = 0;
  virtual Result<BootstrapPayload> append_tracks_to_playlist(const std::string& playlist_id,
                                                             const std::vector<std::string>& references) = 0;
  virtual Result<BootstrapPayload> remove_playlist_track(const std::string& playlist_id, std::uint64_t index) = 0;
  virtual Result<BootstrapPayload> move_playlist_track(const std::string& playlist_id, std::uint64_t from_index,
                                                       std::uint64_t to_index) = 0;
  virtual Result<BootstrapPayload> replace_playlist_tracks(const std::string& playlist_id,
                                                           const std::vector<std::string>& references) = 0;

  // --- Album edits ---------------------------------------------------------------------
  virtual Result<BootstrapPayload> save_album_genre(const std::string& album,
                                                    const std::optional<std::string>& album_artist,
                                                    const std::vector<std::string>& references,
                                                    const std::optional<std::string>& genre, MetadataEditMode mode) = 0;
  // `source_tags` arrive as the editor's keys (normalised, repeats dropped).
  virtual Result<BootstrapPayload> save_album_source_tags(const std::string& album,
                                                          const std::optional<std::string>& album_artist,
                                                          const std::vector<std::string>& references,
                                                          const std::vector<std::string>& source_tags,
                                                          MetadataEditMode mode) = 0;
  virtual Result<BootstrapPayload> set_album_primary_genre(const std::string& album,
                                                           const std::optional<std::string>& album_artist,
                                                           const std::optional<std::string>& primary_genre) = 0;

  // --- Album-metadata refresh ------------------------------------------------------------
  // The album's tracks as a refresh matches them against releases, in the
  // source's order; a source that cannot find the album fails.
  virtual Result<std::vector<Track>> album_tracks_for_refresh(const std::string& album,
                                                              const std::optional<std::string>& album_artist) = 0;
  // Keeps an accepted release's values where this source keeps its edits.
  virtual Result<void> save_release_overrides(const std::vector<TrackMetadataOverride>& overrides) = 0;

  // --- Playback ------------------------------------------------------------------------
  // The entries the player can be handed, in order: local files that are
  // gone are left out; server references map one to one.
  virtual Result<std::vector<PlayerEntry>> player_entries(const std::vector<std::string>& references) = 0;
  // What the player opens for one reference (whether it exists is the
  // player's question).
  virtual Result<std::string> player_source(const std::string& reference) = 0;
  // What the player opens for each reference, one to one (none is left out).
  virtual Result<std::vector<std::string>> player_sources(const std::vector<std::string>& references) = 0;
  // Whether entries of this source may stream. A streaming source keeps the
  // player's binding while entries that do not stream are added, and the gain
  // of an entry it moves to is asked for by the page once the player reports
  // it (it may take a trip to the server); a source that never streams
  // clears a binding left from the other source.
  virtual bool streams() const = 0;
  // The binding the player streams with; none when nothing streams.
  virtual Result<std::optional<PlayerAccess>> player_access() = 0;
  // The levelling gain stored or known for a track; none when there is none.
  virtual Result<std::optional<float>> track_gain_db(const std::string& reference) = 0;
  // A playback session the page saved, for sources that share it.
  virtual void share_playback_session(const PlaybackSession& session) = 0;

  // --- Analysis ------------------------------------------------------------------------
  // Fails with the text the page shows where this source does not take an
  // analysis of its whole library.
  virtual Result<void> check_library_analysis(LibraryAnalysis analysis) = 0;
  // The first of `references` this library does not list; none when it
  // lists them all.
  virtual Result<std::optional<std::string>> first_unlisted_track(const std::vector<std::string>& references) = 0;
  // The tracks' audio, in order, where it is fetched for analysis; none where
  // the tracks are files read in place. A reference that cannot have one fails.
  virtual Result<std::optional<TrackStreams>> analysis_streams(const std::vector<std::string>& references) = 0;
  // Tempos an analysis found (each raised to at least 1), kept in `mode`.
  virtual Result<void> save_detected_bpms(const std::vector<std::pair<std::string, std::int64_t>>& detected,
                                          MetadataEditMode mode) = 0;
  // A tempo the user typed (at least 1), kept in `mode`.
  virtual Result<void> save_track_bpm(const std::string& reference, std::int64_t bpm, MetadataEditMode mode) = 0;
  // Halves, doubles or resets a track's tempo where this source keeps corrections.
  virtual Result<void> adjust_track_bpm(const std::string& reference, TrackBpmAdjustment adjustment) = 0;

 private:
  AppSettings settings_;
};

}  // namespace dusklane
