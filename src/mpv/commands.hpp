#pragma once

// The playback, queue, session and levelling commands. Each takes the pieces
// of the application state it needs (the player lock, the database path,
// the server hooks) and answers its value or an error text for the page.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "models/playback.hpp"
#include "models/settings.hpp"
#include "mpv/controller.hpp"
#include "platform/poison_mutex.hpp"

namespace dusklane::mpv {

template <class T>
using Answer = std::expected<T, std::string>;
using Done = std::expected<void, std::string>;
using PlayerLock = PoisonMutex<MpvController>;

// What the commands need of the library server client. Every failure is
// already the text the page gets.
struct ServerPlayback {
  // Player sources for library references, one to one and in order: an
  // offline copy whose file exists, else the stream address.
  std::function<Answer<std::vector<std::string>>(const AppSettings&, const std::filesystem::path& db_path,
                                                 const std::vector<std::string>& references)>
      stream_urls;
  // The same for one reference.
  std::function<Answer<std::string>(const AppSettings&, const std::filesystem::path& db_path,
                                    const std::string& reference)>
      playback_source;
  // The server origin and Authorization value the player may stream with;
  // none when not enabled or not in server mode.
  std::function<Answer<std::optional<std::pair<std::string, std::string>>>(const AppSettings&, bool enabled)>
      player_access;
  // The server's own gain for a track; none when it has none.
  std::function<Answer<std::optional<float>>(const AppSettings&, const std::string& reference)> track_gain;
};

// "tessan-track:<id>" in server mode.
bool is_server_reference(const AppSettings& settings, std::string_view text);

// The gain to level a track with, looked up before the player lock is taken
// (a server lookup may wait on the network).
struct LevelingGain {
  std::optional<float> gain_db;
  bool keep_filter = false;
};
Answer<LevelingGain> leveling_gain(const std::filesystem::path& db_path, const AppSettings& settings,
                                   const ServerPlayback& server, const std::optional<std::string>& reference);
Done apply_leveling(MpvController& controller, const LevelingGain& leveling);

// Binds (or clears) the server authorization for what is about to load.
Done configure_player_backend_access(const AppSettings& settings, MpvController& controller,
                                     const ServerPlayback& server, bool needs_remote);

// --- Playback and queue ----------------------------------------------------
Done play_track(PlayerLock& player, const std::filesystem::path& db_path, const ServerPlayback& server,
                const std::string& path);
Done play_queue(PlayerLock& player, const std::filesystem::path& db_path, const ServerPlayback& server,
                const std::vector<std::string>& paths);
Done append_queue(PlayerLock& player, const std::filesystem::path& db_path, const ServerPlayback& server,
                  const std::vector<std::string>& paths);
Done insert_queue_at(PlayerLock& player, const std::filesystem::path& db_path, const ServerPlayback& server,
                     const std::vector<std::string>& paths, std::uint64_t index);
Done play_queue_index(PlayerLock& player, const std::filesystem::path& db_path, std::uint64_t index,
                      std::uint64_t playback_request_id);
Done move_queue_index(PlayerLock& player, std::uint64_t from_index, std::uint64_t to_index);
Done remove_queue_index(PlayerLock& player, std::uint64_t index);
Done clear_queue(PlayerLock& player);
Done pause_playback(PlayerLock& player);
Done resume_playback(PlayerLock& player);
Done stop_playback(PlayerLock& player);
Done seek_playback(PlayerLock& player, double position_seconds);
Done set_playback_volume(PlayerLock& player, double volume_percent);
Done set_playback_muted(PlayerLock& player, bool muted);
Done set_audio_device(PlayerLock& player, const std::string& device_name);
Done set_repeat_mode(PlayerLock& player, RepeatMode repeat_mode);
Answer<PlaybackState> get_playback_state(PlayerLock& player);

// --- Session --------------------------------------------------------------------
// Stores the session; in server mode `queue_for_server` gets the session as
// received, for the background sync with the server.
Answer<PlaybackSession> save_playback_session(const std::filesystem::path& db_path, const PlaybackSession& session,
                                              const std::function<void(const PlaybackSession&)>& queue_for_server);
Done sync_playback_session(PlayerLock& player, const std::filesystem::path& db_path, const ServerPlayback& server,
                           const PlaybackSession& session, std::uint64_t playback_request_id);

// --- Levelling ---------------------------------------------------------------------
Done apply_volume_leveling_for_track(PlayerLock& player, const std::filesystem::path& db_path,
                                     const ServerPlayback& server, const std::optional<std::string>& path);

}  // namespace dusklane::mpv
