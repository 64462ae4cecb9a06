/*
 * Reads the desktop's stored state into the Imported... records, one list per call. The table
 * lists each run one query through query_rows, whose row function picks columns by position, while
 * playlists come from the shared playlist load and are moved into their export form. Each table
 * list opens a connection of its own, so the lists do not share one snapshot: a commit between two
 * calls shows only in the later one. The queries name their sort order, so rows do not come in
 * whatever order SQLite happens to visit them.
 */
#include "db/exports.hpp"

#include "db/database.hpp"
#include "db/playlists_internal.hpp"
#include "db/sqlite.hpp"
#include "db/track_text.hpp"
#include "json/json.hpp"

namespace dusklane::db {

// Only the origin is filtered, not age or content. A recorded miss is therefore listed too, as a
// key and fetch time with no description or source address, and so is a row that the cache reads
// would treat as stale.
Result<std::vector<ImportedAlbumInfo>> list_album_info_for_backend(const std::filesystem::path& db_path) {
  return query_rows(db_path,
                    "SELECT key, description, source_url, fetched_at FROM album_info WHERE from_server = 0 "
                    "ORDER BY key",
                    [](ColumnReader& row) {
                      return ImportedAlbumInfo{row.text(0), row.optional_text(1), row.optional_text(2), row.text(3)};
                    });
}

// Sorting on lower(name) puts names together whatever their ASCII case; the plain name after it is
// the tie-break for pairs such as "Abba" and "ABBA". The gender is passed on as the stored text,
// without being turned into an ArtistGender.
Result<std::vector<ImportedArtistInfo>> list_artist_info_for_backend(const std::filesystem::path& db_path) {
  return query_rows(db_path,
                    "SELECT name, description, source_url, gender, fetched_at FROM artist_info "
                    "WHERE from_server = 0 ORDER BY lower(name), name",
                    [](ColumnReader& row) {
                      return ImportedArtistInfo{row.text(0), row.optional_text(1), row.optional_text(2),
                                                row.optional_text(3), row.text(4)};
                    });
}

// Only the picture's address and fetch time are read. A picture file recorded for the artist is
// not part of the entry, and a row without an address still gives one.
Result<std::vector<ImportedArtistImage>> list_artist_images_for_backend(const std::filesystem::path& db_path) {
  return query_rows(db_path,
                    "SELECT name, url, fetched_at FROM artist_images WHERE from_server = 0 "
                    "ORDER BY lower(name), name",
                    [](ColumnReader& row) {
                      return ImportedArtistImage{row.text(0), row.optional_text(1), row.text(2)};
                    });
}

// There is no origin filter here, so every row of the table is listed. The first two sort keys
// ignore ASCII case, and the plain columns after them settle ties between spellings.
Result<std::vector<ImportedAlbumPrimaryGenre>> list_album_primary_genres_for_backend(
    const std::filesystem::path& db_path) {
  return query_rows(db_path,
                    "SELECT album, album_artist, primary_genre, updated_at FROM album_primary_genres "
                    "ORDER BY lower(album), lower(album_artist), album, album_artist",
                    [](ColumnReader& row) {
                      return ImportedAlbumPrimaryGenre{row.text(0), row.text(1), row.text(2), row.text(3)};
                    });
}

Result<std::vector<ImportedTrackLoudness>> list_track_loudness_for_backend(const std::filesystem::path& db_path) {
  return query_rows(db_path,
                    "SELECT track_path, integrated_lufs, true_peak_db, target_gain_db, file_size, "
                    "file_modified_at, analysis_version, analyzed_at FROM track_loudness "
                    "ORDER BY track_path",
                    [](ColumnReader& row) {
                      // The values fill the record in the order its fields are declared, so the
                      // SELECT list, these column numbers and ImportedTrackLoudness have to change
                      // together.
                      return ImportedTrackLoudness{row.text(0),    row.real_f32(1), row.real_f32(2), row.real_f32(3),
                                                   row.integer(4), row.integer(5),  row.integer(6),  row.text(7)};
                    });
}

// Reads the tracks table without a condition, so a track that was never played, rated or marked as
// a favorite has an entry as well.
Result<std::vector<ImportedTrackAppState>> list_track_app_state_for_backend(const std::filesystem::path& db_path) {
  return query_rows(db_path,
                    "SELECT path, is_favorite, rating, play_count, last_played_at, added_at "
                    "FROM tracks ORDER BY path",
                    [](ColumnReader& row) {
                      ImportedTrackAppState state;
                      state.track_path = row.text(0);
                      // SQLite has no boolean type; the flag is an integer, and anything but 0
                      // counts as true.
                      state.favorite = row.integer(1) != 0;
                      state.rating = row.optional_integer(2);
                      state.play_count = row.integer(3);
                      state.last_played_at = row.optional_text(4);
                      state.date_added = row.optional_text(5);
                      return state;
                    });
}

// Reads the overrides alone, without joining the file's tags. An absent value therefore means that
// the column is NULL, not that the track has no such tag. Column numbers follow the SELECT list
// from 0 to 17, so a column added in the middle shifts every number after it.
Result<std::vector<ImportedTrackMetadataOverride>> list_track_metadata_overrides_for_backend(
    const std::filesystem::path& db_path) {
  return query_rows(db_path,
                    "SELECT track_path, title, artist, album, album_artist, disc_number, track_number, bpm, "
                    "genre, source_tags, year, recording_mbid, release_track_mbid, release_mbid, "
                    "release_group_mbid, confidence, source, updated_at FROM track_metadata_overrides "
                    "ORDER BY track_path",
                    [](ColumnReader& row) {
                      ImportedTrackMetadataOverride entry;
                      entry.track_path = row.text(0);
                      entry.title = row.optional_text(1);
                      entry.artist = row.optional_text(2);
                      entry.album = row.optional_text(3);
                      entry.album_artist = row.optional_text(4);
                      entry.disc_number = row.optional_integer(5);
                      entry.track_number = row.optional_integer(6);
                      entry.bpm = row.optional_integer(7);
                      entry.genre = row.optional_text(8);
                      // NULL stays absent; stored text always gives a list, maybe empty.
                      if (auto tags = row.optional_text(9)) entry.source_tags = track_source_tags_from_db(tags);
                      entry.year = row.optional_integer(10);
                      entry.recording_mbid = row.optional_text(11);
                      entry.release_track_mbid = row.optional_text(12);
                      entry.release_mbid = row.optional_text(13);
                      entry.release_group_mbid = row.optional_text(14);
                      entry.confidence = row.optional_f64(15);
                      entry.source = row.text(16);
                      entry.updated_at = row.text(17);
                      return entry;
                    });
}

Result<std::vector<ImportedDesktopPlaylist>> export_playlists_for_backend(const std::filesystem::path& db_path) {
  // A failed load returns here, before any entry is made. No track list is handed over, and the
  // pruning is skipped because it would delete rows.
  auto playlists = TRY(load_playlists_over(db_path, nullptr, OrphanPrune::skip));
  std::vector<ImportedDesktopPlaylist> exported;
  exported.reserve(playlists.size());
  // The loaded playlists are local to this call and not used again, so their texts and path lists
  // are moved out instead of copied; this needs the non-const reference.
  for (SavedPlaylist& playlist : playlists) {
    ImportedDesktopPlaylist& entry = exported.emplace_back();
    // The prefix is added to the stored id, so a playlist with id "7" is exported as
    // "desktop-playlist-7".
    entry.id = "desktop-playlist-" + playlist.id;
    entry.name = std::move(playlist.name);
    entry.created_at = std::move(playlist.created_at);
    entry.updated_at = std::move(playlist.updated_at);
    entry.track_paths = std::move(playlist.track_paths);
    // Only a playlist with a rule gets rule text; for the others the field keeps its initial
    // value.
    if (playlist.rule) entry.rule_json = json::to_json(*playlist.rule);
  }
  return exported;
}

}  // namespace dusklane::db
