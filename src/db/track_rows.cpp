#include "db/track_rows.hpp"

#include <algorithm>
#include <compare>
#include <cstdint>
#include <numeric>
#include <string_view>

#include "db/track_text.hpp"
#include "models/track_order.hpp"
#include "platform/number_text.hpp"

namespace dusklane::db {
namespace {

// The 25 columns of a track row; the overrides win where they are set.
#define DL_TRACK_COLUMNS                                                                    \
  "SELECT t.id, t.path, COALESCE(tmo.title, t.title), COALESCE(tmo.artist, t.artist), "     \
  "COALESCE(tmo.album, t.album), COALESCE(tmo.album_artist, t.album_artist), "              \
  "t.duration_seconds, t.format, t.sample_rate, t.bit_depth, "                              \
  "COALESCE(tmo.disc_number, t.disc_number), COALESCE(tmo.track_number, t.track_number), "  \
  "CAST(ROUND(COALESCE(tmo.bpm, t.bpm)) AS INTEGER), tmo.bpm IS NOT NULL, "                 \
  "COALESCE(tmo.genre, t.genre), apg.primary_genre, "                                       \
  "COALESCE(tmo.source_tags, t.source_tags), t.is_vinyl_rip, tmo.source_tags IS NOT NULL, " \
  "COALESCE(tmo.year, t.year), t.added_at, t.play_count, t.last_played_at, t.is_favorite, " \
  "t.rating "

#define DL_TRACK_JOINS                                                                  \
  "FROM tracks t "                                                                      \
  "LEFT JOIN track_metadata_overrides tmo ON tmo.track_path = t.path "                  \
  "LEFT JOIN album_primary_genres apg ON apg.album = COALESCE(tmo.album, t.album, '') " \
  "AND apg.album_artist = COALESCE(tmo.album_artist, tmo.artist, t.album_artist, t.artist, '') "

// The library order in SQL: what the sort below reproduces, the path that
// reports a row that does not map, and the query other readers are compared
// with.
constexpr Sql kLibraryQuery = DL_TRACK_COLUMNS DL_TRACK_JOINS
    "ORDER BY COALESCE(tmo.album_artist, tmo.artist, t.album_artist, t.artist, ''), "
    "COALESCE(tmo.album, t.album, ''), COALESCE(tmo.disc_number, t.disc_number, 0), "
    "COALESCE(tmo.track_number, t.track_number, 0), COALESCE(tmo.title, t.title), t.path";

// The same rows unsorted, plus the one fact the order needs that the 25
// columns lose: whether the override's artist stands in for the album
// artist (the override sets an artist and no album artist).
constexpr Sql kLibraryRowsQuery = DL_TRACK_COLUMNS
    ", tmo.album_artist IS NULL AND tmo.artist IS NOT NULL " DL_TRACK_JOINS;
constexpr int kOverrideArtistLeadsColumn = 25;

constexpr Sql kAlbumMatchQuery = DL_TRACK_COLUMNS DL_TRACK_JOINS
    "WHERE COALESCE(tmo.album, t.album, '') = ?1 "
    "AND COALESCE(tmo.album_artist, tmo.artist, t.album_artist, t.artist, '') = ?2 "
    "ORDER BY COALESCE(tmo.disc_number, t.disc_number, 0), "
    "COALESCE(tmo.track_number, t.track_number, 0), COALESCE(tmo.title, t.title), t.path";

constexpr Sql kTrackAtPathQuery = DL_TRACK_COLUMNS DL_TRACK_JOINS "WHERE t.path = ?1";

#undef DL_TRACK_COLUMNS
#undef DL_TRACK_JOINS

template <class Narrow>
std::optional<Narrow> low_bits(const std::optional<std::int64_t>& value) {
  if (!value) return std::nullopt;
  return static_cast<Narrow>(*value);
}

// Fills a default-constructed track from its row.
void read_track_into(ColumnReader& row, Track& track) {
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
}

Track read_track(ColumnReader& row) {
  Track track;
  read_track_into(row, track);
  return track;
}

// A mapped row's keys in the library order, those of kLibraryQuery's ORDER
// BY: the album artist (the override's artist when it stands in, else the
// album artist, else the artist, else ""), the album or "", the disc and
// track numbers or 0, the title and the path. A row that maps has text in
// every text key and integers in the numbers, texts compare byte-wise as in
// SQLite's default collation, and no two rows share a path: the order is
// total, so sorting by it gives exactly SQLite's order.
struct LibraryOrderKey {
  std::string_view album_artist;
  std::string_view album;
  std::int64_t disc_number;
  std::int64_t track_number;
  std::string_view title;
  std::string_view path;

  auto operator<=>(const LibraryOrderKey&) const = default;
};

LibraryOrderKey library_order_key(const Track& track, bool override_artist_leads) {
  const std::optional<std::string>& album_artist = override_artist_leads || !track.album_artist ? track.artist
                                                                                                : track.album_artist;
  return {album_artist ? std::string_view(*album_artist) : std::string_view(),
          track.album ? std::string_view(*track.album) : std::string_view(),
          track.disc_number.value_or(0),
          track.track_number.value_or(0),
          track.title,
          track.path};
}

void sort_into_library_order(std::vector<Track>& tracks, const std::vector<char>& override_artist_leads) {
  std::vector<std::uint32_t> order(tracks.size());
  std::iota(order.begin(), order.end(), 0u);
  std::ranges::sort(order, [&](std::uint32_t a, std::uint32_t b) {
    return library_order_key(tracks[a], override_artist_leads[a] != 0) <
           library_order_key(tracks[b], override_artist_leads[b] != 0);
  });
  apply_track_order(tracks, order);
}

}  // namespace

const char* library_track_query() { return kLibraryQuery.c_str(); }

// Reads the rows unsorted and sorts the mapped tracks: SQLite would sort
// every row's 25 columns through its sorter, which costs more than the
// query itself. A row that does not map is reported by the ordered query,
// so the error is that of the first such row in library order.
Result<std::vector<Track>> read_library_tracks(Connection& connection, std::size_t expected_tracks) {
  auto statement = TRY(connection.prepare(kLibraryRowsQuery));
  std::vector<Track> tracks;
  std::vector<char> override_artist_leads;
  tracks.reserve(expected_tracks);
  override_artist_leads.reserve(expected_tracks);
  while (true) {
    auto has_row = TRY(statement.step());
    if (!has_row) break;
    ColumnReader row = statement.columns();
    read_track_into(row, tracks.emplace_back());
    override_artist_leads.push_back(row.integer(kOverrideArtistLeadsColumn) != 0);
    if (!row.ok()) {
      auto ordered = TRY(connection.prepare(kLibraryQuery));
      return ordered.collect(read_track);
    }
  }
  sort_into_library_order(tracks, override_artist_leads);
  return tracks;
}

Result<std::vector<Track>> read_album_tracks(Connection& connection, std::string_view album,
                                             std::string_view album_artist) {
  auto statement = TRY(connection.prepare(kAlbumMatchQuery));
  statement.bind_all(album, album_artist);
  return statement.collect(read_track);
}

Result<std::optional<Track>> read_track_at_path(Connection& connection, std::string_view path) {
  auto statement = TRY(connection.prepare(kTrackAtPathQuery));
  statement.bind_all(path);
  auto tracks = TRY(statement.collect(read_track));
  if (tracks.empty()) return std::optional<Track>();
  return std::optional<Track>(std::move(tracks.front()));
}

}  // namespace dusklane::db
