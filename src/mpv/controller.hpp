#pragma once

// The controller of the external player process: it starts mpv on demand,
// talks to it over the JSON IPC socket, mirrors the web UI's queue into the
// player's playlist and keeps the filters and the server authorization in
// step. One instance lives in the application state behind the player lock;
// its operations never overlap. Only the property listener thread works
// beside them, on a connection of its own.

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/enums.hpp"
#include "models/playback.hpp"
#include "mpv/authorization.hpp"
#include "mpv/filters.hpp"
#include "mpv/guard.hpp"
#include "mpv/ipc.hpp"
#include "mpv/listener.hpp"
#include "mpv/playlist_mirror.hpp"
#include "platform/error.hpp"
#include "platform/process.hpp"

namespace dusklane::mpv {

// A cover image for the player's album-art track.
struct CoverImage {
  std::string bytes;
  std::string extension;  // "webp", "png", "jpg" or "jpeg"
};

// The title shown on album-art tracks this program adds (and the only ones it
// removes).
inline constexpr std::string_view kArtworkTrackTitle = "Tessan artwork";

class MpvController {
 public:
  // Starts nothing and touches no file.
  MpvController(std::filesystem::path socket_path, EqualizerPreset preset, EqualizerBands bands,
                std::optional<std::filesystem::path> resource_mpv_path);
  // Shuts the player down and ends every player of ours.
  ~MpvController();
  MpvController(MpvController&& other) noexcept;
  MpvController& operator=(MpvController&&) = delete;
  MpvController(const MpvController&) = delete;
  MpvController& operator=(const MpvController&) = delete;

  // Where the property listener sends "mpv-property" and "mpv-playback-event".
  void set_event_sink(EventSink sink) { event_sink_ = std::move(sink); }

  // --- Lifecycle ----------------------------------------------------------
  // Notices a player that has exited and forgets it.
  Status refresh_child_state();
  // Ends the player and removes its files; safe to repeat.
  void shutdown();
  bool has_player() const { return child_.has_value(); }

  // --- Connections ----------------------------------------------------------
  Result<IpcConnection> spawn_mpv();
  // Refuses with "No active playback session" when no player runs.
  Result<IpcConnection> connect_existing();
  // Starts a player when none runs; re-applies authorization and filters.
  Result<IpcConnection> connect_or_spawn();
  // As connect_or_spawn, restarting once a player that no longer answers.
  Result<IpcConnection> connect_or_restart_for_load();
  void start_listener();

  // --- Queue ----------------------------------------------------------------
  Status play(std::string_view source);
  Status play_queue(const std::vector<std::string>& sources);
  Status append_queue(const std::vector<std::string>& sources);
  Status insert_queue_at(const std::vector<std::string>& sources, std::size_t index);
  Status play_queue_index(std::size_t index, std::optional<std::uint64_t> request_id);
  Status move_queue_index(std::size_t from, std::size_t to);
  Status remove_queue_index(std::size_t index);
  Status clear_queue();
  // Loads a whole saved session whose queue holds player sources.
  Status sync_playback_session(const PlaybackSession& session, std::optional<std::uint64_t> request_id);
  Status validate_source_for_load(std::string_view source) const;

  // --- Transport and output -------------------------------------------------
  Status stop();
  Status pause();
  Status resume();
  Status seek_to(double position_seconds);
  Status set_volume(double volume_percent);
  Status set_muted(bool muted);
  Status set_audio_device(const std::string& device_name);
  Status apply_repeat_mode(IpcConnection& connection, RepeatMode mode);
  // The player's current "path"; none without a player or a loaded file.
  Result<std::optional<std::string>> current_path();

  // --- Filters --------------------------------------------------------------
  Status set_equalizer(EqualizerPreset preset, const EqualizerBands& bands);
  Status set_track_gain_db(std::optional<float> gain_db, bool keep_filter);
  Status apply_audio_filters(IpcConnection& connection);

  // --- Server authorization -------------------------------------------------
  Status set_http_authorization_header(const std::optional<std::string>& origin,
                                       const std::optional<std::string>& header_value);
  Status apply_http_authorization_header_value(IpcConnection& connection,
                                               const std::optional<std::string>& header_value);

  // --- State ----------------------------------------------------------------
  Result<PlaybackState> playback_state();

  // --- Now-playing artwork --------------------------------------------------
  Status set_now_playing_artwork(const std::string& title, const std::optional<CoverImage>& image);
  Status clear_now_playing_artwork();
  void remove_tessan_album_art_tracks(IpcConnection& connection);

