// The seven playlist commands: each edits the store and answers the fresh
// library (the store's own list of playlists is not needed).

#include "db/playlists.hpp"
#include "library/command_support.hpp"

namespace dusklane::library {
namespace {

// Shared by the seven commands below, since each passes an edit of playlists and nothing else.
// Just the playlists flag is set and the other members keep their defaults, so a command that also
// wrote other rows would need a value of its own.
const LibraryRowsWritten kPlaylistRows{.playlists = true};

}  // namespace

TextResult<BootstrapPayload> create_playlist(const std::filesystem::path& db_path, const std::string& name,
                                             const std::vector<std::string>& track_paths,
                                             const std::optional<SavedPlaylistRule>& rule) {
  // The lambda captures the arguments by reference, so it may run only while this call is in
  // progress. An absent rule is handed on as absent, and the paths keep the caller's order.
  return edit_then_bootstrap(db_path, kPlaylistRows,
                             [&] { return db::create_playlist(db_path, name, track_paths, rule); });
}

// The playlist is picked by its id and the name is just the new value. Both are plain strings, so
// swapping them would still compile.
TextResult<BootstrapPayload> rename_playlist(const std::filesystem::path& db_path, const std::string& playlist_id,
                                             const std::string& name) {
  return edit_then_bootstrap(db_path, kPlaylistRows, [&] { return db::rename_playlist(db_path, playlist_id, name); });
}

TextResult<BootstrapPayload> delete_playlist(const std::filesystem::path& db_path, const std::string& playlist_id) {
  return edit_then_bootstrap(db_path, kPlaylistRows, [&] { return db::delete_playlist(db_path, playlist_id); });
}

// Takes the same argument types as replace_playlist_tracks, so the store function named in the
// lambda is what makes this an append.
TextResult<BootstrapPayload> append_tracks_to_playlist(const std::filesystem::path& db_path,
                                                       const std::string& playlist_id,
                                                       const std::vector<std::string>& track_paths) {
  return edit_then_bootstrap(db_path, kPlaylistRows,
                             [&] { return db::append_tracks_to_playlist(db_path, playlist_id, track_paths); });
}

// The entry is named by its index, not by its path. The index reaches the store as given, with no
// range check here.
TextResult<BootstrapPayload> remove_playlist_track(const std::filesystem::path& db_path, const std::string& playlist_id,
                                                   std::uint64_t index) {
  return edit_then_bootstrap(db_path, kPlaylistRows,
                             [&] { return db::remove_playlist_track(db_path, playlist_id, index); });
}

// Both indexes are of one type and are passed on in the order from, to. Reversing them would
// compile and ask for a different move.
TextResult<BootstrapPayload> move_playlist_track(const std::filesystem::path& db_path, const std::string& playlist_id,
                                                 std::uint64_t from_index, std::uint64_t to_index) {
  return edit_then_bootstrap(db_path, kPlaylistRows,
                             [&] { return db::move_playlist_track(db_path, playlist_id, from_index, to_index); });
}

// The given list is passed whole, and an empty one is forwarded like any other, with no special
// case here.
TextResult<BootstrapPayload> replace_playlist_tracks(const std::filesystem::path& db_path,
                                                     const std::string& playlist_id,
                                                     const std::vector<std::string>& track_paths) {
  return edit_then_bootstrap(db_path, kPlaylistRows,
                             [&] { return db::replace_playlist_tracks(db_path, playlist_id, track_paths); });
}

}  // namespace dusklane::library
