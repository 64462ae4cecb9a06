/*
 * Runs the page's commands in two steps: library sources and levelling gains are looked up first,
 * then one operation runs on the shared MpvController while the player lock is held. Failures from
 * the library, the database or the controller all come back as text through as_text. Commands that
 * load a whole queue set the server authorization first, then the gain, and load last, so the
 * player has both before it opens a source. Library paths and player sources are kept apart: gains
 * are looked up by library reference, while the controller receives sources.
 */
#include "mpv/commands.hpp"

#include <algorithm>
#include <cmath>

#include "db/settings.hpp"
#include "mpv/files.hpp"
#include "platform/text.hpp"

namespace dusklane::mpv {
namespace {

constexpr const char* kPoisonedPlayer = "Unable to acquire player state";

// Runs `operation` on the controller under the player lock; its result is
// the command's answer.
template <class Operation>
auto with_player(PlayerLock& player, Operation&& operation)
    -> decltype(as_text(operation(std::declval<MpvController&>()))) {
  // The guard stays alive until the operation has returned, so several controller calls in one
  // lambda form a single step that no other command can interleave with.
  auto guard = player.lock();
  if (!guard) return std::unexpected(std::string(kPoisonedPlayer));
  return as_text(operation(**guard));
}

// A controller operation that needs nothing but the lock.
template <class Operation>
TextResult<void> simple(PlayerLock& player, Operation&& operation) {
  return with_player(player, std::forward<Operation>(operation));
}

// One remote source is enough, because the authorization is bound for the player as a whole. An
// empty list gives false.
bool any_remote(const std::vector<std::string>& sources) {
  return std::any_of(sources.begin(), sources.end(), [](const std::string& s) { return is_remote_source(s); });
}

// Order and length are kept, so position i here is position i in the entries.
// sync_playback_session relies on that when it picks the current entry by index.
std::vector<std::string> sources_of(const std::vector<PlayerEntry>& entries) {
  std::vector<std::string> sources;
  sources.reserve(entries.size());
  for (const PlayerEntry& entry : entries) sources.push_back(entry.source);
  return sources;
}

}  // namespace

// Yields three outcomes. Levelling off gives no gain and keep_filter false; levelling on with a
// missing or blank reference gives no gain but keep_filter true; otherwise the library is asked
// for the gain. The commands call this before locking, so a failed lookup leaves the player
// untouched.
Result<LevelingGain> leveling_gain(LibraryAccess& library, const std::optional<std::string>& reference) {
  const bool enabled = library.settings().volume_leveling_enabled;
  LevelingGain leveling{std::nullopt, enabled};
  if (!reference || text::is_blank(*reference) || !enabled) return leveling;
  leveling.gain_db = TRY(library.track_gain_db(*reference));
  return leveling;
}

Status apply_leveling(MpvController& controller, const LevelingGain& leveling) {
  return controller.set_track_gain_db(leveling.gain_db, leveling.keep_filter);
}

Status configure_player_backend_access(LibraryAccess& library, MpvController& controller, bool needs_remote) {
  std::optional<PlayerAccess> access;
  // The library is asked for access only when something remote will load. If nothing remote loads,
  // or the library has no access to offer, both values are passed as empty, so a binding from an
  // earlier source does not stay in force.
  if (needs_remote) access = TRY(library.player_access());
  if (!access) return controller.set_http_authorization_header(std::nullopt, std::nullopt);
  return controller.set_http_authorization_header(access->origin, access->authorization);
}

// --- Playback and queue ------------------------------------------------------------

TextResult<void> play_track(PlayerLock& player, LibraryAccess& library, const std::string& path) {
  const std::string source = TRY(as_text(library.player_source(path)));
  // A remote source has no file to test, so only local ones are checked, and a bad file is
  // reported before the current playback is disturbed.
  if (!is_remote_source(source)) TRY(as_text(check_local_audio_file(source)));
  const LevelingGain leveling = TRY(as_text(leveling_gain(library, path)));
  return with_player(player, [&](MpvController& controller) -> Status {
    TRY(configure_player_backend_access(library, controller, is_remote_source(source)));
    TRY(apply_leveling(controller, leveling));
    return controller.play(source);
  });
}

TextResult<void> play_queue(PlayerLock& player, LibraryAccess& library, const std::vector<std::string>& paths) {
  const auto entries = TRY(as_text(library.player_entries(paths)));
  // Requested tracks may all have dropped out during the lookup. Stopping here keeps what is
  // playing now and guarantees that entries.front() below exists.
  if (entries.empty()) return std::unexpected(std::string("None of the requested tracks are available"));
  const std::vector<std::string> sources = sources_of(entries);
  const LevelingGain leveling = TRY(as_text(leveling_gain(library, entries.front().reference)));
  return with_player(player, [&](MpvController& controller) -> Status {
    // The whole queue is examined, not just its first entry: with a local file first and a stream
    // third, the header must already be bound when the player moves on by itself.
    TRY(configure_player_backend_access(library, controller, any_remote(sources)));
    TRY(apply_leveling(controller, leveling));
    return controller.play_queue(sources);
  });
}

namespace {

// Appending and inserting change no binding of a streaming source unless a
// new entry streams; a source that never streams clears one left behind.
template <class Load>
TextResult<void> extend_queue(PlayerLock& player, LibraryAccess& library, const std::vector<std::string>& paths,
                              Load&& load) {
  const std::vector<std::string> sources = sources_of(TRY(as_text(library.player_entries(paths))));
  return with_player(player, [&](MpvController& controller) -> Status {
    const bool remote = any_remote(sources);
    // When the library streams but the new entries do not, the binding is left alone, since
    // entries already queued may still need it.
    if (remote || !library.streams()) TRY(configure_player_backend_access(library, controller, remote));
    return load(controller, sources);
  });
}

}  // namespace

TextResult<void> append_queue(PlayerLock& player, LibraryAccess& library, const std::vector<std::string>& paths) {
  // No gain is set for appended or inserted tracks, because the current track goes on playing and
  // keeps its own.
  return extend_queue(player, library, paths,
                      [](MpvController& controller, const auto& sources) { return controller.append_queue(sources); });
}

TextResult<void> insert_queue_at(PlayerLock& player, LibraryAccess& library, const std::vector<std::string>& paths,
                                 std::uint64_t index) {
  return extend_queue(player, library, paths, [index](MpvController& controller, const auto& sources) {
    return controller.insert_queue_at(sources, index);
  });
}

TextResult<void> play_queue_index(PlayerLock& player, LibraryAccess& library, const std::filesystem::path& db_path,
                                  std::uint64_t index, std::uint64_t playback_request_id) {
  // A streaming source clears the gain; the page asks for the new entry's
  // gain once the player reports it.
  LevelingGain leveling;
  if (!library.streams()) {
    // The command carries only an index, so the track is found in the stored session. The gain
    // fits only while the saved queue has the same order as the player's playlist.
    const PlaybackSession session = TRY(as_text(db::load_playback_session(db_path)));
    std::optional<std::string> entry;
    // An index past the end is not an error here: with three saved paths, index 3 leaves the entry
    // empty and yields no gain. The controller still receives the index unchanged.
    if (index < session.queue_paths.size()) entry = session.queue_paths[index];
    leveling = TRY(as_text(leveling_gain(library, entry)));
  }
  return with_player(player, [&](MpvController& controller) -> Status {
    TRY(apply_leveling(controller, leveling));
    return controller.play_queue_index(index, playback_request_id);
  });
}

TextResult<void> move_queue_index(PlayerLock& player, std::uint64_t from_index, std::uint64_t to_index) {
  // Capturing by reference works here and in the commands below because with_player runs the
  // lambda before it returns.
  return simple(player, [&](MpvController& c) { return c.move_queue_index(from_index, to_index); });
}
TextResult<void> remove_queue_index(PlayerLock& player, std::uint64_t index) {
  return simple(player, [&](MpvController& c) { return c.remove_queue_index(index); });
}
TextResult<void> clear_queue(PlayerLock& player) {
  return simple(player, [](MpvController& c) { return c.clear_queue(); });
}
TextResult<void> pause_playback(PlayerLock& player) {
  return simple(player, [](MpvController& c) { return c.pause(); });
}
TextResult<void> resume_playback(PlayerLock& player) {
  return simple(player, [](MpvController& c) { return c.resume(); });
}
TextResult<void> stop_playback(PlayerLock& player) {
  return simple(player, [](MpvController& c) { return c.stop(); });
}
TextResult<void> seek_playback(PlayerLock& player, double position_seconds) {
  return simple(player, [&](MpvController& c) { return c.seek_to(position_seconds); });
}
TextResult<void> set_playback_volume(PlayerLock& player, double volume_percent) {
  return simple(player, [&](MpvController& c) { return c.set_volume(volume_percent); });
}
TextResult<void> set_playback_muted(PlayerLock& player, bool muted) {
  return simple(player, [&](MpvController& c) { return c.set_muted(muted); });
}
TextResult<void> set_audio_device(PlayerLock& player, const std::string& device_name) {
  return simple(player, [&](MpvController& c) { return c.set_audio_device(device_name); });
}
TextResult<void> set_repeat_mode(PlayerLock& player, RepeatMode repeat_mode) {
  return simple(player, [&](MpvController& c) -> Status {
    // apply_repeat_mode needs an open connection, so one is made here. This starts a player when
    // none is running.
    auto connection = TRY(c.connect_or_spawn());
    return c.apply_repeat_mode(connection, repeat_mode);
  });
}

TextResult<PlaybackState> get_playback_state(PlayerLock& player) {
  return with_player(player, [](MpvController& controller) { return controller.playback_state(); });
}

// --- Session ----------------------------------------------------------------------------

TextResult<PlaybackSession> save_playback_session(LibraryAccess& library, const std::filesystem::path& db_path,
                                                  const PlaybackSession& session) {
  PlaybackSession saved = TRY(as_text(db::save_playback_session(db_path, session)));
  // Reached only after the database write succeeded. The library gets the session as it was passed
  // in, while the answer is what the database returned.
  library.share_playback_session(session);
  return saved;
}

TextResult<void> sync_playback_session(PlayerLock& player, LibraryAccess& library, const PlaybackSession& session,
                                       std::uint64_t playback_request_id) {
  // Local files that are gone drop out; server references map one to one.
  const auto queue = TRY(as_text(library.player_entries(session.queue_paths)));
  PlaybackSession loaded = session;
  loaded.queue_paths = sources_of(queue);
  loaded.base_queue_paths = TRY(as_text(library.player_sources(session.base_queue_paths)));
  // The index is not moved to follow its entry when files before it were
  // dropped; the page restores its own queue by the same rule.
  loaded.current_index = queue.empty() ? 0 : std::min<std::uint64_t>(session.current_index, queue.size() - 1);
  // Negative and NaN positions fail the comparison with zero; infinity is what needs the isfinite
  // test. So -3 becomes 0.0 and 12.5 stays.
  loaded.position_seconds = std::isfinite(session.position_seconds) && session.position_seconds > 0
                                ? session.position_seconds
                                : 0.0;
  std::optional<std::string> current;
  // Uses the clamped index, so the gain belongs to the entry that will be loaded: with saved index
  // 4 and three files left, min(4, 2) selects queue[2]. An empty queue has no entry to read and
  // gets no gain.
  if (!queue.empty()) current = queue[loaded.current_index].reference;

  // The base queue counts too, so a stream found only there still gets the authorization bound.
  const bool needs_remote = has_remote_source(loaded.queue_paths, loaded.base_queue_paths);
  const LevelingGain leveling = TRY(as_text(leveling_gain(library, current)));
  return with_player(player, [&](MpvController& controller) -> Status {
    TRY(configure_player_backend_access(library, controller, needs_remote));
    TRY(apply_leveling(controller, leveling));
    return controller.sync_playback_session(loaded, playback_request_id);
  });
}

// --- Levelling -------------------------------------------------------------------------

TextResult<void> apply_volume_leveling_for_track(PlayerLock& player, LibraryAccess& library,
                                                 const std::optional<std::string>& path) {
  std::optional<std::string> expected_source;
  // The controller reports what is playing as a player source, so the library path is translated
  // before the two can be compared. The value is set exactly when a path was given, which the
  // dereference below depends on.
  if (path) expected_source = TRY(as_text(library.player_source(*path)));
  const LevelingGain leveling = TRY(as_text(leveling_gain(library, path)));
  return with_player(player, [&](MpvController& controller) -> Status {
    // Without a path there is no track to compare with, so the result, which holds no gain, is
    // applied to whatever is playing.
    if (!path) return apply_leveling(controller, leveling);
    const auto playing = TRY(controller.current_path());
    // A stale request: the player has moved on, or not got there yet.
    if (!playing || *playing != *expected_source) return {};
    return apply_leveling(controller, leveling);
  });
}

}  // namespace dusklane::mpv
