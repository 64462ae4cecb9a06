/*
 * Serves the library calls by talking to a server, with the local database as cache. Loads pass
 * through load_live, which draws a ticket, fetches, and stores the result in the order the loads
 * were requested. Blocking edits hand run_blocking_edit a step that sends the change and, where
 * one is given, a patch that shows it in a library copy; playlist track edits first reload the
 * server's list. Album genre and source tag edits work the other way round: they change the cached
 * library, answer from it and leave the sending to a background write-back.
 */
#include "server/backend_access.hpp"

#include <algorithm>
#include <string_view>
#include <unordered_set>

#include "db/offline.hpp"
#include "net/http/backend_auth.hpp"
#include "net/http/transport_error.hpp"
#include "server/album_writeback.hpp"
#include "server/offline_library.hpp"
#include "server/blocking_edits.hpp"
#include "server/credentials.hpp"
#include "server/metadata_refresh.hpp"
#include "server/playlist_operations.hpp"
#include "server/routes.hpp"
#include "server/stream_sources.hpp"
#include "server/track_gain.hpp"
#include "server/track_operations.hpp"
#include "server/track_tempo.hpp"

namespace dusklane::server {
namespace {

// Shows a saved change in a library copy (when the server's own copy could
// not be had): on the track with that reference, or the playlist with that id.
template <class Change>
void change_track(BootstrapPayload& library, const std::string& reference, Change change) {
  library.library.tracks.edit_matching([&](const Track& track) { return track.path == reference; }, change);
}
template <class Change>
void change_playlist(BootstrapPayload& library, const std::string& playlist_id, Change change) {
  // The loop does not stop at the first match, so an id held twice is changed twice; an unknown id
  // leaves the copy as it was.
  for (SavedPlaylist& playlist : library.playlists) {
    if (playlist.id == playlist_id) change(playlist);
  }
}

}  // namespace

// A payload cannot say that it is the offline library: here an unreachable
// server is the error it is.
Result<BootstrapPayload> BackendLibraryAccess::load_library() {
  LiveLoad loaded = TRY(load_live());
  // A successful load_live fills exactly one of the two members, so a missing library means that
  // the error dereferenced here is present.
  if (!loaded.library) return fail(std::move(*loaded.unreachable));
  return std::move(*loaded.library);
}

Result<AppBootstrapState> BackendLibraryAccess::load_library_state() {
  // Only a connectivity failure reaches the offline fallback below. Other load errors leave
  // through TRY, so a refused login, say, is not hidden behind the downloaded tracks.
  LiveLoad loaded = TRY(load_live());
  if (loaded.library) return AppBootstrapState{std::move(*loaded.library), std::nullopt, false};
  // Unreachable: the downloaded tracks of this server and user. The cached
  // library and the local session stay as they were.
  return load_offline_backend_state(db_path_, settings());
}

// Separates two kinds of failure for its callers: a server that cannot be reached is returned as a
// successful LiveLoad holding the error, while every other failure is an error of the call itself.
// load_library and load_library_state rely on this to treat the first kind differently.
Result<BackendLibraryAccess::LiveLoad> BackendLibraryAccess::load_live() {
  // Drawn before the fetch, so loads are ranked by when they started and not by when the server
  // answered. If load A starts before load B but finishes after it, A still counts as the older
  // one.
  const std::uint64_t ticket = load_order(loads_).begin();
  auto loaded = load_backend_bootstrap(settings(), loads_.reuse.get());
  if (!loaded) {
    if (net::http::is_connectivity_failure(loaded.error())) return LiveLoad{std::nullopt, std::move(loaded.error())};
    // The text must be taken before the error is moved from in the next statement.
    const std::string details = error_text(loaded.error());
    return fail(std::move(loaded.error())
                    .context("Dusklane Audio Library couldn't initialize backend mode. Reconnect the backend or "
                             "review the backend settings, then try again. Details: " +
                             details));
  }
  // The hook is optional, and calling an empty std::function would throw. It runs before the
  // library is stored, so it is told of this read even when a newer load wins below.
  if (loads_.session_read) loads_.session_read(settings());
  // Of two loads the later request wins: an older one answers what the newer stored.
  return LiveLoad{
      TRY(store_newest_library(db_path_, settings(), loads_, ticket, std::move(*loaded), CacheWrite::before_answer)),
      {}};
}

// Refused without asking the server; the folder is not looked at.
Result<BootstrapPayload> BackendLibraryAccess::scan_library(const std::string&) {
  return fail("Use the Dusklane Audio Library backend library scan instead of local folder import in backend mode");
}
Result<BootstrapPayload> BackendLibraryAccess::remove_library_root(const std::string&) {
  return fail("Manage library roots from the Dusklane Audio Library backend in backend mode");
}
Result<std::vector<std::string>> BackendLibraryAccess::missing_library_roots() {
  return std::vector<std::string>{};  // the server keeps its own folders
}
Result<BootstrapPayload> BackendLibraryAccess::run_maintenance(const EventSink&) {
  return fail("Run scans from the Dusklane Audio Library backend instead of desktop maintenance in backend mode");
}

// --- Edits: each goes to the server; the answer is the library reloaded after it.

EditContext BackendLibraryAccess::edit_context() const { return {db_path_, settings(), loads_, edit_clients_}; }

// A play returns no library, so this uses run_backend_change with a send step alone: nothing is
// patched here for the caller to show.
Result<void> BackendLibraryAccess::record_play(const std::string& reference) {
  return run_backend_change(edit_context(),
                            [&](const EditTarget& server) { return record_backend_play(server, reference); });
}

Result<BootstrapPayload> BackendLibraryAccess::set_track_rating(const std::string& reference,
                                                                std::optional<std::int64_t> rating) {
  // Both callbacks hold references to this call's arguments, so run_blocking_edit must be finished
  // with them when it returns. The same holds for the other edits built this way.
  return run_blocking_edit(
      edit_context(), [&](const EditTarget& server) { return send_backend_track_rating(server, reference, rating); },
      [&](BootstrapPayload& library) {
        // The library copy holds 1 to 5 stars or no rating at all: 7 becomes 5, while -2, 0 and an
        // absent rating all become 0 and then none. The send step above is handed the rating as
        // the caller gave it.
        const std::int64_t stars = std::clamp<std::int64_t>(rating.value_or(0), 0, 5);
        change_track(library, reference,
                     [&](Track& track) { track.rating = stars > 0 ? std::optional(stars) : std::nullopt; });
      });
}

Result<BootstrapPayload> BackendLibraryAccess::set_track_favorite(const std::string& reference, bool favorite) {
  return run_blocking_edit(
      edit_context(),
      [&](const EditTarget& server) { return send_backend_track_favorite(server, reference, favorite); },
      [&](BootstrapPayload& library) {
        change_track(library, reference, [&](Track& track) { track.is_favorite = favorite; });
      });
}

// The server keeps no rule: the new playlist is a plain one of the given tracks.
Result<BootstrapPayload> BackendLibraryAccess::create_playlist(const std::string& name,
                                                               const std::vector<std::string>& references,
                                                               const std::optional<SavedPlaylistRule>&) {
  // The empty last argument means no patch: this call knows the name and tracks of the new
  // playlist but no id under which a library copy could list it.
  return run_blocking_edit(
      edit_context(), [&](const EditTarget& server) { return create_backend_playlist(server, name, references); }, {});
}

Result<BootstrapPayload> BackendLibraryAccess::rename_playlist(const std::string& playlist_id,
                                                               const std::string& name) {
  return run_blocking_edit(
      edit_context(), [&](const EditTarget& server) { return rename_backend_playlist(server, playlist_id, name); },
      [&](BootstrapPayload& library) {
        change_playlist(library, playlist_id, [&](SavedPlaylist& playlist) { playlist.name = name; });
      });
}

Result<BootstrapPayload> BackendLibraryAccess::delete_playlist(const std::string& playlist_id) {
  return run_blocking_edit(
      edit_context(), [&](const EditTarget& server) { return delete_backend_playlist(server, playlist_id); },
      [&](BootstrapPayload& library) {
        // Removes each playlist with that id; when the copy has none, it stays unchanged.
        std::erase_if(library.playlists, [&](const SavedPlaylist& p) { return p.id == playlist_id; });
      });
}

Result<BootstrapPayload> BackendLibraryAccess::append_tracks_to_playlist(const std::string& playlist_id,
                                                                         const std::vector<std::string>& references) {
  // The lambda names its return type because a bare {} gives the compiler nothing to deduce; here
  // it stands for success.
  return edit_playlist_tracks(playlist_id, [&](std::vector<std::string>& list) -> Status {
    append_playlist_entries(list, references);
    return {};
  });
}

Result<BootstrapPayload> BackendLibraryAccess::remove_playlist_track(const std::string& playlist_id,
                                                                     std::uint64_t index) {
  // The index is applied to the list just reloaded from the server, not to the one the caller last
  // saw. A failure from remove_playlist_entry stops the edit before the list is sent.
  return edit_playlist_tracks(playlist_id,
                              [&](std::vector<std::string>& list) { return remove_playlist_entry(list, index); });
}

Result<BootstrapPayload> BackendLibraryAccess::move_playlist_track(const std::string& playlist_id,
                                                                   std::uint64_t from_index, std::uint64_t to_index) {
  return edit_playlist_tracks(
      playlist_id, [&](std::vector<std::string>& list) { return move_playlist_entry(list, from_index, to_index); });
}

Result<BootstrapPayload> BackendLibraryAccess::replace_playlist_tracks(const std::string& playlist_id,
                                                                       const std::vector<std::string>& references) {
  // The reloaded list is overwritten whole, but the reload still comes first, so a failure to load
  // the library or to get this playlist's tracks from it also stops a replacement.
  return edit_playlist_tracks(playlist_id, [&](std::vector<std::string>& list) -> Status {
    list = references;
    return {};
  });
}

// The list is read from the server's library as it is now, never from the
// cached copy, so an edit made elsewhere since is not undone.
Result<BootstrapPayload> BackendLibraryAccess::edit_playlist_tracks(
    const std::string& playlist_id, const std::function<Status(std::vector<std::string>&)>& change) {
  // Lives outside both callbacks because the first fills it and the second reads it. The patch
  // thus shows exactly the list that was sent, and it is only meaningful after the send step has
  // run.
  std::vector<std::string> sent;
  return run_blocking_edit(
      edit_context(),
      [&](const EditTarget& server) -> Status {
        const BootstrapPayload current = TRY(server.reload());
        sent = TRY(playlist_track_paths(current, playlist_id));
        // A change that fails returns here, before anything is written to the server.
        TRY(change(sent));
        return replace_backend_playlist_tracks(server, playlist_id, sent);
      },
      [&](BootstrapPayload& library) {
        change_playlist(library, playlist_id, [&](SavedPlaylist& playlist) { playlist.track_paths = sent; });
      });
}

Result<BootstrapPayload> BackendLibraryAccess::save_album_genre(const std::string& album,
                                                                const std::optional<std::string>& album_artist,
                                                                const std::vector<std::string>& references,
                                                                const std::optional<std::string>& genre,
                                                                MetadataEditMode mode) {
  // The last member tells which kind of edit this is. An absent genre is passed on as absent and
  // not turned into an empty string.
  return edit_album({album, album_artist, references, mode, AlbumEdit::Genre{genre}});
}

Result<BootstrapPayload> BackendLibraryAccess::save_album_source_tags(const std::string& album,
                                                                      const std::optional<std::string>& album_artist,
                                                                      const std::vector<std::string>& references,
                                                                      const std::vector<std::string>& source_tags,
                                                                      MetadataEditMode mode) {
  return edit_album({album, album_artist, references, mode, AlbumEdit::SourceTags{source_tags}});
}

// Answered from the cached library with the edit shown; the server gets it
// in the background.
Result<BootstrapPayload> BackendLibraryAccess::edit_album(AlbumEdit edit) {
  // The edit starts from the cached library, so this call does not reload from the server; if the
  // cache cannot be loaded, nothing is edited or sent.
  BootstrapPayload library = TRY(load_cached_library_for_edit(db_path_, settings()));
  // Applied before the write-back is scheduled, so an edit that cannot be applied to the cached
  // tracks is never queued.
  TRY(apply_album_edit(library.library.tracks, edit));
  // Without the hook, no saved session is taken to be waiting.
  const bool waiting = loads_.session_change_waiting && loads_.session_change_waiting();
  BootstrapPayload answer = TRY(finalize_loaded_backend_bootstrap(db_path_, std::move(library), waiting));
  // Comes last for two reasons: a failure in any step above leaves nothing queued, and the edit is
  // moved from here, so apply_album_edit must already have read it. The result of the later
  // sending is not part of this answer.
  schedule_album_write_back({db_path_, settings(), std::move(edit), loads_, edit_clients_});
  return answer;
}

// Sent as an album genre with no tracks: only an album whose title and
// artist are unique on the server is changed.
Result<BootstrapPayload> BackendLibraryAccess::set_album_primary_genre(
    const std::string& album, const std::optional<std::string>& album_artist,
    const std::optional<std::string>& primary_genre) {
  const AlbumEdit edit{album, album_artist, {}, MetadataEditMode::tessan_only, AlbumEdit::Genre{primary_genre}};
  // Unlike save_album_genre, this waits for the send step and does not touch the cached library
  // first. No patch is given.
  return run_blocking_edit(edit_context(),
                           [&](const EditTarget& server) { return send_backend_album_edit(server, edit); }, {});
}

Result<std::vector<PlayerEntry>> BackendLibraryAccess::player_entries(const std::vector<std::string>& references) {
  std::vector<std::string> sources = TRY(backend_stream_urls(settings(), db_path_, references));
  std::vector<PlayerEntry> entries;
  entries.reserve(references.size());
  // Pairs by position, so backend_stream_urls has to return one source per reference in the same
  // order. Repeated references keep their own entries, and one error fails the whole batch.
  for (std::size_t i = 0; i < references.size(); ++i) entries.push_back({references[i], std::move(sources[i])});
  return entries;
}

Result<std::string> BackendLibraryAccess::player_source(const std::string& reference) {
  // A reference that is not the server's is its own source, so it is returned before the database
  // or the account is needed.
  if (!is_backend_track_reference(reference)) return reference;
  // Downloaded copies are looked up for the account in the settings, so those of another account
  // are not considered.
  const OfflineCopies copies = TRY(offline_copies(db_path_, backend_account(settings())));
  return backend_playback_source_for_track(settings(), copies, reference);
}

// Reuses player_entries and drops the references, so the order and length of the result are those
// of the input.
Result<std::vector<std::string>> BackendLibraryAccess::player_sources(const std::vector<std::string>& references) {
  std::vector<PlayerEntry> entries = TRY(player_entries(references));
  std::vector<std::string> sources;
  sources.reserve(entries.size());
  for (PlayerEntry& entry : entries) sources.push_back(std::move(entry.source));
  return sources;
}

Result<std::optional<PlayerAccess>> BackendLibraryAccess::player_access() {
  return player_backend_access(settings(), true);
}

Result<std::optional<float>> BackendLibraryAccess::track_gain_db(const std::string& reference) {
  const bool backend_track = is_backend_track_reference(reference);
  // The kind of reference picks the lookup, as gains for server tracks and local tracks are read
  // through separate database calls.
  const auto stored = TRY(backend_track ? db::get_backend_track_loudness_gain(db_path_, reference)
                                        : db::get_track_loudness_gain(db_path_, reference));
  // A local track ends here even with no stored gain, because only a server track can be asked of
  // the server.
  if (stored || !backend_track) return stored;
  return get_backend_track_gain(settings(), reference);
}

void BackendLibraryAccess::share_playback_session(const PlaybackSession& session) {
  if (share_session_) share_session_(session);
}

// Fails for every analysis; the argument only picks the message, with anything but bpm getting the
// loudness one.
Result<void> BackendLibraryAccess::check_library_analysis(LibraryAnalysis analysis) {
  if (analysis == LibraryAnalysis::bpm) {
    return fail("BPM analysis is available for local-folder libraries only.");
  }
  return fail("Loudness analysis is managed by Dusklane Audio Library backend in backend library mode.");
}

Result<std::vector<Track>> BackendLibraryAccess::album_tracks_for_refresh(
    const std::string& album, const std::optional<std::string>& album_artist) {
  return load_backend_album_tracks(settings(), album, album_artist);
}

// Reports only whether the send succeeded. No library is reloaded or patched here, so a caller
// that shows tracks must load them anew.
Result<void> BackendLibraryAccess::save_release_overrides(const std::vector<TrackMetadataOverride>& overrides) {
  return send_backend_metadata_refresh(settings(), overrides);
}

// The server's library as it is now: a track removed there since the page
// was drawn is not analysed.
Result<std::optional<std::string>> BackendLibraryAccess::first_unlisted_track(
    const std::vector<std::string>& references) {
  // load_library gives an error when the server is unreachable, so an offline list of downloaded
  // tracks is never mistaken for the full library.
  const BootstrapPayload current = TRY(load_library());
  // The set holds views of the path strings inside current, which therefore has to outlive it.
  std::unordered_set<std::string_view> listed;
  for (const Track& track : current.library.tracks) listed.insert(track.path);
  // Walks the references in the caller's order, so the first missing one is reported. An empty
  // list, like one with every track listed, gives none.
  for (const std::string& reference : references) {
    if (!listed.contains(reference)) return std::optional<std::string>(reference);
  }
  return std::optional<std::string>();
}

Result<std::optional<TrackStreams>> BackendLibraryAccess::analysis_streams(const std::vector<std::string>& references) {
  TrackStreams streams;
  // Either step failing fails the call, so a caller never gets track addresses without the
  // authorization header that goes with them.
  streams.authorization = TRY(net::http::backend_basic_authorization_header(backend_credentials(settings())));
  streams.tracks = TRY(track_streams(settings(), references));
  return streams;
}

Result<void> BackendLibraryAccess::save_detected_bpms(const std::vector<std::pair<std::string, std::int64_t>>& detected,
                                                      MetadataEditMode mode) {
  // Each number is widened to an optional because save_backend_track_bpms also accepts an absent
  // tempo, which adjust_track_bpm may pass.
  std::vector<std::pair<std::string, std::optional<std::int64_t>>> values;
  for (const auto& [reference, bpm] : detected) values.emplace_back(reference, bpm);
  return save_backend_track_bpms(settings(), values, mode);
}

Result<void> BackendLibraryAccess::save_track_bpm(const std::string& reference, std::int64_t bpm,
                                                  MetadataEditMode mode) {
  return save_backend_track_bpms(settings(), {{reference, bpm}}, mode);
}

Result<void> BackendLibraryAccess::adjust_track_bpm(const std::string& reference, TrackBpmAdjustment adjustment) {
  // The adjustment starts from the tempo the server holds now, so a value changed elsewhere since
  // the last load is the one adjusted.
  const BootstrapPayload current = TRY(load_library());
  const auto track = std::find_if(current.library.tracks.begin(), current.library.tracks.end(),
                                  [&](const Track& t) { return t.path == reference; });
  // An unknown reference stops here, before a tempo is worked out or sent.
  if (track == current.library.tracks.end()) {
    return fail("Track not found in the current backend library");
  }
  // The outcome may be no tempo at all; it is then sent as absent and not as zero.
  const std::optional<std::int64_t> bpm = TRY(adjusted_backend_bpm(track->bpm, adjustment));
  return save_backend_track_bpms(settings(), {{reference, bpm}}, MetadataEditMode::tessan_only);
}

}  // namespace dusklane::server
