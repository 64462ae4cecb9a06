/*
 * Answers requests for an album's description from the cache first and from a lookup second, and
 * stores what the lookup says, including that there is nothing. A request is turned into a list of
 * cache keys, one per title candidate, which are read in order and written together. The catalogue
 * chosen for the call decides where a lookup goes and how a recorded miss is read; without one the
 * public services are asked. Failed cache writes do not fail the request, but an error while
 * reading the cache does when getting a description.
 */
#include "info/album_commands.hpp"

#include <vector>

#include "db/caches.hpp"
#include "info/album_lookup.hpp"
#include "info/cache_writes.hpp"
#include "info/candidates.hpp"
#include "platform/text.hpp"

namespace dusklane::info {
namespace {

using db::CacheState;

// The trimmed album, the artist (none when blank) and the keys to read and
// write, the primary key first.
struct AlbumRequest {
  std::string album;
  std::optional<std::string> artist;
  std::vector<std::string> keys;
};

// Gives nothing for a blank album, which both commands answer with an empty result before choosing
// a catalogue. Otherwise there is at least one key, and read_cache relies on that.
std::optional<AlbumRequest> album_request(const std::string& album, const std::optional<std::string>& artist) {
  AlbumRequest request;
  request.album = std::string(text::trim(album));
  if (request.album.empty()) return std::nullopt;
  if (artist && !text::is_blank(*artist)) request.artist = std::string(text::trim(*artist));
  // A title that is not blank is always its own first candidate.
  for (const std::string& title : lookup_title_candidates(request.album)) {
    request.keys.push_back(album_info_cache_key(title, request.artist));
  }
  return request;
}

AlbumInfo from_cache(const db::CachedAlbumInfo& row) { return AlbumInfo{row.description, row.source_url, "cache"}; }

// An empty `info` is written as a miss under every key, so that later reads can settle without a
// lookup.
void store_everywhere(const std::filesystem::path& db_path, const LibraryCatalog* catalog, const AlbumRequest& request,
                      const std::optional<AlbumInfo>& info) {
  std::optional<db::CachedAlbumInfo> row;
  if (info) row = db::CachedAlbumInfo{info->description, info->source_url};
  for (const std::string& key : request.keys) {
    ignore_failure(db::cache_album_info(db_path, key, row, cache_origin(catalog)), kUnsavedCacheIsFetchedAgain);
  }
}

// What the cache says for the keys, read in order: the first found row
// (copied to the primary key when found under another), or that the album is
// settled as having no description. A catalogue's miss row met before any
// found row settles it (the catalogue answered); a miss of the public services
// settles it only when it stands under every key.
struct CacheRead {
  std::optional<AlbumInfo> found;
  bool settled_miss = false;
};

Result<CacheRead> read_cache(const std::filesystem::path& db_path, const AlbumRequest& request,
                             const LibraryCatalog* catalog) {
  // Starts as true and is disproved by the first key that has no row. With two keys and no
  // catalogue, a miss and an unknown key lead to a lookup, while two misses settle the matter.
  bool all_miss = true;
  for (std::size_t i = 0; i < request.keys.size(); ++i) {
    const db::CacheLookup<db::CachedAlbumInfo> row = TRY(db::get_album_info(db_path, request.keys[i]));
    if (row.state == CacheState::cached) {
      // Copying the row to the first key lets the next request for this title stop at its first
      // read.
      if (i != 0) {
        ignore_failure(db::cache_album_info(db_path, request.keys[0], row.info, cache_origin(catalog)),
                       "the entry under the album's first key is found under another next time too");
      }
      return CacheRead{from_cache(row.info), false};
    }
    if (row.state == CacheState::recorded_miss && catalog) return CacheRead{std::nullopt, true};
    if (row.state == CacheState::not_cached) all_miss = false;
  }
  return CacheRead{std::nullopt, all_miss};
}

TextResult<std::optional<AlbumInfo>> lookup_and_store(const InfoServices& services,
                                                      const std::filesystem::path& db_path, LibraryCatalog* catalog,
                                                      const AlbumRequest& request) {
  auto info = catalog ? catalog->album_info(request.album, request.artist)
                      : fetch_album_info(services.endpoints, request.album, request.artist);
  // Returns before anything is stored, so a failed lookup is never remembered as an album without
  // a description.
  if (!info) return std::unexpected(error_text(info.error()));
  store_everywhere(db_path, catalog, request, *info);
  return *info;
}

}  // namespace

std::string album_info_cache_key(std::string_view album, const std::optional<std::string>& artist) {
  // An absent artist and an empty one give the same key: "Night Songs " without an artist becomes
  // "v2|night songs|".
  return "v2|" + text::to_lower(text::trim(album)) + "|" + (artist ? text::to_lower(text::trim(*artist)) : "");
}

TextResult<std::optional<AlbumInfo>> get_album_info(const InfoServices& services, const std::filesystem::path& db_path,
                                                    const std::string& album,
                                                    const std::optional<std::string>& artist) {
  const std::optional<AlbumRequest> request = album_request(album, artist);
  if (!request) return std::optional<AlbumInfo>();
  const std::unique_ptr<LibraryCatalog> catalog = TRY(services.choose_catalog());
  const CacheRead cached = TRY(as_text(read_cache(db_path, *request, catalog.get())));
  if (cached.found) return cached.found;
  if (cached.settled_miss) return std::optional<AlbumInfo>();
  return lookup_and_store(services, db_path, catalog.get(), *request);
}

TextResult<std::optional<AlbumInfo>> refresh_album_info(const InfoServices& services,
                                                        const std::filesystem::path& db_path, const std::string& album,
                                                        const std::optional<std::string>& artist) {
  const std::optional<AlbumRequest> request = album_request(album, artist);
  if (!request) return std::optional<AlbumInfo>();
  const std::unique_ptr<LibraryCatalog> catalog = TRY(services.choose_catalog());
  // On this path the rows are removed first and no earlier description is held back, so the caller
  // gets the outcome of the new lookup or its error.
  if (!catalog) {
    for (const std::string& key : request->keys) {
      ignore_failure(db::delete_album_info(db_path, key), "the lookup below stores a fresh entry over it");
    }
    return lookup_and_store(services, db_path, nullptr, *request);
  }

  // Read before the refresh, to have an answer if the refresh fails. A read error counts as no
  // entry here, so it cannot stop the refresh.
  std::optional<AlbumInfo> previous;
  for (const std::string& key : request->keys) {
    const auto row = db::get_album_info(db_path, key);
    if (row && row->state == CacheState::cached) {
      previous = from_cache(row->info);
      break;
    }
  }
  // Called on the spot so that a failure of either step ends up in `refreshed`; a TRY directly in
  // the function would return and skip the fallback to `previous`.
  auto refreshed = [&]() -> Result<std::optional<AlbumInfo>> {
    TRY(catalog->refresh_album_info(request->album, request->artist));
    return catalog->album_info(request->album, request->artist);
  }();
  // Nothing is written on failure, so the cached rows stay as they were.
  if (!refreshed) {
    if (previous) return previous;
    return std::unexpected(error_text(refreshed.error()));
  }
  store_everywhere(db_path, catalog.get(), *request, *refreshed);
  if (!*refreshed && previous) return previous;
  return *refreshed;
}

}  // namespace dusklane::info
