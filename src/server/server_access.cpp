/*
 * Serves library operations from the library server. A load fetches the bootstrap, then stores it
 * under an order that keeps an older load from replacing a newer one. Edits, scans and root
 * changes are refused with a fixed text before any request or database write, while the playback
 * lookups combine the server settings with what the local database holds. Errors from the helpers
 * are turned into plain text on the way out.
 */
#include "server/server_access.hpp"

#include "db/offline.hpp"
#include "net/http/backend_error.hpp"
#include "server/routes.hpp"
#include "server/stream_sources.hpp"
#include "server/track_gain.hpp"

namespace dusklane::server {
namespace {

constexpr const char* kEditUnavailable = "This edit is not available in backend mode yet";

template <class T>
TextResult<T> refuse(const char* text = kEditUnavailable) {
  return std::unexpected(std::string(text));
}

}  // namespace

bool is_server_track_reference(std::string_view text) { return text.starts_with(kServerTrackPrefix); }

TextResult<BootstrapPayload> ServerLibraryAccess::load_library() {
  // Without a shared order the load gets one of its own, where no other load competes with it.
  // `alone` lives to the end of the method, so the reference to it stays valid.
  LibraryLoadOrder alone;
  LibraryLoadOrder& order = loads_.order ? *loads_.order : alone;
  // The ticket is taken before the request, so loads rank by when they began, not by when their
  // answers arrive. If A begins before B but B is stored first, A's late answer is dropped and A
  // returns what the cache holds.
  const std::uint64_t ticket = order.begin();
  auto loaded = load_backend_bootstrap(settings());
  if (!loaded) {
    std::string failure = error_text(loaded.error());
    if (!net::http::backend_connectivity_error(failure)) {
      return std::unexpected(
          "Dusklane Audio Library couldn't initialize backend mode. Reconnect the backend or review the backend "
          "settings, then try again. Details: " + failure);
    }
    // Unreachable: the text goes as it is, so callers can tell; the cached
    // library and the local session stay as they were.
    return std::unexpected(std::move(failure));
  }
  // An unset callback counts as no session change waiting. It is asked after the download, so a
  // change made while the request ran can still be seen.
  const bool waiting = loads_.session_change_waiting && loads_.session_change_waiting();
  // This error is a placeholder that the lambda replaces. It remains only when the lambda does not
  // run, and then `newest` is false and it is not returned.
  TextResult<BootstrapPayload> finalized = std::unexpected(std::string());
  const bool newest = order.store_if_newest(ticket, [&] {
    finalized = as_text(finalize_loaded_backend_bootstrap(db_path_, std::move(*loaded), waiting));
  });
  // `newest` says only that this load's turn came; storing may still have failed, and that error
  // is returned here too.
  if (newest) return finalized;
  // A later load was stored first: answer what it stored.
  if (auto cached = load_cached_backend_bootstrap_state(db_path_, settings())) return std::move(cached->bootstrap);
  return std::unexpected(std::string("Failed to read backend bootstrap cache"));
}

TextResult<BootstrapPayload> ServerLibraryAccess::scan_library(const std::string&) {
  return refuse<BootstrapPayload>(
      "Use the Dusklane Audio Library backend library scan instead of local folder import in backend mode");
}
TextResult<BootstrapPayload> ServerLibraryAccess::remove_library_root(const std::string&) {
  return refuse<BootstrapPayload>("Manage library roots from the Dusklane Audio Library backend in backend mode");
}
TextResult<std::vector<std::string>> ServerLibraryAccess::missing_library_roots() {
  return std::vector<std::string>{};  // the server keeps its own folders
}
TextResult<BootstrapPayload> ServerLibraryAccess::run_maintenance(const EventSink&) {
  return refuse<BootstrapPayload>(
      "Run scans from the Dusklane Audio Library backend instead of desktop maintenance in backend mode");
}

// From here to set_album_primary_genre the arguments go unread and each method returns the same
// refusal, so no edit changes the database or reaches the server.
TextResult<void> ServerLibraryAccess::record_play(const std::string&) { return refuse<void>(); }
TextResult<BootstrapPayload> ServerLibraryAccess::set_track_rating(const std::string&, std::optional<std::int64_t>) {
  return refuse<BootstrapPayload>();
}
TextResult<BootstrapPayload> ServerLibraryAccess::set_track_favorite(const std::string&, bool) {
  return refuse<BootstrapPayload>();
}

TextResult<BootstrapPayload> ServerLibraryAccess::create_playlist(const std::string&, const std::vector<std::string>&,
                                                                  const std::optional<SavedPlaylistRule>&) {
  return refuse<BootstrapPayload>();
}
TextResult<BootstrapPayload> ServerLibraryAccess::rename_playlist(const std::string&, const std::string&) {
  return refuse<BootstrapPayload>();
}
TextResult<BootstrapPayload> ServerLibraryAccess::delete_playlist(const std::string&) {
  return refuse<BootstrapPayload>();
}
TextResult<BootstrapPayload> ServerLibraryAccess::append_tracks_to_playlist(const std::string&,
                                                                            const std::vector<std::string>&) {
  return refuse<BootstrapPayload>();
}
TextResult<BootstrapPayload> ServerLibraryAccess::remove_playlist_track(const std::string&, std::uint64_t) {
  return refuse<BootstrapPayload>();
}
TextResult<BootstrapPayload> ServerLibraryAccess::move_playlist_track(const std::string&, std::uint64_t,
                                                                      std::uint64_t) {
  return refuse<BootstrapPayload>();
}
TextResult<BootstrapPayload> ServerLibraryAccess::replace_playlist_tracks(const std::string&,
                                                                          const std::vector<std::string>&) {
  return refuse<BootstrapPayload>();
}

TextResult<BootstrapPayload> ServerLibraryAccess::save_album_genre(const std::string&,
                                                                   const std::optional<std::string>&,
                                                                   const std::vector<std::string>&,
                                                                   const std::optional<std::string>&,
                                                                   MetadataEditMode) {
  return refuse<BootstrapPayload>();
}
TextResult<BootstrapPayload> ServerLibraryAccess::save_album_source_tags(const std::string&,
                                                                         const std::optional<std::string>&,
                                                                         const std::vector<std::string>&,
                                                                         const std::vector<std::string>&,
                                                                         MetadataEditMode) {
  return refuse<BootstrapPayload>();
}
TextResult<BootstrapPayload> ServerLibraryAccess::set_album_primary_genre(const std::string&,
                                                                          const std::optional<std::string>&,
                                                                          const std::optional<std::string>&) {
  return refuse<BootstrapPayload>();
}

TextResult<std::vector<PlayerEntry>> ServerLibraryAccess::player_entries(const std::vector<std::string>& references) {
  // Entry i pairs reference i with source i, so backend_stream_urls has to give one source per
  // reference in the same order. If it fails, the whole batch fails and no entry is returned.
  std::vector<std::string> sources = TRY(as_text(backend_stream_urls(settings(), db_path_, references)));
  std::vector<PlayerEntry> entries;
  entries.reserve(references.size());
  for (std::size_t i = 0; i < references.size(); ++i) entries.push_back({references[i], std::move(sources[i])});
  return entries;
}

TextResult<std::string> ServerLibraryAccess::player_source(const std::string& reference) {
  // A reference without the server prefix is its own source and is returned before the database is
  // read, so a database failure cannot affect it.
  if (!is_server_track_reference(reference)) return reference;
  const OfflineCopies copies = TRY(as_text(offline_copies(db_path_)));
  return as_text(backend_playback_source_for_track(settings(), copies, reference));
}

TextResult<std::optional<PlayerAccess>> ServerLibraryAccess::player_access() {
  return as_text(player_backend_access(settings(), true));
}

// The stored gain comes first, looked up by the kind of track. Only a server track with none
// stored leads to a request; a local track with none gives an empty value, which is a success. A
// database failure ends the method without asking the server.
TextResult<std::optional<float>> ServerLibraryAccess::track_gain_db(const std::string& reference) {
  const bool server_track = is_server_track_reference(reference);
  const auto stored = TRY(as_text(server_track ? db::get_backend_track_loudness_gain(db_path_, reference)
                                              : db::get_track_loudness_gain(db_path_, reference)));
  if (stored || !server_track) return stored;
  return as_text(get_backend_track_gain(settings(), reference));
}

// The caller gets nothing back: without a callback the session is silently not shared.
void ServerLibraryAccess::share_playback_session(const PlaybackSession& session) {
  if (share_session_) share_session_(session);
}

}  // namespace dusklane::server
