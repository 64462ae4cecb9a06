#include "db/track_rows.hpp"

#include <algorithm>
#include <compare>
#include <iterator>
#include <limits>
#include <memory>
#include <cstdint>
#include <numeric>
#include <string_view>
#include <utility>

#include "db/database.hpp"
#include "db/library_changes.hpp"
#include "db/track_text.hpp"
#include "platform/number_text.hpp"
#include "platform/parallel.hpp"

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
#define DL_LIBRARY_ROWS DL_TRACK_COLUMNS ", tmo.album_artist IS NULL AND tmo.artist IS NOT NULL " DL_TRACK_JOINS
constexpr Sql kLibraryRowsQuery = DL_LIBRARY_ROWS;
constexpr int kOverrideArtistLeadsColumn = 25;
// The rows of the tracks whose ids are in [?1, ?2).
constexpr Sql kLibraryRowsInRangeQuery = DL_LIBRARY_ROWS "WHERE t.id >= ?1 AND t.id < ?2";
#undef DL_LIBRARY_ROWS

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

// Mapped rows as read, with the one fact the order needs beside each.
struct UnsortedRows {
  std::vector<Track> tracks;
  std::vector<char> override_artist_leads;
};

// The keys are worked out once and kept side by side: comparing them then
// reads one small array instead of every record's fields. A large library
// is sorted on as many cores as there are. The records stay in the blocks
// they were read into, which the list's records share: none is moved or
// copied, and the library is never held twice.
TrackList in_library_order(std::vector<UnsortedRows> parts) {
  std::size_t count = 0;
  for (const UnsortedRows& part : parts) count += part.tracks.size();
  std::vector<std::shared_ptr<Track>> tracks;
  std::vector<LibraryOrderKey> keys;
  tracks.reserve(count);
  keys.reserve(count);
  for (UnsortedRows& part : parts) {
    const auto block = std::make_shared<std::vector<Track>>(std::move(part.tracks));
    for (std::size_t i = 0; i < block->size(); ++i) {
      Track& track = (*block)[i];
      keys.push_back(library_order_key(track, part.override_artist_leads[i] != 0));
      tracks.emplace_back(block, &track);
    }
  }
  std::vector<std::uint32_t> order(tracks.size());
  std::iota(order.begin(), order.end(), 0u);
  constexpr std::size_t kLeastPerSortShare = 16384;
  parallel::sort(order, parallel::count_for(order.size(), kLeastPerSortShare),
                 [&](std::uint32_t a, std::uint32_t b) { return keys[a] < keys[b]; });
  TrackList list(std::move(tracks));
  list.reorder(order);
  return list;
}

// The rows of `statement` (of kLibraryRowsQuery's columns); none once a row
// does not map.
Result<std::optional<UnsortedRows>> read_unsorted(Statement& statement, std::size_t expected_tracks) {
  UnsortedRows rows;
  rows.tracks.reserve(expected_tracks);
  rows.override_artist_leads.reserve(expected_tracks);
  while (TRY(statement.step())) {
    ColumnReader row = statement.columns();
    read_track_into(row, rows.tracks.emplace_back());
    rows.override_artist_leads.push_back(row.integer(kOverrideArtistLeadsColumn) != 0);
    if (!row.ok()) return std::optional<UnsortedRows>();
  }
  return std::optional<UnsortedRows>(std::move(rows));
}

// The lowest and highest track ids. The query is done when this returns: a
// read left open would hold the store's shared lock while the parts wait,
// and a write waiting to commit would wait on it as the parts wait on the
// write.
Result<std::pair<std::int64_t, std::int64_t>> id_range(Connection& connection) {
  auto ids = TRY(connection.prepare("SELECT MIN(id), MAX(id) FROM tracks"));
  return ids.first_row([](ColumnReader& row) {
    return std::pair(row.optional_integer(0).value_or(0), row.optional_integer(1).value_or(0));
  });
}

// The error of the first row that does not map, in library order, or the
// tracks when all of them map after all.
Result<TrackList> read_ordered(Connection& connection) {
  auto ordered = TRY(connection.prepare(kLibraryQuery));
  return TrackList(TRY(ordered.collect(read_track)));
}

}  // namespace

const char* library_track_query() { return kLibraryQuery.c_str(); }

// Reads the rows unsorted and sorts the mapped tracks: SQLite would sort
// every row's 25 columns through its sorter, which costs more than the
// query itself. A row that does not map is reported by the ordered query,
// so the error is that of the first such row in library order.
Result<TrackList> read_library_tracks(Connection& connection, std::size_t expected_tracks) {
  auto statement = TRY(connection.prepare(kLibraryRowsQuery));
  auto rows = TRY(read_unsorted(statement, expected_tracks));
  if (!rows) return read_ordered(connection);
  std::vector<UnsortedRows> parts;
  parts.push_back(std::move(*rows));
  return in_library_order(std::move(parts));
}

Result<TrackList> read_library_tracks_in_parts(const std::filesystem::path& db_path, Connection& connection,
                                               std::size_t expected_tracks, std::size_t least_rows_per_part) {
  constexpr std::size_t kMostParts = 8;
  const std::size_t parts = std::min(kMostParts, parallel::count_for(expected_tracks, least_rows_per_part));
  if (parts < 2) return read_library_tracks(connection, expected_tracks);
  const auto [lowest, highest] = TRY(id_range(connection));
  const std::int64_t span = highest - lowest + 1;

  const LibraryRowChanges before = library_row_changes();
  std::vector<Result<std::optional<UnsortedRows>>> read_parts(parts);
  parallel::run_each(parts, [&](std::size_t part) {
    read_parts[part] = [&]() -> Result<std::optional<UnsortedRows>> {
      auto own = TRY(open_database(db_path));
      auto statement = TRY(own.prepare(kLibraryRowsInRangeQuery));
      const auto from = lowest + span * static_cast<std::int64_t>(part) / static_cast<std::int64_t>(parts);
      const auto to = part + 1 == parts
                          ? std::numeric_limits<std::int64_t>::max()
                          : lowest + span * static_cast<std::int64_t>(part + 1) / static_cast<std::int64_t>(parts);
      statement.bind_all(from, to);
      return read_unsorted(statement, expected_tracks / parts);
    }();
  });
  // Each part read the store as it was when it began: a write that was open
  // when they began, or came meanwhile, may have committed between them.
  if (before.unfinished != 0 || library_row_changes().in_process != before.in_process) {
    return read_library_tracks(connection, expected_tracks);
  }

  std::vector<UnsortedRows> parts_read;
  parts_read.reserve(parts);
  for (auto& part : read_parts) {
    auto part_rows = TRY(std::move(part));
    if (!part_rows) return read_ordered(connection);
    parts_read.push_back(std::move(*part_rows));
  }
  return in_library_order(std::move(parts_read));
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
