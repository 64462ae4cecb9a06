#include "db/track_rows.hpp"

#include "db/track_text.hpp"
#include "db/try.hpp"
#include "platform/number_text.hpp"

namespace dusklane::db {
namespace {

// The 25 columns of a track row; the overrides win where they are set.
#define DL_TRACK_COLUMNS                                                                   \
  "SELECT t.id, t.path, COALESCE(tmo.title, t.title), COALESCE(tmo.artist, t.artist), "   \
  "COALESCE(tmo.album, t.album), COALESCE(tmo.album_artist, t.album_artist), "            \
  "t.duration_seconds, t.format, t.sample_rate, t.bit_depth, "                            \
  "COALESCE(tmo.disc_number, t.disc_number), COALESCE(tmo.track_number, t.track_number), " \
  "CAST(ROUND(COALESCE(tmo.bpm, t.bpm)) AS INTEGER), tmo.bpm IS NOT NULL, "                \
  "COALESCE(tmo.genre, t.genre), apg.primary_genre, "                                      \
  "COALESCE(tmo.source_tags, t.source_tags), t.is_vinyl_rip, tmo.source_tags IS NOT NULL, " \
  "COALESCE(tmo.year, t.year), t.added_at, t.play_count, t.last_played_at, t.is_favorite, " \
  "t.rating "                                                                              \
  "FROM tracks t "                                                                         \
  "LEFT JOIN track_metadata_overrides tmo ON tmo.track_path = t.path "                     \
  "LEFT JOIN album_primary_genres apg ON apg.album = COALESCE(tmo.album, t.album, '') "    \
  "AND apg.album_artist = COALESCE(tmo.album_artist, tmo.artist, t.album_artist, t.artist, '') "

constexpr Sql kLibraryQuery =
    DL_TRACK_COLUMNS
    "ORDER BY COALESCE(tmo.album_artist, tmo.artist, t.album_artist, t.artist, ''), "
    "COALESCE(tmo.album, t.album, ''), COALESCE(tmo.disc_number, t.disc_number, 0), "
    "COALESCE(tmo.track_number, t.track_number, 0), COALESCE(tmo.title, t.title), t.path";

constexpr Sql kAlbumMatchQuery =
    DL_TRACK_COLUMNS
    "WHERE COALESCE(tmo.album, t.album, '') = ?1 "
    "AND COALESCE(tmo.album_artist, tmo.artist, t.album_artist, t.artist, '') = ?2 "
    "ORDER BY COALESCE(tmo.disc_number, t.disc_number, 0), "
    "COALESCE(tmo.track_number, t.track_number, 0), COALESCE(tmo.title, t.title), t.path";

#undef DL_TRACK_COLUMNS

template <class Narrow>
std::optional<Narrow> low_bits(const std::optional<std::int64_t>& value) {
  if (!value) return std::nullopt;
  return static_cast<Narrow>(*value);
}

Track read_track(ColumnReader& row) {
  Track track;
  track.id = number_text::format_integer(row.integer(0));
  track.path = row.text(1);
  track.title = row.text(2);
  track.artist = row.optional_text(3);
  track.album = row.optional_text(4);
  track.album_artist = row.optional_text(5);
  track.duration_seconds = low_bits<std::uint64_t>(row.optional_integer(6));
  track.format = row.optional_text(7);
  track.sample_rate = low_bits<std::uint32_t>(row.optional_integer(8));
  track.bit_depth = low_bits<std::uint8_t>(row.optional_integer(9));
  track.disc_number = row.optional_integer(10);
  track.track_number = row.optional_integer(11);
  track.bpm = row.optional_integer(12);
  track.bpm_overridden = row.integer(13) != 0;
  track.genre = row.optional_text(14);
  track.primary_genre = row.optional_text(15);
  // Unreadable tag text is no error: the track just shows no tags.
  track.source_tags = track_source_tags_from_db(row.optional_text(16));
  const bool file_vinyl_flag = row.integer(17) != 0;
  const bool tags_overridden = row.integer(18) != 0;
  track.year = row.optional_integer(19);
  track.added_at = row.optional_text(20);
  track.play_count = row.integer(21);
  track.last_played_at = row.optional_text(22);
  track.is_favorite = row.integer(23) != 0;
  track.rating = row.optional_integer(24);
  track.is_vinyl_rip = (file_vinyl_flag && !tags_overridden) || source_tags_mark_vinyl(track.source_tags);
  return track;
}

}  // namespace

const char* library_track_query() { return kLibraryQuery.c_str(); }

Result<std::vector<Track>> read_library_tracks(Connection& connection,
                                               std::size_t expected_tracks) {
  DL_TRY(statement, connection.prepare(kLibraryQuery));
  return statement.collect(read_track, expected_tracks);
}

Result<std::vector<Track>> read_album_tracks(Connection& connection, std::string_view album,
                                             std::string_view album_artist) {
  DL_TRY(statement, connection.prepare(kAlbumMatchQuery));
  statement.bind_all(album, album_artist);
  return statement.collect(read_track);
}

}  // namespace dusklane::db
