#pragma once

// The playback, queue, session and levelling commands. Each takes the pieces
// of the application state it needs (the player lock, the library source
// chosen for the call, the database path) and answers its value or an error
// text for the page.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "models/playback.hpp"
#include "models/library_access.hpp"
#include "mpv/controller.hpp"
#include "platform/poison_mutex.hpp"

namespace dusklane::mpv {

using PlayerLock = PoisonMutex<MpvController>;

// The gain to level a track with, looked up before the player lock is taken
// (a server lookup may wait on the network).
struct LevelingGain {
  std::optional<float> gain_db;
  bool keep_filter = false;
};
Result<LevelingGain> leveling_gain(LibraryAccess& library, const std::optional<std::string>& reference);
Status apply_leveling(MpvController& controller, const LevelingGain& leveling);

// Binds (or clears) the server authorization for what is about to load.
Status configure_player_backend_access(LibraryAccess& library, MpvController& controller, bool needs_remote);

// --- Playback and queue ----------------------------------------------------
TextResult<void> play_track(PlayerLock& player, LibraryAccess& library, const std::string& path);
TextResult<void> play_queue(PlayerLock& player, LibraryAccess& library, const std::vector<std::string>& paths);
TextResult<void> append_queue(PlayerLock& player, LibraryAccess& library, const std::vector<std::string>& paths);
TextResult<void> insert_queue_at(PlayerLock& player, LibraryAccess& library, const std::vector<std::string>& paths,
                                 std::uint64_t index);
TextResult<void> play_queue_index(PlayerLock& player, LibraryAccess& library, const std::filesystem::path& db_path,
                                  std::uint64_t index, std::uint64_t playback_request_id);
TextResult<void> move_queue_index(PlayerLock& player, std::uint64_t from_index, std::uint64_t to_index);
TextResult<void> remove_queue_index(PlayerLock& player, std::uint64_t index);
TextResult<void> clear_queue(PlayerLock& player);
TextResult<void> pause_playback(PlayerLock& player);
TextResult<void> resume_playback(PlayerLock& player);
TextResult<void> stop_playback(PlayerLock& player);
TextResult<void> seek_playback(PlayerLock& player, double position_seconds);
TextResult<void> set_playback_volume(PlayerLock& player, double volume_percent);
TextResult<void> set_playback_muted(PlayerLock& player, bool muted);
TextResult<void> set_audio_device(PlayerLock& player, const std::string& device_name);
TextResult<void> set_repeat_mode(PlayerLock& player, RepeatMode repeat_mode);
TextResult<PlaybackState> get_playback_state(PlayerLock& player);

// --- Session --------------------------------------------------------------------
// Stores the session and hands it to the library source, which shares it
// with the server in server mode.
TextResult<PlaybackSession> save_playback_session(LibraryAccess& library, const std::filesystem::path& db_path,
                                                  const PlaybackSession& session);
TextResult<void> sync_playback_session(PlayerLock& player, LibraryAccess& library, const PlaybackSession& session,
                                       std::uint64_t playback_request_id);

// --- Levelling ---------------------------------------------------------------------
TextResult<void> apply_volume_leveling_for_track(PlayerLock& player, LibraryAccess& library,
                                                 const std::optional<std::string>& path);

}  // namespace dusklane::mpv
