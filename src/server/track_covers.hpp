#pragma once

// Covers of server tracks: kept for 30 days in the store's cover-art cache
// (the picture itself as a file of the "covers" asset cache), else found in
// the track's offline copy, else asked of the library server.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "db/caches.hpp"
#include "models/info.hpp"
#include "models/settings.hpp"
#include "platform/error.hpp"
#include "platform/secret/secret_store.hpp"

namespace dusklane::server {

inline constexpr std::string_view kCoverCacheKind = "covers";
// Where offline copies of server tracks are kept, in the app data directory.
inline constexpr std::string_view kOfflineCacheFolder = "offline-cache";

// Stores a server track's cover (as a file row, or an inline row when the
// data URL is not one the file cache takes), or with none a "missing" row.
Status cache_backend_cover_art(const std::filesystem::path& db_path, std::string_view reference,
                               const std::optional<CoverArt>& cover);

// What a cache row says about a server track's cover.
struct CachedCoverOutcome {
  enum class Kind {
    look_further,   // nothing usable: ask the offline copy and the server
    known_missing,  // the track is known to have no cover
    found,
  };
  Kind kind = Kind::look_further;
  CoverArt cover{};  // when found
};
// A file row is read from the covers cache folder only; an inline row is
// moved into a file on the way (a failed row rewrite is ignored) and
// answered with its picture re-typed by its bytes.
Result<CachedCoverOutcome> cached_backend_cover_art(const std::filesystem::path& db_path, std::string_view reference,
                                                    const db::CachedCoverArt& row);

// The cover of a server track, in the order of the cache, the offline copy
// (only when it lies in the offline folder) and the server; every answer
// that did not fail is cached. Settings without the password have it read
// from `secrets` before the server is asked.
Result<std::optional<CoverArt>> backend_track_cover(const std::filesystem::path& db_path, const AppSettings& settings,
                                                    std::string_view reference,
                                                    secret::SecretStore& secrets = secret::session_secret_store());

// Asks the library server for the cover (GET /api/cover-art/{id}, 30 s in
// all, no redirects): none when it answers 404. A picture is accepted only
// as allowed by backend_picture_data_url and within the answer cap (16 MiB);
// anything else fails, so that nothing is cached for it.
Result<std::optional<CoverArt>> fetch_backend_cover(const AppSettings& settings, std::string_view reference);

}  // namespace dusklane::server
