/*
 * Caches album texts, artist texts, artist images and cover art, with one row per key that a later
 * save overwrites. A search that found nothing is stored as well, so that it need not be repeated
 * at once. Age is judged when reading, by comparing fetched_at with the present; an expired row is
 * simply not returned and stays in its table. The album and artist text readers sort the outcome
 * into a CacheLookup state, while the image and cover readers return the row and leave it to the
 * caller to recognise a stored miss.
 */
#include "db/caches.hpp"

#include "db/database.hpp"
#include "db/sqlite.hpp"
#include "platform/text.hpp"

namespace dusklane::db {
namespace {

// An absent path stays absent and ends up as NULL. The conversion is lossy, so for a file name
// that is not valid UTF-8 the stored text may differ from the real path.
std::optional<std::string> path_text(const std::optional<std::filesystem::path>& path) {
  if (!path) return std::nullopt;
  return text::from_utf8_lossy(path->native());
}

// These words are the stored form that get_artist_info reads back through
// artist_gender_from_db_str, so changing one affects rows already written. The switch has no
// default, which lets a compiler warn about an enumerator without a word.
const char* gender_db_text(ArtistGender gender) {
  switch (gender) {
    case ArtistGender::female: return "female";
    case ArtistGender::male: return "male";
    case ArtistGender::non_binary: return "non_binary";
    case ArtistGender::other: return "other";
    case ArtistGender::not_applicable: return "not_applicable";
  }
  // Reached only by a value that matches none of the cases above.
  return "other";
}

bool from_server(CacheOrigin origin) { return origin == CacheOrigin::server; }

}  // namespace

// A stored miss lasts the same 90 days as real information here, unlike in get_artist_info. A
// fetched_at that SQLite cannot parse makes the comparison NULL, so such a row counts as absent.
Result<CacheLookup<CachedAlbumInfo>> get_album_info(const std::filesystem::path& db_path, std::string_view key) {
  auto row = TRY(query_optional_row(
      db_path,
      "SELECT description, source_url FROM album_info WHERE key = ?1 "
      "AND datetime(fetched_at) > datetime('now', '-90 days')",
      [](ColumnReader& columns) {
        return CachedAlbumInfo{columns.optional_text(0), columns.optional_text(1)};
      },
      key));
  // Never stored and expired look the same to the caller: both give the default lookup.
  if (!row) return CacheLookup<CachedAlbumInfo>{};
  // Only NULL in both columns marks a miss; an empty description is still a value and counts as
  // cached.
  if (!row->description && !row->source_url) return CacheLookup<CachedAlbumInfo>{CacheState::recorded_miss};
  return CacheLookup<CachedAlbumInfo>{CacheState::cached, std::move(*row)};
}

Status cache_album_info(const std::filesystem::path& db_path, std::string_view key,
                        const std::optional<CachedAlbumInfo>& info, CacheOrigin origin) {
  // No info becomes two absent fields, stored as NULLs, which is the form get_album_info reports
  // as a recorded miss. Info whose fields are both absent is stored the same way.
  const CachedAlbumInfo values = info.value_or(CachedAlbumInfo{});
  return execute_single(db_path,
                        "INSERT INTO album_info (key, description, source_url, fetched_at, from_server) "
                        "VALUES (?1, ?2, ?3, CURRENT_TIMESTAMP, ?4) "
                        "ON CONFLICT(key) DO UPDATE SET description = excluded.description, "
                        "source_url = excluded.source_url, fetched_at = CURRENT_TIMESTAMP, "
                        "from_server = excluded.from_server",
                        key, values.description, values.source_url, from_server(origin));
}

// Afterwards the key reads as never looked up, not as a recorded miss. Deleting a key that has no
// row is no error in SQLite.
Status delete_album_info(const std::filesystem::path& db_path, std::string_view key) {
  return execute_single(db_path, "DELETE FROM album_info WHERE key = ?1", key);
}

// The two age limits are exclusive branches of the WHERE clause. An all-NULL row fetched 7 hours
// ago fails the first, being past 6 hours, and the second, having no value, so it is not returned;
// a row of the same age holding just a gender passes the second.
Result<CacheLookup<CachedArtistInfo>> get_artist_info(const std::filesystem::path& db_path, std::string_view name) {
  // A miss is remembered for 6 hours, information for 90 days.
  auto row = TRY(query_optional_row(
      db_path,
      "SELECT description, source_url, gender FROM artist_info WHERE name = ?1 "
      "AND ((description IS NULL AND source_url IS NULL AND gender IS NULL "
      "AND datetime(fetched_at) > datetime('now', '-6 hours')) "
      "OR ((description IS NOT NULL OR source_url IS NOT NULL OR gender IS NOT NULL) "
      "AND datetime(fetched_at) > datetime('now', '-90 days')))",
      [](ColumnReader& columns) {
        CachedArtistInfo info{columns.optional_text(0), columns.optional_text(1)};
        // The gender is stored as a word and needs converting, so it is filled in separately and
        // stays empty when the column is NULL.
        if (auto gender = columns.optional_text(2)) {
          info.gender = artist_gender_from_db_str(*gender);
        }
        return info;
      },
      name));
  if (!row) return CacheLookup<CachedArtistInfo>{};
  // This tests the same three fields as the query's miss branch. A further information column has
  // to be added in both places, or a row could get one kind's lifetime and the other kind's state.
  if (!row->description && !row->source_url && !row->gender) {
    return CacheLookup<CachedArtistInfo>{CacheState::recorded_miss};
  }
  return CacheLookup<CachedArtistInfo>{CacheState::cached, std::move(*row)};
}

Status cache_artist_info(const std::filesystem::path& db_path, std::string_view name,
                         const std::optional<CachedArtistInfo>& info, CacheOrigin origin) {
  const CachedArtistInfo values = info.value_or(CachedArtistInfo{});
  // Left empty when there is no info or no known gender, so that NULL is stored and not the word
  // "other".
  std::optional<std::string> gender;
  if (values.gender) gender = gender_db_text(*values.gender);
  return execute_single(db_path,
                        "INSERT INTO artist_info (name, description, source_url, gender, fetched_at, from_server) "
                        "VALUES (?1, ?2, ?3, ?4, CURRENT_TIMESTAMP, ?5) "
                        "ON CONFLICT(name) DO UPDATE SET description = excluded.description, "
                        "source_url = excluded.source_url, gender = excluded.gender, "
                        "fetched_at = CURRENT_TIMESTAMP, from_server = excluded.from_server",
                        name, values.description, values.source_url, gender, from_server(origin));
}

// Records an image known by its URL alone. Any file path and content type of an earlier row are
// cleared, though the file itself is not touched here, and the row no longer counts as coming from
// the server. With no URL the row is all NULL, a remembered miss.
Status cache_artist_image(const std::filesystem::path& db_path, std::string_view name,
                          const std::optional<std::string>& url) {
  return execute_single(db_path,
                        "INSERT INTO artist_images (name, url, file_path, content_type, fetched_at, from_server) "
                        "VALUES (?1, ?2, NULL, NULL, CURRENT_TIMESTAMP, 0) "
                        "ON CONFLICT(name) DO UPDATE SET url = excluded.url, file_path = NULL, "
                        "content_type = NULL, fetched_at = CURRENT_TIMESTAMP, from_server = 0",
                        name, url);
}

// Writes the same row as cache_artist_image, so the later of the two calls wins completely: an
// absent argument here overwrites a stored value with NULL instead of keeping it.
Status cache_artist_image_file(const std::filesystem::path& db_path, std::string_view name,
                               const std::optional<std::string>& url,
                               const std::optional<std::filesystem::path>& file_path,
                               const std::optional<std::string>& content_type, CacheOrigin origin) {
  return execute_single(db_path,
                        "INSERT INTO artist_images (name, url, file_path, content_type, fetched_at, from_server) "
                        "VALUES (?1, ?2, ?3, ?4, CURRENT_TIMESTAMP, ?5) "
                        "ON CONFLICT(name) DO UPDATE SET url = excluded.url, "
                        "file_path = excluded.file_path, content_type = excluded.content_type, "
                        "fetched_at = CURRENT_TIMESTAMP, from_server = excluded.from_server",
                        name, url, path_text(file_path), content_type, from_server(origin));
}

// An empty result means no row or one older than 30 days. A record whose three fields are all
// absent is a stored miss, which the caller has to tell apart.
Result<std::optional<CachedArtistImage>> get_artist_image_record(const std::filesystem::path& db_path,
                                                                 std::string_view name) {
  return query_optional_row(
      db_path,
      "SELECT url, file_path, content_type FROM artist_images WHERE name = ?1 "
      "AND datetime(fetched_at) > datetime('now', '-30 days')",
      [](ColumnReader& columns) {
        return CachedArtistImage{columns.optional_text(0), columns.optional_text(1), columns.optional_text(2)};
      },
      name);
}

Status cache_cover_art(const std::filesystem::path& db_path, std::string_view track_path,
                       const std::optional<CoverArt>& cover, const std::optional<std::filesystem::path>& file_path,
                       const std::optional<std::string>& content_type) {
  std::optional<std::string> data_url;
  // The data URL is kept only when no file holds the picture, so the image is not stored twice. A
  // cover with a file stores the path and a NULL data_url; a cover without one stores its data URL
  // and a NULL path.
  if (!file_path && cover) data_url = cover->data_url;
  // With no cover the source becomes "missing", which marks the row as a remembered miss.
  const std::string source = cover ? cover->source : std::string("missing");
  return execute_single(db_path,
                        "INSERT INTO cover_art_cache (track_path, data_url, file_path, content_type, "
                        "source, fetched_at) VALUES (?1, ?2, ?3, ?4, ?5, CURRENT_TIMESTAMP) "
                        "ON CONFLICT(track_path) DO UPDATE SET data_url = excluded.data_url, "
                        "file_path = excluded.file_path, content_type = excluded.content_type, "
                        "source = excluded.source, fetched_at = CURRENT_TIMESTAMP",
                        track_path, data_url, path_text(file_path), content_type, source);
}

Result<std::optional<CachedCoverArt>> get_cover_art_cache(const std::filesystem::path& db_path,
                                                          std::string_view track_path) {
  return query_optional_row(
      db_path,
      "SELECT data_url, file_path, content_type, source FROM cover_art_cache "
      "WHERE track_path = ?1 AND datetime(fetched_at) > datetime('now', '-30 days')",
      [](ColumnReader& columns) {
        // The source is read as plain text because cache_cover_art gives it a value in every case.
        // A caller sees a miss as "missing" in this field, not as an empty result.
        return CachedCoverArt{columns.optional_text(0), columns.optional_text(1), columns.optional_text(2),
                              columns.text(3)};
      },
      track_path);
}

}  // namespace dusklane::db
