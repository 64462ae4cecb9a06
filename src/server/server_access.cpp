#include "server/server_access.hpp"

#include "db/offline.hpp"

namespace dusklane::server {
namespace {

constexpr std::string_view kTrackReferencePrefix = "tessan-track:";
constexpr const char* kNoServerClient = "The library server client is not available in this build";
constexpr const char* kEditUnavailable = "This edit is not available in backend mode yet";

template <class T>
TextResult<T> refuse(const char* text = kEditUnavailable) {
  return std::unexpected(std::string(text));
}

}  // namespace

bool is_server_track_reference(std::string_view text) { return text.starts_with(kTrackReferencePrefix); }

TextResult<BootstrapPayload> ServerLibraryAccess::load_library() {
  return refuse<BootstrapPayload>(
      "Dusklane Audio Library couldn't initialize backend mode. Reconnect the backend or review the "
      "backend settings, then try again. Details: the library server client is not available in this build");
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

TextResult<std::vector<PlayerEntry>> ServerLibraryAccess::player_entries(const std::vector<std::string>&) {
  return refuse<std::vector<PlayerEntry>>(kNoServerClient);
}

TextResult<std::string> ServerLibraryAccess::player_source(const std::string& reference) {
  if (is_server_track_reference(reference)) return refuse<std::string>(kNoServerClient);
  return reference;
}

TextResult<std::optional<PlayerAccess>> ServerLibraryAccess::player_access() { return std::nullopt; }

TextResult<std::optional<float>> ServerLibraryAccess::track_gain_db(const std::string& reference) {
  const bool server_track = is_server_track_reference(reference);
  const auto stored = TRY(as_text(server_track ? db::get_backend_track_loudness_gain(db_path_, reference)
                                              : db::get_track_loudness_gain(db_path_, reference)));
  if (stored || !server_track) return stored;
  return refuse<std::optional<float>>(kNoServerClient);
}

void ServerLibraryAccess::share_playback_session(const PlaybackSession& session) {
  if (share_session_) share_session_(session);
}

}  // namespace dusklane::server
