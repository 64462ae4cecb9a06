/*
 * Keeps the rows that describe downloaded copies of server tracks, and looks up measured gains in
 * two tables of the same shape. Each download statement filters or writes by server, user and
 * track path together, which is what separates the accounts. The single lookup and the list share
 * one row reader and therefore one column order. An upsert records a copy, and a later naming pass
 * can fill in the titles of rows that were stored without one.
 */
#include "db/offline.hpp"

#include "db/database.hpp"
#include "db/sqlite.hpp"

namespace dusklane::db {
namespace {

// Columns are read by position, so the indexes must follow the column order of both SELECTs that
// use this reader. A column added to one query has to be added to the other and here.
OfflineDownloadEntry read_offline_download(ColumnReader& row) {
  OfflineDownloadEntry entry;
  entry.track_path = row.text(0);
  entry.local_path = row.text(1);
  entry.content_type = row.optional_text(2);
  // Rows from before the column existed hold its default, "original".
  entry.quality = row.text(3) == "streaming" ? AudioQuality::streaming : AudioQuality::original;
  // NULL leaves the size unset, which differs from a size of 0. A negative value becomes 0,
  // because the cast alone would turn -1 into 18446744073709551615.
  if (auto size = row.optional_integer(4)) {
    entry.file_size = *size < 0 ? 0 : static_cast<std::uint64_t>(*size);
  }
  entry.downloaded_at = row.text(5);
  entry.title = row.optional_text(6);
  entry.artist = row.optional_text(7);
  entry.album = row.optional_text(8);
  return entry;
}

// The counterpart of the comparison in read_offline_download: if "streaming" were spelled
// differently in the two places, a streaming copy would read back as an original.
const char* quality_text(AudioQuality quality) { return quality == AudioQuality::streaming ? "streaming" : "original"; }

float read_gain(ColumnReader& row) { return row.real_f32(0); }

}  // namespace

Result<std::optional<OfflineDownloadEntry>> get_offline_download(const std::filesystem::path& db_path,
                                                                 const BackendAccount& account,
                                                                 std::string_view track_path) {
  return query_optional_row(
      db_path,
      "SELECT track_path, local_path, content_type, quality, file_size, downloaded_at, title, artist, album "
      "FROM offline_downloads WHERE server = ?1 AND user_name = ?2 AND track_path = ?3",
      read_offline_download, account.server, account.user, track_path);
}

Result<std::vector<OfflineDownloadEntry>> list_offline_downloads(const std::filesystem::path& db_path,
                                                                 const BackendAccount& account) {
  // A track path occurs once per account, as the upsert's conflict target demands, so the second
  // sort key leaves no ties.
  return query_rows(
      db_path,
      "SELECT track_path, local_path, content_type, quality, file_size, downloaded_at, title, artist, album "
      "FROM offline_downloads WHERE server = ?1 AND user_name = ?2 "
      "ORDER BY downloaded_at DESC, track_path ASC",
      read_offline_download, account.server, account.user);
}

Status remove_offline_download(const std::filesystem::path& db_path, const BackendAccount& account,
                               std::string_view track_path) {
  // Deletes the row and nothing else; the file at `local_path` is not touched here.
  return execute_single(db_path,
                        "DELETE FROM offline_downloads WHERE server = ?1 AND user_name = ?2 AND track_path = ?3",
                        account.server, account.user, track_path);
}

Status upsert_offline_download(const std::filesystem::path& db_path, const BackendAccount& account,
                               const OfflineDownloadEntry& entry) {
  std::optional<std::int64_t> size;
  if (entry.file_size) size = static_cast<std::int64_t>(*entry.file_size);
  // ON CONFLICT needs a unique index over exactly server, user_name and track_path. The account is
  // ?7 and ?8 here, not ?1 and ?2 as in the other statements. Each name falls back on its own: a
  // stored title "A" survives a new copy without a title, and gives way to "B" when the new copy
  // brings one.
  return execute_single(
      db_path,
      "INSERT INTO offline_downloads (track_path, local_path, content_type, quality, file_size, "
      "downloaded_at, server, user_name, title, artist, album) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11) "
      "ON CONFLICT(server, user_name, track_path) DO UPDATE SET local_path = excluded.local_path, "
      "content_type = excluded.content_type, quality = excluded.quality, "
      "file_size = excluded.file_size, downloaded_at = excluded.downloaded_at, "
      // A copy made again without a name for its track keeps the one it had.
      "title = COALESCE(excluded.title, title), artist = COALESCE(excluded.artist, artist), "
      "album = COALESCE(excluded.album, album)",
      entry.track_path, entry.local_path, entry.content_type, quality_text(entry.quality), size, entry.downloaded_at,
      account.server, account.user, entry.title, entry.artist, entry.album);
}

Status name_offline_downloads(const std::filesystem::path& db_path, const BackendAccount& account,
                              const std::vector<OfflineDownloadEntry>& named) {
  return in_transaction(db_path, [&](Connection& connection) -> Status {
    auto statement = TRY(
        connection.prepare("UPDATE offline_downloads SET title = ?4, artist = ?5, album = ?6 "
                           "WHERE server = ?1 AND user_name = ?2 AND track_path = ?3 AND title IS NULL"));
    // The key and the three names of an entry are used, its other fields are ignored. If a path is
    // listed twice with titles, the first one stays, since the second no longer finds a NULL
    // title.
    for (const OfflineDownloadEntry& entry : named) {
      // SQLite refuses new bindings on a statement that has been stepped and not reset.
      statement.reset();
      TRY(statement.bind_all(account.server, account.user, entry.track_path, entry.title, entry.artist, entry.album)
              .run());
    }
    return {};
  });
}

Result<std::optional<float>> get_track_loudness_gain(const std::filesystem::path& db_path,
                                                     std::string_view track_path) {
  return query_optional_row(db_path, "SELECT target_gain_db FROM track_loudness WHERE track_path = ?1", read_gain,
                            track_path);
}

Result<std::optional<float>> get_backend_track_loudness_gain(const std::filesystem::path& db_path,
                                                             std::string_view track_path) {
  return query_optional_row(db_path, "SELECT target_gain_db FROM backend_track_loudness WHERE track_path = ?1",
                            read_gain, track_path);
}

}  // namespace dusklane::db
