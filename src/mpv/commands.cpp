#include "mpv/commands.hpp"

#include <algorithm>
#include <cmath>

#include "db/offline.hpp"
#include "db/settings.hpp"
#include "platform/text.hpp"

namespace dusklane::mpv {
namespace {

constexpr const char* kPoisonedPlayer = "Unable to acquire player state";
constexpr std::string_view kServerReferencePrefix = "tessan-track:";

Done as_text(Status status) {
  if (!status) return std::unexpected(error_text(status.error()));
  return {};
}

Answer<AppSettings> load_settings_for_current_mode(const std::filesystem::path& db_path) {
  auto settings = db::load_settings(db_path);
  if (!settings) return std::unexpected(error_text(settings.error()));
  return std::move(*settings);
}

// Runs `operation` on the controller under the player lock.
template <class Operation>
auto with_player(PlayerLock& player, Operation&& operation) -> decltype(operation(std::declval<MpvController&>())) {
  auto guard = player.lock();
  if (!guard) return std::unexpected(std::string(kPoisonedPlayer));
  return operation(**guard);
}

// A controller operation that needs nothing but the lock.
template <class Operation>
Done simple(PlayerLock& player, Operation&& operation) {
  return with_player(player, [&](MpvController& controller) { return as_text(operation(controller)); });
}

bool is_server_mode(const AppSettings& settings) {
  return settings.library_source == LibrarySource::tessan_backend;
}

bool any_remote(const std::vector<std::string>& sources) {
  return std::any_of(sources.begin(), sources.end(), [](const std::string& s) { return is_remote_source(s); });
}

// Local folders: the paths that exist. Server mode: offline copies or
// stream addresses, one to one.
Answer<std::vector<std::string>> resolve_references(const std::filesystem::path& db_path, const AppSettings& settings,
                                                    const ServerPlayback& server,
                                                    const std::vector<std::string>& paths) {
  if (is_server_mode(settings)) return server.stream_urls(settings, db_path, paths);
  return retain_existing_paths(paths);
}

}  // namespace

bool is_server_reference(const AppSettings& settings, std::string_view text) {
  return is_server_mode(settings) && text.starts_with(kServerReferencePrefix);
}

Answer<LevelingGain> leveling_gain(const std::filesystem::path& db_path, const AppSettings& settings,
                                   const ServerPlayback& server, const std::optional<std::string>& reference) {
  LevelingGain leveling{std::nullopt, settings.volume_leveling_enabled};
  if (!reference || text::is_blank(*reference) || !settings.volume_leveling_enabled) return leveling;
  if (is_server_reference(settings, *reference)) {
    auto stored = db::get_backend_track_loudness_gain(db_path, *reference);
    if (!stored) return std::unexpected(error_text(stored.error()));
    if (*stored) {
      leveling.gain_db = *stored;
      return leveling;
    }
    auto from_server = server.track_gain(settings, *reference);
    if (!from_server) return std::unexpected(std::move(from_server.error()));
    leveling.gain_db = *from_server;
    return leveling;
  }
  auto stored = db::get_track_loudness_gain(db_path, *reference);
  if (!stored) return std::unexpected(error_text(stored.error()));
  leveling.gain_db = *stored;
  return leveling;
}

Done apply_leveling(MpvController& controller, const LevelingGain& leveling) {
  return as_text(controller.set_track_gain_db(leveling.gain_db, leveling.keep_filter));
}

Done configure_player_backend_access(const AppSettings& settings, MpvController& controller,
                                     const ServerPlayback& server, bool needs_remote) {
  std::optional<std::pair<std::string, std::string>> access;
  if (needs_remote && is_server_mode(settings)) {
    auto derived = server.player_access(settings, true);
    if (!derived) return std::unexpected(std::move(derived.error()));
    access = std::move(*derived);
  }
  if (!access) return as_text(controller.set_http_authorization_header(std::nullopt, std::nullopt));
  return as_text(controller.set_http_authorization_header(access->first, access->second));
}

// --- Playback and queue ------------------------------------------------------------

Done play_track(PlayerLock& player, const std::filesystem::path& db_path, const ServerPlayback& server,
                const std::string& path) {
  auto settings = load_settings_for_current_mode(db_path);
  if (!settings) return std::unexpected(std::move(settings.error()));
  std::string source = path;
  if (is_server_reference(*settings, path)) {
    auto resolved = server.playback_source(*settings, db_path, path);
    if (!resolved) return std::unexpected(std::move(resolved.error()));
    source = std::move(*resolved);
  } else if (!path_exists(path)) {
    return std::unexpected(std::string("Audio file does not exist"));
  }
  auto leveling = leveling_gain(db_path, *settings, server, path);
  if (!leveling) return std::unexpected(std::move(leveling.error()));
  return with_player(player, [&](MpvController& controller) -> Done {
    if (auto bound = configure_player_backend_access(*settings, controller, server, is_remote_source(source)); !bound) {
      return bound;
    }
    if (auto leveled = apply_leveling(controller, *leveling); !leveled) return leveled;
    return as_text(controller.play(source));
  });
}

Done play_queue(PlayerLock& player, const std::filesystem::path& db_path, const ServerPlayback& server,
                const std::vector<std::string>& paths) {
  auto settings = load_settings_for_current_mode(db_path);
  if (!settings) return std::unexpected(std::move(settings.error()));
  auto sources = resolve_references(db_path, *settings, server, paths);
  if (!sources) return std::unexpected(std::move(sources.error()));
  if (sources->empty()) return std::unexpected(std::string("None of the requested tracks are available"));
  // The entry that starts: the first kept path, or the first reference.
  const std::string first = is_server_mode(*settings) ? paths.front() : sources->front();
  auto leveling = leveling_gain(db_path, *settings, server, first);
  if (!leveling) return std::unexpected(std::move(leveling.error()));
  return with_player(player, [&](MpvController& controller) -> Done {
    if (auto bound = configure_player_backend_access(*settings, controller, server, any_remote(*sources)); !bound) {
      return bound;
    }
    if (auto leveled = apply_leveling(controller, *leveling); !leveled) return leveled;
    return as_text(controller.play_queue(*sources));
  });
}

namespace {

// Appending and inserting change no binding in server mode unless a new
// entry streams; in local-folder mode they clear one left from server mode.
template <class Load>
Done extend_queue(PlayerLock& player, const std::filesystem::path& db_path, const ServerPlayback& server,
                  const std::vector<std::string>& paths, Load&& load) {
  auto settings = load_settings_for_current_mode(db_path);
  if (!settings) return std::unexpected(std::move(settings.error()));
  auto sources = resolve_references(db_path, *settings, server, paths);
  if (!sources) return std::unexpected(std::move(sources.error()));
  return with_player(player, [&](MpvController& controller) -> Done {
    const bool remote = any_remote(*sources);
    if (remote || !is_server_mode(*settings)) {
      if (auto bound = configure_player_backend_access(*settings, controller, server, remote); !bound) return bound;
    }
    return as_text(load(controller, *sources));
  });
}

}  // namespace

Done append_queue(PlayerLock& player, const std::filesystem::path& db_path, const ServerPlayback& server,
                  const std::vector<std::string>& paths) {
  return extend_queue(player, db_path, server, paths, [](MpvController& controller, const auto& sources) {
    return controller.append_queue(sources);
  });
}

Done insert_queue_at(PlayerLock& player, const std::filesystem::path& db_path, const ServerPlayback& server,
                     const std::vector<std::string>& paths, std::uint64_t index) {
  return extend_queue(player, db_path, server, paths, [index](MpvController& controller, const auto& sources) {
    return controller.insert_queue_at(sources, index);
  });
}

Done play_queue_index(PlayerLock& player, const std::filesystem::path& db_path, std::uint64_t index,
                      std::uint64_t playback_request_id) {
  auto settings = load_settings_for_current_mode(db_path);
  if (!settings) return std::unexpected(std::move(settings.error()));
  // Server mode clears the gain; the page asks for the new entry's gain once
  // the player reports it.
  LevelingGain leveling;
  if (!is_server_mode(*settings)) {
    auto session = db::load_playback_session(db_path);
    if (!session) return std::unexpected(error_text(session.error()));
    std::optional<std::string> entry;
    if (index < session->queue_paths.size()) entry = session->queue_paths[index];
    auto looked_up = leveling_gain(db_path, *settings, ServerPlayback{}, entry);
    if (!looked_up) return std::unexpected(std::move(looked_up.error()));
    leveling = *looked_up;
  }
  return with_player(player, [&](MpvController& controller) -> Done {
    if (auto leveled = apply_leveling(controller, leveling); !leveled) return leveled;
    return as_text(controller.play_queue_index(index, playback_request_id));
  });
}

Done move_queue_index(PlayerLock& player, std::uint64_t from_index, std::uint64_t to_index) {
  return simple(player, [&](MpvController& c) { return c.move_queue_index(from_index, to_index); });
}
Done remove_queue_index(PlayerLock& player, std::uint64_t index) {
  return simple(player, [&](MpvController& c) { return c.remove_queue_index(index); });
}
Done clear_queue(PlayerLock& player) {
  return simple(player, [](MpvController& c) { return c.clear_queue(); });
}
Done pause_playback(PlayerLock& player) {
  return simple(player, [](MpvController& c) { return c.pause(); });
}
Done resume_playback(PlayerLock& player) {
  return simple(player, [](MpvController& c) { return c.resume(); });
}
Done stop_playback(PlayerLock& player) {
  return simple(player, [](MpvController& c) { return c.stop(); });
}
Done seek_playback(PlayerLock& player, double position_seconds) {
  return simple(player, [&](MpvController& c) { return c.seek_to(position_seconds); });
}
Done set_playback_volume(PlayerLock& player, double volume_percent) {
  return simple(player, [&](MpvController& c) { return c.set_volume(volume_percent); });
}
Done set_playback_muted(PlayerLock& player, bool muted) {
  return simple(player, [&](MpvController& c) { return c.set_muted(muted); });
}
Done set_audio_device(PlayerLock& player, const std::string& device_name) {
  return simple(player, [&](MpvController& c) { return c.set_audio_device(device_name); });
}
Done set_repeat_mode(PlayerLock& player, RepeatMode repeat_mode) {
  return simple(player, [&](MpvController& c) -> Status {
    auto connection = c.connect_or_spawn();
    if (!connection) return std::unexpected(std::move(connection.error()));
    return c.apply_repeat_mode(*connection, repeat_mode);
  });
}

Answer<PlaybackState> get_playback_state(PlayerLock& player) {
  return with_player(player, [](MpvController& controller) -> Answer<PlaybackState> {
    auto state = controller.playback_state();
    if (!state) return std::unexpected(error_text(state.error()));
    return std::move(*state);
  });
}

// --- Session ----------------------------------------------------------------------------

Answer<PlaybackSession> save_playback_session(const std::filesystem::path& db_path, const PlaybackSession& session,
                                              const std::function<void(const PlaybackSession&)>& queue_for_server) {
  auto settings = load_settings_for_current_mode(db_path);
  if (!settings) return std::unexpected(std::move(settings.error()));
  auto saved = db::save_playback_session(db_path, session);
  if (!saved) return std::unexpected(error_text(saved.error()));
  if (is_server_mode(*settings) && queue_for_server) queue_for_server(session);
  return std::move(*saved);
}

Done sync_playback_session(PlayerLock& player, const std::filesystem::path& db_path, const ServerPlayback& server,
                           const PlaybackSession& session, std::uint64_t playback_request_id) {
  auto settings = load_settings_for_current_mode(db_path);
  if (!settings) return std::unexpected(std::move(settings.error()));
  PlaybackSession loaded = session;
  if (!is_server_mode(*settings)) loaded.queue_paths = retain_existing_paths(session.queue_paths);
  // The index is not moved to follow its entry when files before it were
  // dropped; the page restores its own queue by the same rule.
  loaded.current_index =
      loaded.queue_paths.empty() ? 0 : std::min<std::uint64_t>(session.current_index, loaded.queue_paths.size() - 1);
  loaded.position_seconds =
      std::isfinite(session.position_seconds) && session.position_seconds > 0 ? session.position_seconds : 0.0;
  std::optional<std::string> current;
  if (!loaded.queue_paths.empty()) current = loaded.queue_paths[loaded.current_index];

  if (is_server_mode(*settings)) {
    auto queue = server.stream_urls(*settings, db_path, loaded.queue_paths);
    if (!queue) return std::unexpected(std::move(queue.error()));
    auto base_queue = server.stream_urls(*settings, db_path, loaded.base_queue_paths);
    if (!base_queue) return std::unexpected(std::move(base_queue.error()));
    loaded.queue_paths = std::move(*queue);
    loaded.base_queue_paths = std::move(*base_queue);
  }
  const bool needs_remote = has_remote_source(loaded.queue_paths, loaded.base_queue_paths);
  auto leveling = leveling_gain(db_path, *settings, server, current);
  if (!leveling) return std::unexpected(std::move(leveling.error()));

  return with_player(player, [&](MpvController& controller) -> Done {
    if (auto bound = configure_player_backend_access(*settings, controller, server, needs_remote); !bound) {
      return bound;
    }
    if (auto leveled = apply_leveling(controller, *leveling); !leveled) return leveled;
    return as_text(controller.sync_playback_session(loaded, playback_request_id));
  });
}

// --- Levelling -------------------------------------------------------------------------

Done apply_volume_leveling_for_track(PlayerLock& player, const std::filesystem::path& db_path,
                                     const ServerPlayback& server, const std::optional<std::string>& path) {
  auto settings = load_settings_for_current_mode(db_path);
  if (!settings) return std::unexpected(std::move(settings.error()));
  std::optional<std::string> expected_source;
  if (path) {
    if (is_server_reference(*settings, *path)) {
      auto resolved = server.playback_source(*settings, db_path, *path);
      if (!resolved) return std::unexpected(std::move(resolved.error()));
      expected_source = std::move(*resolved);
    } else {
      expected_source = *path;
    }
  }
  auto leveling = leveling_gain(db_path, *settings, server, path);
  if (!leveling) return std::unexpected(std::move(leveling.error()));

  return with_player(player, [&](MpvController& controller) -> Done {
    if (!path) return apply_leveling(controller, *leveling);
    auto playing = controller.current_path();
    if (!playing) return std::unexpected(error_text(playing.error()));
    // A stale request: the player has moved on, or not got there yet.
    if (!*playing || **playing != *expected_source) return {};
    return apply_leveling(controller, *leveling);
  });
}

}  // namespace dusklane::mpv
