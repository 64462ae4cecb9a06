/*
 * Writes tag data read from audio files into the tracks table, leaving the user's own columns
 * alone. A full scan first gathers the paths to keep in a temporary table, then deletes the root's
 * other rows, upserts the scanned tracks and last prunes per-track rows; each step relies on the
 * one before. A re-read of known files runs a plain update instead. Both paths share one binding
 * order and one loop, so their SQL must number its parameters alike.
 */
#include "db/scans.hpp"

#include "db/database.hpp"
#include "db/library_roots.hpp"
#include "db/prune.hpp"
#include "db/sqlite.hpp"
#include "db/track_text.hpp"

namespace dusklane::db {
namespace {

std::optional<std::int64_t> as_i64(const std::optional<std::uint64_t>& value) {
  if (!value) return std::nullopt;
  return static_cast<std::int64_t>(*value);
}

// The braces reject a narrowing conversion at compile time, so this accepts only types whose whole
// range fits a signed 64-bit integer; a 64-bit unsigned value has to go through as_i64().
template <class Unsigned>
std::optional<std::int64_t> widened(const std::optional<Unsigned>& value) {
  if (!value) return std::nullopt;
  return std::int64_t{*value};
}

// Binds ?1 = path and ?2..?16 = the 15 file columns in table order.
void bind_file_columns(Statement& statement, const Track& track) {
  // Position decides the column: album_artist is ?5, source_tags ?14 and year ?16 in both
  // statements. A new file column must be added here and in both SQL texts together.
  statement.bind_all(track.path, track.title, track.artist, track.album, track.album_artist,
                     as_i64(track.duration_seconds), track.format, widened(track.sample_rate), widened(track.bit_depth),
                     track.disc_number, track.track_number, track.bpm, track.genre,
                     track_source_tags_to_db(track.source_tags), track.is_vinyl_rip, track.year);
}

// Runs `statement` once per track with its file columns bound.
Status run_per_track(Statement& statement, const std::vector<Track>& tracks) {
  for (const Track& track : tracks) {
    // SQLite refuses new bindings on a statement that has been stepped and not reset.
    statement.reset();
    bind_file_columns(statement, track);
    TRY(statement.run());
  }
  return {};
}

// The paths a scan keeps: the scanned ones and those stored under folders
// the scan could not read, in a temporary table of this connection.
Status remember_kept_paths(Connection& connection, const std::vector<Track>& tracks,
                           const std::vector<std::string>& unread_folders) {
  // The table lives as long as the connection, so it is emptied in case an earlier use left paths
  // in it.
  TRY(
      connection.execute_batch("CREATE TEMP TABLE IF NOT EXISTS _scan_paths (path TEXT PRIMARY KEY); "
                               "DELETE FROM _scan_paths"));
  auto remember = TRY(connection.prepare("INSERT OR IGNORE INTO _scan_paths (path) VALUES (?1)"));
  for (const Track& track : tracks) {
    remember.reset();
    TRY(remember.bind_all(track.path).run());
  }
  // Selects from the stored rows, so it has to run before replace_tracks() deletes any.
  auto keep_stored = TRY(
      connection.prepare("INSERT OR IGNORE INTO _scan_paths (path) "
                         "SELECT path FROM tracks WHERE path = ?1 OR (path >= ?2 AND path < ?3)"));
  for (const std::string& folder : unread_folders) {
    const RootMembership membership(folder);
    keep_stored.reset();
    TRY(keep_stored.bind_all(membership.exact, membership.prefix, membership.prefix_bound).run());
  }
  return {};
}

}  // namespace

Status replace_tracks(const std::filesystem::path& db_path, std::string_view root, const std::vector<Track>& tracks,
                      const std::vector<std::string>& unread_folders) {
  TRY(check_library_root(root));
  return in_transaction(db_path, [&](Connection& connection) -> Status {
    TRY(remember_kept_paths(connection, tracks, unread_folders));
    const RootMembership membership(root);
    // With A, B and C stored, A and D scanned and C in an unread folder, B is deleted here, then A
    // is updated and D inserted; C is not touched.
    TRY(
        connection.execute("DELETE FROM tracks WHERE (path = ?1 OR (path >= ?2 AND path < ?3)) "
                           "AND path NOT IN (SELECT path FROM _scan_paths)",
                           membership.exact, membership.prefix, membership.prefix_bound));
    // The conflict clause updates the row in place. INSERT OR REPLACE would make a new row and
    // lose its id, added_at, play count, favorite and rating.
    auto upsert = TRY(
        connection.prepare("INSERT INTO tracks (path, title, artist, album, album_artist, duration_seconds, format, "
                           "sample_rate, bit_depth, disc_number, track_number, bpm, genre, source_tags, is_vinyl_rip, "
                           "year, added_at) "
                           "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, "
                           "CURRENT_TIMESTAMP) "
                           "ON CONFLICT(path) DO UPDATE SET title = excluded.title, artist = excluded.artist, "
                           "album = excluded.album, album_artist = excluded.album_artist, "
                           "duration_seconds = excluded.duration_seconds, format = excluded.format, "
                           "sample_rate = excluded.sample_rate, bit_depth = excluded.bit_depth, "
                           "disc_number = excluded.disc_number, track_number = excluded.track_number, "
                           "bpm = excluded.bpm, genre = excluded.genre, source_tags = excluded.source_tags, "
                           "is_vinyl_rip = excluded.is_vinyl_rip, year = excluded.year"));
    TRY(run_per_track(upsert, tracks));
    // Orphans are judged against tracks, so pruning before the upsert would also drop rows
    // belonging to paths this scan adds.
    return prune_all_orphans_tx(connection);
  });
}

Status sync_tracks_from_files(const std::filesystem::path& db_path, const std::vector<Track>& tracks) {
  return in_transaction(db_path, [&](Connection& connection) -> Status {
    // A path with no stored row matches nothing, which is not an error. No path changes, so no
    // pruning is needed.
    auto update = TRY(
        connection.prepare("UPDATE tracks SET title = ?2, artist = ?3, album = ?4, album_artist = ?5, "
                           "duration_seconds = ?6, format = ?7, sample_rate = ?8, bit_depth = ?9, disc_number = ?10, "
                           "track_number = ?11, bpm = ?12, genre = ?13, source_tags = ?14, is_vinyl_rip = ?15, "
                           "year = ?16 WHERE path = ?1"));
    return run_per_track(update, tracks);
  });
}

}  // namespace dusklane::db
