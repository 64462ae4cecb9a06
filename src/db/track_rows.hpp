#pragma once

// Library tracks as the web UI sees them: one row per track with the user's
// overrides laid over the file's tags and the album's primary genre joined.

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "db/sqlite.hpp"
#include "models/library.hpp"
#include "platform/error.hpp"

namespace dusklane::db {

// Every track, ordered by album artist, album, disc, track number, title
// and path (the library order). `expected_tracks` only sizes the list.
Result<TrackList> read_library_tracks(Connection& connection, std::size_t expected_tracks = 0);
// The same, a large library read in ranges of ids on connections of their
// own at once, each of at least `least_rows_per_part`: its rows cost most of
// its load. Read through `connection` as one when a library row was written
// meanwhile, since the parts may then have read the store in different states.
constexpr std::size_t kLeastRowsPerPart = 32768;
Result<TrackList> read_library_tracks_in_parts(const std::filesystem::path& db_path, Connection& connection,
                                               std::size_t expected_tracks,
                                               std::size_t least_rows_per_part = kLeastRowsPerPart);

// The tracks whose effective album and album artist are exactly these, in
// disc and track order.
Result<std::vector<Track>> read_album_tracks(Connection& connection, std::string_view album,
                                             std::string_view album_artist);

// The track at `path` as the library lists it; none when there is no such
// track.
Result<std::optional<Track>> read_track_at_path(Connection& connection, std::string_view path);

// The SQL text of the library's track query, for tools that compare other
// readers with ours.
const char* library_track_query();

}  // namespace dusklane::db
