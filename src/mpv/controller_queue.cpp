// The queue mirrored as the player's playlist, and the playback request ids
// its entries are tagged with.

#include <algorithm>

#include "mpv/check.hpp"
#include "mpv/controller.hpp"
#include "mpv/files.hpp"

namespace dusklane::mpv {

Result<std::vector<std::uint64_t>> playlist_entry_ids(const std::vector<Json>& playlist) {
  std::vector<std::uint64_t> ids;
  ids.reserve(playlist.size());
  for (std::size_t position = 0; position < playlist.size(); ++position) {
    const Json& entry = playlist[position];
    auto id = entry.is_object() ? entry.find("id") : entry.end();
    if (!entry.is_object() || id == entry.end() || !id->is_number_unsigned()) {
      return fail("mpv playlist entry " + std::to_string(position) + " did not expose a stable ID");
    }
    ids.push_back(id->get<std::uint64_t>());
  }
  return ids;
}

std::vector<std::string> retain_existing_paths(const std::vector<std::string>& paths) {
  std::vector<std::string> kept;
  std::copy_if(paths.begin(), paths.end(), std::back_inserter(kept),
               [](const std::string& path) { return path_exists(path); });
  return kept;
}

std::vector<std::string> restorable_sources(const std::vector<std::string>& queue) {
  std::vector<std::string> kept;
  std::copy_if(queue.begin(), queue.end(), std::back_inserter(kept), [](const std::string& source) {
    return is_remote_source(source) || path_exists(source);
  });
  return kept;
}

bool has_remote_source(const std::vector<std::string>& queue, const std::vector<std::string>& base_queue) {
  auto any_remote = [](const std::vector<std::string>& list) {
    return std::any_of(list.begin(), list.end(), [](const std::string& s) { return is_remote_source(s); });
  };
  return any_remote(queue) || any_remote(base_queue);
}

Status MpvController::validate_source_for_load(std::string_view source) const {
  return mpv::validate_source_for_load(source, http_authorization_);
}

Status MpvController::validate_sources(const std::vector<std::string>& sources) const {
  for (const auto& source : sources) MPV_CHECK(validate_source_for_load(source));
  return {};
}

Status MpvController::write_playlist(const std::vector<std::string>& sources) const {
  std::string text;
  for (const auto& source : sources) {
    text += source;
    text += '\n';
  }
  return with_context(write_whole_file(playlist_path_, text), "Failed to write playlist at " + playlist_path_.string());
}

Status MpvController::set_playback_request_id(IpcConnection& connection,
                                              std::optional<std::uint64_t> request_id) {
  return write_request_id(connection, features_, request_id);
}

Status MpvController::bind_all_playlist_entries(IpcConnection& connection,
                                                std::optional<std::uint64_t> request_id,
                                                std::size_t expected_count) {
  if (!request_id) return {};
  auto ids = current_entry_ids(connection);
  if (!ids) return std::unexpected(std::move(ids.error()));
  if (ids->size() != expected_count) {
    return fail("mpv loaded " + std::to_string(ids->size()) + " of " + std::to_string(expected_count) +
                " requested playlist entries");
  }
  return write_request_bindings(connection, features_, *ids, request_id);
}

Status MpvController::bind_current_playlist_entries(IpcConnection& connection,
                                                    std::optional<std::uint64_t> request_id,
                                                    std::optional<std::size_t> index_to_check) {
  auto ids = current_entry_ids(connection);
  if (!ids) return std::unexpected(std::move(ids.error()));
  if (index_to_check && *index_to_check >= ids->size()) {
    return fail("mpv playlist does not contain entry " + std::to_string(*index_to_check));
  }
  return write_request_bindings(connection, features_, *ids, request_id);
}

Result<std::vector<std::uint64_t>> MpvController::current_entry_ids(IpcConnection& connection) {
  auto count = command(connection, Json::array({"get_property", "playlist-count"}));
  if (!count) return std::unexpected(std::move(count.error()));
  if (const auto& mirrored = playlist_.ids();
      mirrored && count->is_number_unsigned() && count->get<std::size_t>() == mirrored->size()) {
    return *mirrored;
  }
  auto playlist = list_property(connection, "playlist");
  if (!playlist) return std::unexpected(std::move(playlist.error()));
  auto ids = playlist_entry_ids(*playlist);
  if (ids) playlist_.set(*ids);
  return ids;
}

Result<Json> MpvController::edit_playlist(IpcConnection& connection, const Json& command_args) {
  auto answer = command(connection, command_args);
  if (!answer) playlist_.forget();
  return answer;
}

Status MpvController::replace_and_play(const Json& load_args, const std::vector<std::string>* batch) {
  auto connection = connect_or_restart_for_load();
  if (!connection) return std::unexpected(std::move(connection.error()));
  MPV_CHECK(set_playback_request_id(*connection, std::nullopt));
  if (batch) MPV_CHECK(write_playlist(*batch));
  auto loaded = edit_playlist(*connection, load_args);
  if (!loaded) return std::unexpected(std::move(loaded.error()));
  playlist_.replace(*loaded);
  MPV_CHECK(succeeded(command(*connection, Json::array({"set_property", "pause", false}))));
  current_request_id_.reset();
  return {};
}

Status MpvController::play(std::string_view source) {
  MPV_CHECK(validate_source_for_load(source));
  return replace_and_play(Json::array({"loadfile", source, "replace"}), nullptr);
}

Status MpvController::play_queue(const std::vector<std::string>& sources) {
  if (sources.empty()) return {};
  MPV_CHECK(validate_sources(sources));
  return replace_and_play(Json::array({"loadlist", playlist_path_.string(), "replace"}), &sources);
}

Result<IpcConnection> MpvController::prepare_batch_for_running_player(const std::vector<std::string>& sources) {
  MPV_CHECK(validate_sources(sources));
  // Written before connecting: the file is rewritten even without a player.
  MPV_CHECK(write_playlist(sources));
  auto connection = connect_existing();
  if (!connection) return connection;
  MPV_CHECK(apply_http_authorization_header_value(*connection, current_header_value()));
  return connection;
}

Status MpvController::append_queue(const std::vector<std::string>& sources) {
  if (sources.empty()) return {};
  auto connection = prepare_batch_for_running_player(sources);
  if (!connection) return std::unexpected(std::move(connection.error()));
  auto loaded = edit_playlist(*connection, Json::array({"loadlist", playlist_path_.string(), "append"}));
  if (!loaded) return std::unexpected(std::move(loaded.error()));
  playlist_.append(*loaded);
  return bind_current_playlist_entries(*connection, current_request_id_, std::nullopt);
}

// Players without "loadlist ... insert-at" get the batch appended and then
// moved, entry by entry, to `index`.
Status MpvController::load_appended_at(IpcConnection& connection, std::size_t index) {
  auto count_before = command(connection, Json::array({"get_property", "playlist-count"}));
  if (!count_before) return std::unexpected(std::move(count_before.error()));
  auto loaded = edit_playlist(connection, Json::array({"loadlist", playlist_path_.string(), "append"}));
  if (!loaded) return std::unexpected(std::move(loaded.error()));
  playlist_.append(*loaded);
  auto count_after = command(connection, Json::array({"get_property", "playlist-count"}));
  if (!count_after) return std::unexpected(std::move(count_after.error()));
  if (!count_before->is_number_unsigned() || !count_after->is_number_unsigned()) {
    return std::unexpected(property_parse_error("playlist-count", "invalid type, expected usize"));
  }
  const auto before = count_before->get<std::size_t>();
  const auto added = count_after->get<std::size_t>() - std::min(before, count_after->get<std::size_t>());
  if (index >= before) return {};
  for (std::size_t i = 0; i < added; ++i) {
    MPV_CHECK(succeeded(edit_playlist(connection, Json::array({"playlist-move", before + i, index + i}))));
    playlist_.move(before + i, index + i);
  }
  return {};
}

Status MpvController::insert_queue_at(const std::vector<std::string>& sources, std::size_t index) {
  if (sources.empty()) return {};
  auto connection = prepare_batch_for_running_player(sources);
  if (!connection) return std::unexpected(std::move(connection.error()));
  if (features_.loadlist_insert_at) {
    auto loaded = edit_playlist(*connection, Json::array({"loadlist", playlist_path_.string(), "insert-at", index}));
    if (!loaded) return std::unexpected(std::move(loaded.error()));
    playlist_.insert(index, *loaded);
  } else {
    MPV_CHECK(load_appended_at(*connection, index));
  }
  return bind_current_playlist_entries(*connection, current_request_id_, std::nullopt);
}

Status MpvController::play_queue_index(std::size_t index, std::optional<std::uint64_t> request_id) {
  auto connection = connect_existing();
  if (!connection) return std::unexpected(std::move(connection.error()));
  MPV_CHECK(apply_http_authorization_header_value(*connection, current_header_value()));
  MPV_CHECK(succeeded(command(*connection, Json::array({"stop", "keep-playlist"}))));
  MPV_CHECK(set_playback_request_id(*connection, request_id));
  MPV_CHECK(bind_current_playlist_entries(*connection, request_id, index));
  MPV_CHECK(succeeded(command(*connection, Json::array({"playlist-play-index", index}))));
  MPV_CHECK(succeeded(command(*connection, Json::array({"set_property", "pause", false}))));
  current_request_id_ = request_id;
  return {};
}

Status MpvController::move_queue_index(std::size_t from, std::size_t to) {
  // mpv puts the entry in front of the one at its second argument; the web
  // UI names the place the entry must hold afterwards.
  const std::size_t target = from < to ? to + 1 : to;
  auto connection = connect_existing();
  if (!connection) return std::unexpected(std::move(connection.error()));
  MPV_CHECK(succeeded(edit_playlist(*connection, Json::array({"playlist-move", from, target}))));
  playlist_.move(from, target);
  return {};
}

Status MpvController::remove_queue_index(std::size_t index) {
  auto connection = connect_existing();
  if (!connection) return std::unexpected(std::move(connection.error()));
  MPV_CHECK(succeeded(edit_playlist(*connection, Json::array({"playlist-remove", index}))));
  playlist_.remove(index);
  return {};
}

Status MpvController::clear_queue() {
  // The player keeps the entry it plays; the next binding reads what is left.
  playlist_.forget();
  return send_on(connect_existing(), Json::array({"playlist-clear"}));
}

Status MpvController::sync_playback_session(const PlaybackSession& session,
                                            std::optional<std::uint64_t> request_id) {
  const auto sources = restorable_sources(session.queue_paths);
  if (sources.empty()) {
    MPV_CHECK(refresh_child_state());
    if (child_) {
      auto connection = connect_existing();
      if (!connection) return std::unexpected(std::move(connection.error()));
      MPV_CHECK(succeeded(edit_playlist(*connection, Json::array({"stop"}))));
      playlist_.clear();
    }
    current_request_id_.reset();
    return {};
  }
  MPV_CHECK(validate_sources(sources));
  auto connection = connect_or_restart_for_load();
  if (!connection) return std::unexpected(std::move(connection.error()));
  MPV_CHECK(write_playlist(sources));
  const std::size_t index = std::min<std::size_t>(session.current_index, sources.size() - 1);

  MPV_CHECK(succeeded(edit_playlist(*connection, Json::array({"stop"}))));
  playlist_.clear();
  MPV_CHECK(set_playback_request_id(*connection, request_id));
  auto loaded = edit_playlist(*connection, Json::array({"loadlist", playlist_path_.string(), "append"}));
  if (!loaded) return std::unexpected(std::move(loaded.error()));
  playlist_.append(*loaded);
  MPV_CHECK(bind_all_playlist_entries(*connection, request_id, sources.size()));
  MPV_CHECK(apply_repeat_mode(*connection, session.repeat_mode));
  MPV_CHECK(succeeded(command(*connection, Json::array({"set_property", "pause", true}))));
  MPV_CHECK(succeeded(command(*connection, Json::array({"playlist-play-index", index}))));
  if (session.position_seconds > 0 && wait_for_file_loaded(*connection) != LoadOutcome::ended) {
    MPV_CHECK(succeeded(
        command(*connection, Json::array({"seek", session.position_seconds, "absolute+exact"}))));
  }
  MPV_CHECK(succeeded(command(*connection, Json::array({"set_property", "pause", session.paused}))));
  current_request_id_ = request_id;
  return {};
}

}  // namespace dusklane::mpv
