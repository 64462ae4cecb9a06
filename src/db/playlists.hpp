#pragma once

// Manual and auto-updating playlists. An edit only writes: a rule playlist's
// tracks are found over the whole library, which the caller may already
// hold (load_playlists_over), so reading the playlists again is its choice.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/sqlite.hpp"
#include "models/playlist.hpp"
#include "platform/error.hpp"

namespace dusklane::db {

// Prunes per-track rows of tracks that left the library, then reads every
// playlist ordered by lower-cased name, then id. A rule playlist lists the
// tracks its rule selects now. A playlist whose stored rule cannot be read
// is left out with a line on stderr.
Result<std::vector<SavedPlaylist>> load_playlists(const std::filesystem::path& db_path);

Status create_playlist(const std::filesystem::path& db_path, std::string_view name,
                       const std::vector<std::string>& track_paths, const std::optional<SavedPlaylistRule>& rule);
Status delete_playlist(const std::filesystem::path& db_path, std::string_view playlist_id);
Status rename_playlist(const std::filesystem::path& db_path, std::string_view playlist_id, std::string_view name);
Status move_playlist_track(const std::filesystem::path& db_path, std::string_view playlist_id, std::uint64_t from_index,
                           std::uint64_t to_index);
Status remove_playlist_track(const std::filesystem::path& db_path, std::string_view playlist_id, std::uint64_t index);
Status replace_playlist_tracks(const std::filesystem::path& db_path, std::string_view playlist_id,
                               const std::vector<std::string>& track_paths);
// Appends the given tracks that a manual playlist does not hold yet.
Status append_tracks_to_playlist(const std::filesystem::path& db_path, std::string_view playlist_id,
                                 const std::vector<std::string>& track_paths);

// A local playlist id: a decimal signed 64-bit number, white space around it
// allowed.
Result<std::int64_t> parse_local_playlist_id(std::string_view id);

// Without blank paths and later exact repeats, in input order, untrimmed.
std::vector<std::string> dedupe_paths(const std::vector<std::string>& paths);

// Inside the caller's transaction:
// refuses a rule playlist (or one whose stored rule cannot be read);
Status ensure_playlist_is_track_editable_tx(Connection& connection, std::int64_t playlist_id);
// the stored entries in position order;
Result<std::vector<std::string>> load_playlist_track_paths_tx(Connection& connection, std::int64_t playlist_id);
// rewrites the entries: deduplicated, paths not in the library skipped (each
// still takes its position), and the playlist's updated_at stamped.
Status replace_playlist_tracks_tx(Connection& connection, std::int64_t playlist_id,
                                  const std::vector<std::string>& track_paths);

}  // namespace dusklane::db
