/*
 * Writes listening history and user edits to three SQLite tables: plays, ratings and favourites on
 * tracks, per-track corrections on track_metadata_overrides, and one chosen genre per album on
 * album_primary_genres. A NULL override column means no override, so clearing a value nulls its
 * column and leaves the row's other corrections alone. Nothing is held between calls: every
 * exported function takes the database path, and edits that span several rows or tables share one
 * transaction. The album setters trim genres and serialise tag lists, and the clear-if-matching
 * functions do the same, so that plain equality finds what was stored.
 */
#include "db/track_state.hpp"

#include <cmath>
#include <limits>

#include "db/database.hpp"
#include "db/sqlite.hpp"
#include "db/track_text.hpp"
#include "platform/text.hpp"

namespace dusklane::db {
namespace {

// Used wherever an album's choice is dropped. The album must be trimmed and the artist passed
// through trimmed_album_artist, as they are when set_album_primary_genre writes the row, or the
// row is not matched.
constexpr Sql kDeleteAlbumPrimaryGenre = "DELETE FROM album_primary_genres WHERE album = ?1 AND album_artist = ?2";

// A write on the tracks row of one path that must find that row.
template <class Value>
Status update_existing_track(const std::filesystem::path& db_path, Sql sql, std::string_view track_path,
                             const Value& value) {
  auto connection = TRY(open_database(db_path));
  auto changed = TRY(connection.execute(sql, track_path, value));
  // SQLite counts a matched row as changed even when the new value equals the old one, so zero
  // means that no row has this path, not that the value was already set.
  if (changed == 0) return fail("Track not found");
  return {};
}

// An absent artist and a blank one both become the empty string, so they name the same album row.
// NULL would not do as a key part: in SQL it equals nothing, so neither the delete nor the ON
// CONFLICT clause would find the row.
std::string trimmed_album_artist(const std::optional<std::string>& album_artist) {
  return album_artist ? std::string(text::trim(*album_artist)) : std::string();
}

// half: x * 0.5 rounded half away from zero, at least 1.
std::int64_t halved_bpm(std::int64_t bpm) {
  // A tempo of 121 gives 60.5 and so 61, and 1 gives 0.5 and so 1; zero and negative tempos are
  // caught by the floor below.
  const double half = std::round(static_cast<double>(bpm) * 0.5);
  if (half < 1.0) return 1;
  return static_cast<std::int64_t>(half);
}

// double: x * 2 saturating at the 64-bit limits; anything below 2 becomes 1.
std::int64_t doubled_bpm(std::int64_t bpm) {
  std::int64_t doubled = 0;
  // Signed overflow is undefined in C++, so the builtin detects it first. Of the two limits only
  // the upper one can be returned, since the lower one falls under the floor in the last line.
  if (__builtin_mul_overflow(bpm, std::int64_t{2}, &doubled)) {
    doubled = bpm > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
  }
  return doubled < 2 ? 1 : doubled;
}

}  // namespace

Status record_play(const std::filesystem::path& db_path, std::string_view track_path) {
  auto connection = TRY(open_database(db_path));
  // The increment happens inside the statement, so no count is read first and two plays recorded
  // at once cannot overwrite each other. The number of changed rows is ignored here, unlike in
  // update_existing_track.
  TRY(
      connection.execute("UPDATE tracks SET play_count = play_count + 1, last_played_at = CURRENT_TIMESTAMP "
                         "WHERE path = ?1",
                         track_path));
  return {};
}

Status set_track_rating(const std::filesystem::path& db_path, std::string_view track_path,
                        std::optional<std::int64_t> rating) {
  // Checked before the database is opened. An absent rating skips the check and goes on to the
  // update, where it clears the column.
  if (rating && (*rating < 1 || *rating > 5)) {
    return fail("Track rating must be between 1 and 5 stars");
  }
  return update_existing_track(db_path, "UPDATE tracks SET rating = ?2 WHERE path = ?1", track_path, rating);
}

// Goes through update_existing_track like the rating, so an unknown path fails with the same
// "Track not found".
Status set_track_favorite(const std::filesystem::path& db_path, std::string_view track_path, bool favorite) {
  return update_existing_track(db_path, "UPDATE tracks SET is_favorite = ?2 WHERE path = ?1", track_path, favorite);
}

// Works from the override when there is one and from the file's tempo otherwise, then stores the
// result as the new override; the tracks row is not written. Repeated calls therefore build on
// each other: a file at 121 is halved to 61, and doubling that gives 122, not 121 again. Only a
// reset returns to the file's value.
Status adjust_track_bpm(const std::filesystem::path& db_path, std::string_view track_path,
                        TrackBpmAdjustment adjustment) {
  struct TempoValues {
    std::optional<std::int64_t> file_bpm;
    std::optional<std::int64_t> override_bpm;
  };
  std::optional<std::int64_t> base;
  {
    // The block ends the life of the statement and its connection before set_track_bpm_override
    // opens another connection to write.
    auto connection = TRY(open_database(db_path));
    // The LEFT JOIN keeps a track that has no override row, with NULL as its second column. Both
    // tempos are rounded to whole numbers before any arithmetic, so a stored 127.6 counts as 128
    // and halves to 64.
    auto statement = TRY(
        connection.prepare("SELECT CAST(ROUND(t.bpm) AS INTEGER), CAST(ROUND(tmo.bpm) AS INTEGER) "
                           "FROM tracks t LEFT JOIN track_metadata_overrides tmo "
                           "ON tmo.track_path = t.path WHERE t.path = ?1"));
    statement.bind_all(track_path);
    auto values = TRY(statement.first_row([](ColumnReader& row) {
      return TempoValues{row.optional_integer(0), row.optional_integer(1)};
    }));
    base = values.override_bpm ? values.override_bpm : values.file_bpm;
  }

  std::optional<std::int64_t> adjusted;
  switch (adjustment) {
    case TrackBpmAdjustment::half:
      if (!base) return fail("No BPM available for this track");
      adjusted = halved_bpm(*base);
      break;
    case TrackBpmAdjustment::double_:
      if (!base) return fail("No BPM available for this track");
      adjusted = doubled_bpm(*base);
      break;
    // Leaves `adjusted` empty, which the call below takes as the order to clear the override. No
    // base tempo is needed, so a track without one can still be reset.
    case TrackBpmAdjustment::reset: break;
  }
  return set_track_bpm_override(db_path, track_path, adjusted);
}

// Setting inserts the override row or updates the one already there; only the tempo, the source
// mark and the time change, so a title or genre override in the same row survives.
Status set_track_bpm_override(const std::filesystem::path& db_path, std::string_view track_path,
                              std::optional<std::int64_t> bpm) {
  auto connection = TRY(open_database(db_path));
  if (bpm) {
    // The floor of 1 is for callers that pass their own number, as adjust_track_bpm already
    // delivers at least 1. A tempo of 0 is stored as 1.
    TRY(
        connection.execute("INSERT INTO track_metadata_overrides (track_path, bpm, source, updated_at) "
                           "VALUES (?1, ?2, 'user', CURRENT_TIMESTAMP) "
                           "ON CONFLICT(track_path) DO UPDATE SET bpm = excluded.bpm, source = 'user', "
                           "updated_at = CURRENT_TIMESTAMP",
                           track_path, std::max<std::int64_t>(*bpm, 1)));
  } else {
    // Only an existing row is updated. A track without overrides matches nothing, and that still
    // counts as success.
    TRY(
        connection.execute("UPDATE track_metadata_overrides SET bpm = NULL, updated_at = CURRENT_TIMESTAMP "
                           "WHERE track_path = ?1",
                           track_path));
  }
  return {};
}

Status set_album_primary_genre(const std::filesystem::path& db_path, std::string_view album,
                               const std::optional<std::string>& album_artist,
                               const std::optional<std::string>& primary_genre) {
  const std::string_view trimmed_album = text::trim(album);
  if (trimmed_album.empty()) return fail("Album name is required");
  const std::string artist = trimmed_album_artist(album_artist);
  // An absent genre and a blank one both end as an empty view, which selects the delete below.
  const std::string_view genre = primary_genre ? text::trim(*primary_genre) : std::string_view();

  return in_transaction(db_path, [&](Connection& connection) -> Status {
    if (genre.empty()) {
      TRY(connection.execute(kDeleteAlbumPrimaryGenre, trimmed_album, artist));
      return {};
    }
    // The conflict target is the pair of album and artist, so a second choice for the same album
    // replaces the first instead of adding a row.
    TRY(
        connection.execute("INSERT INTO album_primary_genres (album, album_artist, primary_genre, updated_at) "
                           "VALUES (?1, ?2, ?3, CURRENT_TIMESTAMP) "
                           "ON CONFLICT(album, album_artist) DO UPDATE SET primary_genre = excluded.primary_genre, "
                           "updated_at = CURRENT_TIMESTAMP",
                           trimmed_album, artist, genre));
    return {};
  });
}

Status set_album_genre_override(const std::filesystem::path& db_path, std::string_view album,
                                const std::optional<std::string>& album_artist,
                                const std::vector<std::string>& track_paths, const std::optional<std::string>& genre,
                                AlbumFileJob* file_job) {
  const std::string_view trimmed_genre = genre ? text::trim(*genre) : std::string_view();

  return in_transaction(db_path, [&](Connection& connection) -> Status {
    // The job is recorded first and on the same connection. If that fails, TRY leaves the lambda
    // before any override has been touched.
    if (file_job) TRY(record_album_file_job(connection, *file_job));
    if (!trimmed_genre.empty()) {
      TRY(run_per_path(connection,
                       "INSERT INTO track_metadata_overrides (track_path, genre, source, updated_at) "
                       "VALUES (?1, ?2, 'user', CURRENT_TIMESTAMP) "
                       "ON CONFLICT(track_path) DO UPDATE SET genre = excluded.genre, source = 'user', "
                       "updated_at = CURRENT_TIMESTAMP",
                       track_paths, trimmed_genre));
    } else {
      // Updates only rows that exist, so clearing never creates an empty override row. The
      // `source` column keeps its value.
      TRY(run_per_path(connection,
                       "UPDATE track_metadata_overrides SET genre = NULL, updated_at = CURRENT_TIMESTAMP "
                       "WHERE track_path = ?1",
                       track_paths));
    }
    // Runs after setting and after clearing alike, so an earlier album-wide choice does not remain
    // beside the new state of the tracks. The album and artist are brought to the same form as in
    // set_album_primary_genre.
    TRY(connection.execute(kDeleteAlbumPrimaryGenre, text::trim(album), trimmed_album_artist(album_artist)));
    return {};
  });
}

Status set_album_source_tags_override(const std::filesystem::path& db_path, const std::vector<std::string>& track_paths,
                                      const std::optional<std::vector<std::string>>& tags, AlbumFileJob* file_job) {
  return in_transaction(db_path, [&](Connection& connection) -> Status {
    if (file_job) TRY(record_album_file_job(connection, *file_job));
    // An empty list is not the same as no list: it is stored as "[]", an override saying that the
    // tracks have no tags, while an absent list removes the override.
    if (tags) {
      return run_per_path(connection,
                          "INSERT INTO track_metadata_overrides (track_path, source_tags, source, updated_at) "
                          "VALUES (?1, ?2, 'user', CURRENT_TIMESTAMP) "
                          "ON CONFLICT(track_path) DO UPDATE SET source_tags = excluded.source_tags, "
                          "source = 'user', updated_at = CURRENT_TIMESTAMP",
                          track_paths, track_source_tags_to_db(*tags));
    }
    return run_per_path(connection,
                        "UPDATE track_metadata_overrides SET source_tags = NULL, updated_at = CURRENT_TIMESTAMP "
                        "WHERE track_path = ?1",
                        track_paths);
  });
}

namespace {

// Clears an override column, by a query of CLEARED_IF_MATCHING's shape, on
// each track whose override still holds `value`.
template <class Value>
Status clear_if_matching(const std::filesystem::path& db_path, Sql clear, const std::vector<std::string>& track_paths,
                         const Value& value) {
  // The comparison is part of each UPDATE, so a value changed in the meantime is left alone
  // without a separate read. A NULL column never equals the bound value and is skipped too.
  return in_transaction(db_path,
                        [&](Connection& connection) { return run_per_path(connection, clear, track_paths, value); });
}

// A literal still, as every statement is.
#define CLEARED_IF_MATCHING(column)                                \
  "UPDATE track_metadata_overrides SET " column                    \
  " = NULL, updated_at = CURRENT_TIMESTAMP WHERE track_path = ?1 " \
  "AND " column " = ?2"

}  // namespace

Status clear_album_genre_override_if_matching(const std::filesystem::path& db_path,
                                              const std::vector<std::string>& track_paths,
                                              const std::optional<std::string>& genre) {
  const std::string_view trimmed = genre ? text::trim(*genre) : std::string_view();
  // Returns before the database is opened, since the genre setter never stores a blank genre that
  // could match.
  if (trimmed.empty()) return {};
  return clear_if_matching(db_path, CLEARED_IF_MATCHING("genre"), track_paths, trimmed);
}

Status clear_album_source_tags_override_if_matching(const std::filesystem::path& db_path,
                                                    const std::vector<std::string>& track_paths,
                                                    const std::vector<std::string>& tags) {
  // Tags are compared as serialised text, so the order and the spelling must agree: an override of
  // ["a","b"] is not cleared by the tags b, a.
  return clear_if_matching(db_path, CLEARED_IF_MATCHING("source_tags"), track_paths, track_source_tags_to_db(tags));
}

#undef CLEARED_IF_MATCHING

Status replace_track_metadata_overrides(const std::filesystem::path& db_path,
                                        const std::vector<TrackMetadataOverride>& overrides) {
  // With nothing to write, neither a connection nor a transaction is opened.
  if (overrides.empty()) return {};
  auto connection = TRY(open_database(db_path));
  auto transaction = TRY(Transaction::begin(connection));
  // Prepared once and run for each entry. The COALESCE columns fall back to the stored value when
  // the new one is NULL: with 120 stored, an entry without a tempo leaves 120, while an entry
  // without a title erases the stored title. `source` is not named at all, so an update cannot
  // change it.
  auto upsert = TRY(
      connection.prepare("INSERT INTO track_metadata_overrides (track_path, title, artist, album, album_artist, "
                         "disc_number, track_number, bpm, genre, source_tags, year, recording_mbid, "
                         "release_track_mbid, release_mbid, release_group_mbid, confidence, updated_at) "
                         "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, "
                         "CURRENT_TIMESTAMP) "
                         "ON CONFLICT(track_path) DO UPDATE SET title = excluded.title, artist = excluded.artist, "
                         "album = excluded.album, album_artist = excluded.album_artist, "
                         "disc_number = excluded.disc_number, track_number = excluded.track_number, "
                         "bpm = COALESCE(excluded.bpm, track_metadata_overrides.bpm), "
                         "genre = COALESCE(excluded.genre, track_metadata_overrides.genre), "
                         "source_tags = COALESCE(excluded.source_tags, track_metadata_overrides.source_tags), "
                         "year = excluded.year, recording_mbid = excluded.recording_mbid, "
                         "release_track_mbid = excluded.release_track_mbid, release_mbid = excluded.release_mbid, "
                         "release_group_mbid = excluded.release_group_mbid, confidence = excluded.confidence, "
                         "updated_at = CURRENT_TIMESTAMP"));
  for (const TrackMetadataOverride& entry : overrides) {
    // A statement that has been run must be reset before SQLite accepts new bindings.
    upsert.reset();
    // The order must follow ?1 to ?16 in the statement. The fixed null stands at ?10, source_tags,
    // so COALESCE always keeps the stored tags on an update.
    upsert.bind_all(entry.track_path, entry.title, entry.artist, entry.album, entry.album_artist, entry.disc_number,
                    entry.track_number, entry.bpm, entry.genre, std::nullopt, entry.year, entry.recording_mbid,
                    entry.release_track_mbid, entry.release_mbid, entry.release_group_mbid, entry.confidence);
    // A failure returns before the commit, so the entries already run are not committed either.
    TRY(upsert.run());
  }
  return transaction.commit();
}

}  // namespace dusklane::db