  // --- Read-only views ----------------------------------------------------
  const std::filesystem::path& socket_path() const { return socket_path_; }
  const std::filesystem::path& playlist_path() const { return playlist_path_; }
  const std::filesystem::path& guard_script_path() const { return guard_script_path_; }
  const std::filesystem::path& artwork_dir() const { return artwork_dir_; }
  const std::optional<std::filesystem::path>& current_artwork_path() const { return current_artwork_path_; }
  std::optional<std::uint64_t> current_request_id() const { return current_request_id_; }
  const std::optional<HttpAuthorizationBinding>& http_authorization() const { return http_authorization_; }
  std::optional<float> track_gain_db() const { return track_gain_db_; }
  bool keep_gain_filter() const { return keep_gain_filter_; }
  std::optional<pid_t> child_pid() const;
  const PlayerFeatures& features() const { return features_; }
  std::uint64_t listener_generation() const { return listener_->generation.load(); }
  bool listener_running() const { return listener_->running.load(); }

 private:
  // Ends the current player generation: the listener stops, the request
  // id is forgotten.
  void end_generation();
  Result<IpcConnection> connect_running(std::string_view failure_context);
  Status wait_for_guard(IpcConnection& connection);
  // Writes the sources the playlist file can carry (fits_playlist_file).
  Status write_playlist(const std::vector<std::string>& sources) const;
  Status validate_sources(const std::vector<std::string>& sources) const;
  Status set_playback_request_id(IpcConnection& connection, std::optional<std::uint64_t> request_id);
  Status bind_all_playlist_entries(IpcConnection& connection, std::optional<std::uint64_t> request_id,
                                   std::size_t expected_count);
  Status bind_current_playlist_entries(IpcConnection& connection, std::optional<std::uint64_t> request_id,
                                       std::optional<std::size_t> index_to_check);
  // "playlist-move from target", mirrored.
  Status move_entry(IpcConnection& connection, std::size_t from, std::size_t target);
  Status load_appended_at(IpcConnection& connection, std::size_t index);
  // Loads the playlist file at `index` (none: appended).
  Status load_playlist_file(IpcConnection& connection, std::optional<std::size_t> index);
  // Loads a batch whose playlist file is written at `index` (none: appended):
  // the file, and then each source it could not carry, moved into place.
  Status load_batch(IpcConnection& connection, const std::vector<std::string>& sources,
                    std::optional<std::size_t> index);
  // Checks a batch that extends the queue, writes it to the playlist file
  // and connects to the running player with the current authorization.
  Result<IpcConnection> prepare_batch_for_running_player(const std::vector<std::string>& sources);
  // Unpauses what was just loaded, with no request in force.
  Status play_unrequested(IpcConnection& connection);
  // The ids of the playlist's entries, from the mirror when the player's
  // entry count confirms it, else read from the player.
  Result<std::vector<std::uint64_t>> current_entry_ids(IpcConnection& connection);
  // Sends a command that changes the playlist; a failure leaves the mirror
  // unknown.
  Result<json::Value> edit_playlist(IpcConnection& connection, json::Value::Array command_args);
  std::optional<std::string> current_header_value() const;
  // Applies `command` on a fresh connection from `connect`.
  Status send_on(Result<IpcConnection> connection, json::Value::Array command_args);

  std::optional<std::uint64_t> current_request_id_;
  EventSink event_sink_;
  std::filesystem::path socket_path_;
  std::filesystem::path playlist_path_;
  std::filesystem::path guard_script_path_;
  std::filesystem::path artwork_dir_;
  std::optional<std::filesystem::path> current_artwork_path_;
  std::optional<HttpAuthorizationBinding> http_authorization_;
  std::optional<std::filesystem::path> resource_mpv_path_;
  std::optional<float> track_gain_db_;
  bool keep_gain_filter_ = false;
  EqualizerPreset equalizer_preset_;
  EqualizerBands equalizer_bands_;
  std::shared_ptr<ListenerShared> listener_;
  PlaylistMirror playlist_;
  std::optional<process::Child> child_;
  PlayerFeatures features_;
};

// Where a seek to `requested_seconds` goes: inside the track when its
// duration is known, never before its start.
double seek_position(double requested_seconds, std::optional<double> duration_seconds);

// Ids of the entries of a "playlist" property, in order.
Result<std::vector<std::uint64_t>> playlist_entry_ids(const std::vector<json::Value>& playlist);

// The ten band gains a preset stands for; none for "flat".
std::optional<EqualizerBands> preset_bands(EqualizerPreset preset, const EqualizerBands& manual_bands);

// Whether `path` names something on the file system (links followed).
bool path_exists(std::string_view path);
// The paths, in order, that exist.
std::vector<std::string> retain_existing_paths(const std::vector<std::string>& paths);
// The sources of a saved queue worth loading: remote ones and existing paths.
std::vector<std::string> restorable_sources(const std::vector<std::string>& queue);
bool has_remote_source(const std::vector<std::string>& queue, const std::vector<std::string>& base_queue);

}  // namespace dusklane::mpv
