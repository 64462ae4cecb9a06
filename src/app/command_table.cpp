#include "app/command_table.hpp"

#include <cstddef>
#include <tuple>
#include <utility>

#include "library/commands.hpp"
#include "app/bootstrap_commands.hpp"
#include "app/command_args.hpp"
#include "app/runtime_commands.hpp"
#include "app/server_playback.hpp"
#include "app/settings_commands.hpp"
#include "mpv/commands.hpp"
#include "now_playing/now_playing.hpp"

namespace dusklane {
namespace {

// Adapts a function that takes some pieces of the state first (chosen by
// `pick`) to the table's order, where AppState comes last.
template <class F, class Pick>
auto on_state(F function, Pick pick) {
  return [function, pick](auto&&... args) {
    auto all = std::forward_as_tuple(args...);
    constexpr std::size_t count = sizeof...(args);
    AppState& state = std::get<count - 1>(all);
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
      return std::apply([&](auto&&... lead) { return function(lead..., std::get<I>(all)...); }, pick(state));
    }(std::make_index_sequence<count - 1>{});
  };
}

template <class F>
auto on_db(F function) {
  return on_state(function, [](AppState& state) { return std::tie(state.db_path); });
}
template <class F>
auto on_player(F function) {
  return on_state(function, [](AppState& state) { return std::tie(state.mpv); });
}
template <class F>
auto on_player_db(F function) {
  return on_state(function, [](AppState& state) { return std::tie(state.mpv, state.db_path); });
}
template <class F>
auto on_player_db_server(F function) {
  return on_state(function, [](AppState& state) {
    return std::forward_as_tuple(state.mpv, state.db_path, server_playback());
  });
}

// Hands a session saved in server mode to the background sync; the newest
// one waits in the slot.
void queue_session_for_server(AppState& state, const PlaybackSession& session) {
  auto slot = state.playback_session_sync->lock();
  if (!slot) return;  // a poisoned slot is left alone
  (*slot)->pending = session;
}

}  // namespace

