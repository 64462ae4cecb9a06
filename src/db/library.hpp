#pragma once

// The library of local-folder mode as the web UI draws it: every track with
// the user's overrides laid over the file's tags, the counts, playlists and
// playback session.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/bootstrap.hpp"
#include "platform/error.hpp"
#include "platform/secret/secret_store.hpp"

namespace dusklane::db {

// Every track in library order, with the counts.
Result<LibraryData> load_library_data(const std::filesystem::path& db_path);

struct LibraryWithPlaylists {
  LibraryData library;
  std::vector<SavedPlaylist> playlists;
};

// The library as load_library_data() reads it, and its playlists with their
// rules matched over its tracks. Rows of tracks that have left the library
// are looked for beside the read of the tracks, and deleted before the
// playlists are read.
Result<LibraryWithPlaylists> load_library_with_playlists(const std::filesystem::path& db_path);

Result<BootstrapPayload> load_bootstrap(const std::filesystem::path& db_path,
                                        secret::SecretStore& secrets = secret::session_secret_store());

// The first of `paths` that the library does not list; none when it lists
// them all.
Result<std::optional<std::string>> first_unlisted_track(const std::filesystem::path& db_path,
                                                        const std::vector<std::string>& paths);

// The tracks of one album (matched on the effective album and album artist,
// both trimmed) in disc and track order; a blank album gives none.
Result<std::vector<Track>> load_album_tracks_for_match(const std::filesystem::path& db_path, std::string_view album,
                                                       const std::optional<std::string>& album_artist);

// What makes two tracks one album for the album count: album, artist and
// folder (disc and side subfolders folded into their parent), or source
// tags where there is no folder. None for a track without an album.
std::optional<std::string> album_count_key(const Track& track);

// How many distinct album_count_key()s `tracks` (in library order) have,
// counted in shares of at least `least_per_share` tracks beside each other.
inline constexpr std::size_t kLeastTracksPerAlbumShare = 8192;
std::uint64_t album_count(const TrackList& tracks, std::size_t least_per_share = kLeastTracksPerAlbumShare);

// The pieces between "/" and "\" characters, empty pieces left out.
std::vector<std::string_view> split_path_components(std::string_view path);

}  // namespace dusklane::db
