// The queue mirrored as the player's playlist, and the playback request ids
// its entries are tagged with.

#include <algorithm>

#include "mpv/controller.hpp"
#include "mpv/files.hpp"

namespace dusklane::mpv {
namespace {

using json::Value;

bool all_fit_playlist_file(const std::vector<std::string>& sources) {
  return std::all_of(sources.begin(), sources.end(), [](const std::string& s) { return fits_playlist_file(s); });
}

}  // namespace

// Each id stands at its entry's playlist position. One entry without an id therefore fails the
// whole call, since skipping it would shift all later positions.
Result<std::vector<std::uint64_t>> playlist_entry_ids(const std::vector<Value>& playlist) {
  std::vector<std::uint64_t> ids;
  ids.reserve(playlist.size());
  for (std::size_t position = 0; position < playlist.size(); ++position) {
    const auto id = unsigned_member(playlist[position], "id");
    if (!id) return fail("mpv playlist entry " + std::to_string(position) + " did not expose a stable ID");
    ids.push_back(*id);
  }
  return ids;
}

std::vector<std::string> retain_existing_paths(const std::vector<std::string>& paths) {
  std::vector<std::string> kept;
  std::copy_if(paths.begin(), paths.end(), std::back_inserter(kept),
               [](const std::string& path) { return path_exists(path); });
  return kept;
}

// Only local paths are tested for existence; remote sources are kept untested. Order and
// duplicates are preserved.
std::vector<std::string> restorable_sources(const std::vector<std::string>& queue) {
  std::vector<std::string> kept;
  std::copy_if(queue.begin(), queue.end(), std::back_inserter(kept),
               [](const std::string& source) { return is_remote_source(source) || path_exists(source); });
  return kept;
}

bool has_remote_source(const std::vector<std::string>& queue, const std::vector<std::string>& base_queue) {
  auto any_remote = [](const std::vector<std::string>& list) {
    return std::any_of(list.begin(), list.end(), [](const std::string& s) { return is_remote_source(s); });
  };
  return any_remote(queue) || any_remote(base_queue);
}

Status MpvController::validate_source_for_load(std::string_view source) const {
  // The qualified name is needed: the member function hides the free function of the same name,
  // and an unqualified call would look up the member.
  return mpv::validate_source_for_load(source, http_authorization_);
}

// Stops at the first refused source. Callers run it before they connect, so a bad batch changes
// neither the playlist file nor the player.
Status MpvController::validate_sources(const std::vector<std::string>& sources) const {
  for (const auto& source : sources) TRY(validate_source_for_load(source));
  return {};
}

// Skipped sources leave no gap or marker, so line numbers in the file can differ from queue
// positions. If no source fits, the file is written empty.
Status MpvController::write_playlist(const std::vector<std::string>& sources) const {
  std::string text;
  for (const auto& source : sources) {
    if (!fits_playlist_file(source)) continue;  // loaded on its own (load_batch)
    text += source;
    text += '\n';
  }
  return with_context(write_whole_file(playlist_path_, text), "Failed to write playlist at " + playlist_path_.string());
}

Status MpvController::set_playback_request_id(IpcConnection& connection, std::optional<std::uint64_t> request_id) {
  return write_request_id(connection, features_, request_id);
}

// Used after a full load into an emptied player, where the entry count must equal the number of
// sources. Without a request id it returns at once and does not check the count.
Status MpvController::bind_all_playlist_entries(IpcConnection& connection, std::optional<std::uint64_t> request_id,
                                                std::size_t expected_count) {
  if (!request_id) return {};
  const auto ids = TRY(current_entry_ids(connection));
  if (ids.size() != expected_count) {
    return fail("mpv loaded " + std::to_string(ids.size()) + " of " + std::to_string(expected_count) +
                " requested playlist entries");
  }
  return write_request_bindings(connection, features_, ids, request_id);
}

// Unlike bind_all_playlist_entries, this passes an absent request id on as well. The optional
// index is checked before any binding is written, so an index past the end leaves the bindings as
// they were.
Status MpvController::bind_current_playlist_entries(IpcConnection& connection, std::optional<std::uint64_t> request_id,
                                                    std::optional<std::size_t> index_to_check) {
  const auto ids = TRY(current_entry_ids(connection));
  if (index_to_check && *index_to_check >= ids.size()) {
    return fail("mpv playlist does not contain entry " + std::to_string(*index_to_check));
  }
  return write_request_bindings(connection, features_, ids, request_id);
}

// The mirrored ids spare a read of the whole playlist, but they are used only if the player's own
// count agrees. With 3 mirrored ids, a count of 3 returns the mirror, while a count of 4 reads the
// list again and stores its ids. If an entry lacks an id, the error is returned and the mirror is
// not overwritten.
Result<std::vector<std::uint64_t>> MpvController::current_entry_ids(IpcConnection& connection) {
  const auto count = TRY(command(connection, {"get_property", "playlist-count"}));
  if (const auto& mirrored = playlist_.ids();
      mirrored && count.kind() == Value::Kind::unsigned_integer && count.as_u64() == mirrored->size()) {
    return *mirrored;
  }
  const auto playlist = TRY(list_property(connection, "playlist"));
  auto ids = playlist_entry_ids(playlist);
  if (ids) playlist_.set(*ids);
  return ids;
}

// Playlist edits go through here so that a failed one drops the mirror: after an error it is
// unknown whether the player made the change. On success the caller must apply the same edit to
// playlist_ itself.
Result<Value> MpvController::edit_playlist(IpcConnection& connection, Value::Array command_args) {
  auto answer = command(connection, std::move(command_args));
  if (!answer) playlist_.forget();
  return answer;
}

// The target is the position of the entry to be put in front of, as mpv counts it, not the final
// place. The mirror takes the same pair, so the two stay in step.
Status MpvController::move_entry(IpcConnection& connection, std::size_t from, std::size_t target) {
  TRY(edit_playlist(connection, {"playlist-move", integer(from), integer(target)}));
  playlist_.move(from, target);
  return {};
}

// Players without "loadlist ... insert-at" get the batch appended and then
// moved, entry by entry, to `index`.
Status MpvController::load_appended_at(IpcConnection& connection, std::size_t index) {
  const auto before = TRY(read_property<std::uint64_t>(connection, "playlist-count"));
  playlist_.append(TRY(edit_playlist(connection, {"loadlist", playlist_path_.string(), "append"})));
  const auto after = TRY(read_property<std::uint64_t>(connection, "playlist-count"));
  // The min keeps the unsigned subtraction from wrapping if the count has dropped between the two
  // reads.
  const auto added = after - std::min(before, after);
  // An index at or past the old end needs no moves, since appending has already put the batch
  // there.
  if (index >= before) return {};
  // Each move takes an entry from behind the insertion point to the front, so the next new entry
  // is still found at before + i. With 5 old entries, 3 new ones and index 2, the moves are 5 to
  // 2, 6 to 3 and 7 to 4.
  for (std::size_t i = 0; i < added; ++i) TRY(move_entry(connection, before + i, index + i));
  return {};
}

// Loads whatever the playlist file holds, so write_playlist must have run for the same batch
// first. No index means append.
Status MpvController::load_playlist_file(IpcConnection& connection, std::optional<std::size_t> index) {
  const std::string path = playlist_path_.string();
  if (!index) {
    playlist_.append(TRY(edit_playlist(connection, {"loadlist", path, "append"})));
  } else if (features_.loadlist_insert_at) {
    playlist_.insert(*index, TRY(edit_playlist(connection, {"loadlist", path, "insert-at", integer(*index)})));
  } else {
    TRY(load_appended_at(connection, *index));
  }
  return {};
}

Status MpvController::load_batch(IpcConnection& connection, const std::vector<std::string>& sources,
                                 std::optional<std::size_t> index) {
  if (all_fit_playlist_file(sources)) return load_playlist_file(connection, index);
  // The sources the file could not carry are loaded one at a time and moved
  // to their places, so that the playlist keeps the queue's order.
  const auto before = TRY(read_property<std::uint64_t>(connection, "playlist-count"));
  // An index past the end is cut to the current length: 9 in a playlist of 4 becomes 4.
  const std::size_t start = index ? std::min<std::size_t>(*index, before) : before;
  // When no source fits, the file is empty and is not loaded at all.
  if (std::any_of(sources.begin(), sources.end(), [](const std::string& s) { return fits_playlist_file(s); })) {
    TRY(load_playlist_file(connection, index ? std::optional(start) : std::nullopt));
  }
  // Going up through the queue means that all places before start + k are already right when
  // source k is handled. With A, B and C where only B does not fit, the file gives A, C; B is then
  // appended at 2 and moved to 1, giving A, B, C.
  for (std::size_t k = 0; k < sources.size(); ++k) {
    if (fits_playlist_file(sources[k])) continue;
    // The count before the append is also the position that the new entry will get.
    const auto last = TRY(read_property<std::uint64_t>(connection, "playlist-count"));
    playlist_.append(TRY(edit_playlist(connection, {"loadfile", sources[k], "append"})));
    if (last != start + k) TRY(move_entry(connection, last, start + k));
  }
  return {};
}

// The pause property outlives a load, so it is cleared explicitly. The request id is dropped
// because playback started this way belongs to no request.
Status MpvController::play_unrequested(IpcConnection& connection) {
  TRY(command(connection, {"set_property", "pause", false}));
  current_request_id_.reset();
  return {};
}

Status MpvController::play(std::string_view source) {
  TRY(validate_source_for_load(source));
  auto connection = TRY(connect_or_restart_for_load());
  // The player's request id is cleared before the load, so the new file does not start under the
  // id of an earlier request.
  TRY(set_playback_request_id(connection, std::nullopt));
  playlist_.replace(TRY(edit_playlist(connection, {"loadfile", source, "replace"})));
  return play_unrequested(connection);
}

Status MpvController::play_queue(const std::vector<std::string>& sources) {
  if (sources.empty()) return {};
  TRY(validate_sources(sources));
  auto connection = TRY(connect_or_restart_for_load());
  TRY(set_playback_request_id(connection, std::nullopt));
  TRY(write_playlist(sources));
  if (all_fit_playlist_file(sources)) {
    playlist_.replace(TRY(edit_playlist(connection, {"loadlist", playlist_path_.string(), "replace"})));
  } else {
    // A replacing load would start the first source of the file, which is
    // then not the queue's first: load into an emptied, idle player instead.
    TRY(edit_playlist(connection, {"stop"}));
    playlist_.clear();
    TRY(load_batch(connection, sources, std::nullopt));
    // Playback starts only after load_batch has put every source in its place, so entry 0 is the
    // queue's first source.
    TRY(command(connection, {"playlist-play-index", integer(0)}));
  }
  return play_unrequested(connection);
}

Result<IpcConnection> MpvController::prepare_batch_for_running_player(const std::vector<std::string>& sources) {
  TRY(validate_sources(sources));
  // Written before connecting: the file is rewritten even without a player.
  TRY(write_playlist(sources));
  auto connection = TRY(connect_existing());
  // The header is sent again before the batch is loaded, so that the player holds the current
  // value when it opens the new entries.
  TRY(apply_http_authorization_header_value(connection, current_header_value()));
  return connection;
}

Status MpvController::append_queue(const std::vector<std::string>& sources) {
  if (sources.empty()) return {};
  auto connection = TRY(prepare_batch_for_running_player(sources));
  TRY(load_batch(connection, sources, std::nullopt));
  // The entries just loaded have no binding yet. The whole playlist is bound again to the current
  // request, old entries included.
  return bind_current_playlist_entries(connection, current_request_id_, std::nullopt);
}

Status MpvController::insert_queue_at(const std::vector<std::string>& sources, std::size_t index) {
  if (sources.empty()) return {};
  auto connection = TRY(prepare_batch_for_running_player(sources));
  TRY(load_batch(connection, sources, index));
  return bind_current_playlist_entries(connection, current_request_id_, std::nullopt);
}

// Playback is stopped with the playlist kept, so nothing plays while the request id and the
// bindings change. An index past the end fails in the binding step, before the player is told to
// start. The member takes the new id only after every command has succeeded.
Status MpvController::play_queue_index(std::size_t index, std::optional<std::uint64_t> request_id) {
  auto connection = TRY(connect_existing());
  TRY(apply_http_authorization_header_value(connection, current_header_value()));
  TRY(command(connection, {"stop", "keep-playlist"}));
  TRY(set_playback_request_id(connection, request_id));
  TRY(bind_current_playlist_entries(connection, request_id, index));
  TRY(command(connection, {"playlist-play-index", integer(index)}));
  TRY(command(connection, {"set_property", "pause", false}));
  current_request_id_ = request_id;
  return {};
}

// In A B C D, moving 1 to 3 sends target 4 and gives A C D B. Moving 3 to 1 sends target 1 and
// gives A D B C.
Status MpvController::move_queue_index(std::size_t from, std::size_t to) {
  // mpv puts the entry in front of the one at its second argument; the web
  // UI names the place the entry must hold afterwards.
  const std::size_t target = from < to ? to + 1 : to;
  auto connection = TRY(connect_existing());
  return move_entry(connection, from, target);
}

Status MpvController::remove_queue_index(std::size_t index) {
  auto connection = TRY(connect_existing());
  TRY(edit_playlist(connection, {"playlist-remove", integer(index)}));
  // The mirror drops the entry only after the player has; a failed removal has already made
  // edit_playlist forget the mirror.
  playlist_.remove(index);
  return {};
}

Status MpvController::clear_queue() {
  // The player keeps the entry it plays; the next binding reads what is left.
  playlist_.forget();
  return send_on(connect_existing(), {"playlist-clear"});
}

// Restores a saved session into an emptied player. Entries are loaded and bound before playback is
// selected, and the request id is stored last, so an early return leaves the old value in the
// member.
Status MpvController::sync_playback_session(const PlaybackSession& session, std::optional<std::uint64_t> request_id) {
  const auto sources = restorable_sources(session.queue_paths);
  if (sources.empty()) {
    // With nothing to restore, a running player is emptied, but none is started for it.
    TRY(refresh_child_state());
    if (child_) {
      auto connection = TRY(connect_existing());
      TRY(edit_playlist(connection, {"stop"}));
      playlist_.clear();
    }
    current_request_id_.reset();
    return {};
  }
  TRY(validate_sources(sources));
  auto connection = TRY(connect_or_restart_for_load());
  TRY(write_playlist(sources));
  const std::size_t index = std::min<std::size_t>(session.current_index, sources.size() - 1);

  TRY(edit_playlist(connection, {"stop"}));
  playlist_.clear();
  TRY(set_playback_request_id(connection, request_id));
  TRY(load_batch(connection, sources, std::nullopt));
  // The count is checked against the sources, so a partly loaded queue fails here instead of being
  // played.
  TRY(bind_all_playlist_entries(connection, request_id, sources.size()));
  TRY(apply_repeat_mode(connection, session.repeat_mode));
  // Pausing before the entry is selected lets the file load and the seek happen without sound from
  // its start. The session's own pause state is set at the end.
  TRY(command(connection, {"set_property", "pause", true}));
  TRY(command(connection, {"playlist-play-index", integer(index)}));
  // A seek needs a loaded file, hence the wait. Position 0 needs neither, and if the file ended
  // instead of loading, the seek is skipped and the rest of the restore goes on.
  if (session.position_seconds > 0 && wait_for_file_loaded(connection) != LoadOutcome::ended) {
    TRY(command(connection, {"seek", session.position_seconds, "absolute+exact"}));
  }
  TRY(command(connection, {"set_property", "pause", session.paused}));
  current_request_id_ = request_id;
  return {};
}

}  // namespace dusklane::mpv