std::vector<CommandSpec> command_table() {
  using namespace arg;
  constexpr auto sync = RunMode::sync;
  constexpr auto async = RunMode::async;
  return {
      // Application shell
      command("bootstrap_app", async, on_db(load_bootstrap_for_current_mode), state),
      command("bootstrap_app_state", async, on_db(load_bootstrap_state_for_current_mode), state),
      command("bootstrap_cached_app_state", async, on_db(load_cached_bootstrap_state_for_current_mode), state),
      command("get_runtime_info", sync, get_runtime_info, app),
      command("open_external_url", sync, open_external_url, text("url")),
      command("save_settings", sync, save_settings, value_of<AppSettings>("settings"), state),

      // Library folders and maintenance
      command("scan_library", sync, on_db(library::scan_library), text("folder"), state),
      command("remove_library_root", sync, on_db(library::remove_library_root), text("folder"), state),
      command("get_missing_library_roots", sync, on_db(library::get_missing_library_roots), state),
      command("run_maintenance", async,
              [](const AppHandle& handle, AppState& state) {
                return library::run_maintenance(state.db_path, [handle](std::string_view event, std::string payload) {
                  handle.emit(event, std::move(payload));
                });
              },
              app, state),

      // Play records, ratings and favourites
      command("record_play", sync, on_db(library::record_play), text("path"), state),
      command("set_track_rating", sync, on_db(library::set_track_rating), text("path"),
              optional_signed_integer("rating"), state),
      command("set_track_favorite", sync, on_db(library::set_track_favorite), text("path"), boolean("favorite"),
              state),

      // Local playlists
      command("create_playlist", sync, on_db(library::create_playlist), text("name"), text_list("trackPaths"),
              optional_value_of<SavedPlaylistRule>("rule"), state),
      command("rename_playlist", sync, on_db(library::rename_playlist), text("playlistId"), text("name"), state),
      command("delete_playlist", sync, on_db(library::delete_playlist), text("playlistId"), state),
      command("append_tracks_to_playlist", sync, on_db(library::append_tracks_to_playlist), text("playlistId"),
              text_list("trackPaths"), state),
      command("remove_playlist_track", sync, on_db(library::remove_playlist_track), text("playlistId"),
              unsigned_integer("index"), state),
      command("move_playlist_track", sync, on_db(library::move_playlist_track), text("playlistId"),
              unsigned_integer("fromIndex"), unsigned_integer("toIndex"), state),
      command("replace_playlist_tracks", sync, on_db(library::replace_playlist_tracks), text("playlistId"),
              text_list("trackPaths"), state),

      // Album edits
      command("save_album_genre", sync, on_db(library::save_album_genre), text("album"),
              optional_text("albumArtist"), text_list("trackPaths"), optional_text("genre"),
              value_of<MetadataEditMode>("mode"), state),
      command("save_album_source_tags", sync, on_db(library::save_album_source_tags), text("album"),
              optional_text("albumArtist"), text_list("trackPaths"), text_list("sourceTags"),
              value_of<MetadataEditMode>("mode"), state),
      command("set_album_primary_genre", sync, on_db(library::set_album_primary_genre), text("album"),
              optional_text("albumArtist"), optional_text("primaryGenre"), state),

      // Playback and queue
      command("play_queue", sync, on_player_db_server(mpv::play_queue), text_list("paths"), state),
      command("play_track", sync, on_player_db_server(mpv::play_track), text("path"), state),
      command("play_queue_index", sync, on_player_db(mpv::play_queue_index), unsigned_integer("index"),
              unsigned_integer("playbackRequestId"), state),
      command("append_queue", sync, on_player_db_server(mpv::append_queue), text_list("paths"), state),
      command("insert_queue_at", sync, on_player_db_server(mpv::insert_queue_at), text_list("paths"),
              unsigned_integer("index"), state),
      command("move_queue_index", sync, on_player(mpv::move_queue_index), unsigned_integer("fromIndex"),
              unsigned_integer("toIndex"), state),
      command("remove_queue_index", sync, on_player(mpv::remove_queue_index), unsigned_integer("index"), state),
      command("clear_queue", sync, on_player(mpv::clear_queue), state),
      command("pause_playback", sync, on_player(mpv::pause_playback), state),
      command("resume_playback", sync, on_player(mpv::resume_playback), state),
      command("stop_playback", sync, on_player(mpv::stop_playback), state),
      command("seek_playback", sync, on_player(mpv::seek_playback), number("positionSeconds"), state),
      command("set_repeat_mode", sync, on_player(mpv::set_repeat_mode), value_of<RepeatMode>("repeatMode"), state),
      command("set_playback_volume", sync, on_player(mpv::set_playback_volume), number("volumePercent"), state),
      command("set_playback_muted", sync, on_player(mpv::set_playback_muted), boolean("muted"), state),
      command("set_audio_device", sync, on_player(mpv::set_audio_device), text("deviceName"), state),
      command("get_playback_state", sync, on_player(mpv::get_playback_state), state),

      // Playback session, volume levelling and now playing
      command("save_playback_session", sync,
              [](const PlaybackSession& session, AppState& state) {
                return mpv::save_playback_session(state.db_path, session, [&state](const PlaybackSession& saved) {
                  queue_session_for_server(state, saved);
                });
              },
              value_of<PlaybackSession>("session"), state),
      command("sync_playback_session", sync, on_player_db_server(mpv::sync_playback_session),
              value_of<PlaybackSession>("session"), unsigned_integer("playbackRequestId"), state),
      command("apply_volume_leveling_for_track", sync, on_player_db_server(mpv::apply_volume_leveling_for_track),
              optional_text("path"), state),
      command("update_now_playing_metadata", sync, on_player(now_playing::update_now_playing_metadata),
              value_of<NowPlayingMetadata>("metadata"), state),
      command("update_now_playing_playback", sync, now_playing::update_now_playing_playback,
              value_of<NowPlayingPlayback>("playback")),
      command("clear_now_playing_metadata", sync, on_player(now_playing::clear_now_playing_metadata), state),
  };
}

}  // namespace dusklane
