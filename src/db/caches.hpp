#pragma once

// The information and artwork caches: album and artist descriptions, artist
// pictures and server-track covers. Each read ignores rows outside its
// freshness window; a lookup that found nothing is stored as a row without
// values (a recorded miss) so it is not repeated while fresh.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "models/enums.hpp"
#include "models/info.hpp"
#include "platform/error.hpp"

namespace dusklane::db {

struct CachedAlbumInfo {
  std::optional<std::string> description;
  std::optional<std::string> source_url;
  bool operator==(const CachedAlbumInfo&) const = default;
};

struct CachedArtistInfo {
  std::optional<std::string> description;
  std::optional<std::string> source_url;
  std::optional<ArtistGender> gender;
  bool operator==(const CachedArtistInfo&) const = default;
};

struct CachedArtistImage {
  std::optional<std::string> url;
  std::optional<std::string> file_path;
  std::optional<std::string> content_type;
  bool operator==(const CachedArtistImage&) const = default;
};

struct CachedCoverArt {
  std::optional<std::string> data_url;
  std::optional<std::string> file_path;
  std::optional<std::string> content_type;
  std::string source;
  bool operator==(const CachedCoverArt&) const = default;
};

// Who wrote a row: a lookup of local-folder mode or the library server.
// Only local rows belong to the local state uploaded by the migration.
enum class CacheOrigin { local, server };

enum class CacheState {
  not_cached,     // no row, or a stale one
  recorded_miss,  // a fresh row without values
  cached,         // a fresh row with at least one value
};

template <class Info>
struct CacheLookup {
  CacheState state = CacheState::not_cached;
  Info info{};  // meaningful when state is cached
};

Result<CacheLookup<CachedAlbumInfo>> get_album_info(const std::filesystem::path& db_path, std::string_view key);
// Stores the information, or a recorded miss when it is none.
Status cache_album_info(const std::filesystem::path& db_path, std::string_view key,
                        const std::optional<CachedAlbumInfo>& info, CacheOrigin origin = CacheOrigin::local);
Status delete_album_info(const std::filesystem::path& db_path, std::string_view key);

Result<CacheLookup<CachedArtistInfo>> get_artist_info(const std::filesystem::path& db_path, std::string_view name);
Status cache_artist_info(const std::filesystem::path& db_path, std::string_view name,
                         const std::optional<CachedArtistInfo>& info, CacheOrigin origin = CacheOrigin::local);

// A picture address (or a miss); forgets any picture file of the row.
Status cache_artist_image(const std::filesystem::path& db_path, std::string_view name,
                          const std::optional<std::string>& url);
Status cache_artist_image_file(const std::filesystem::path& db_path, std::string_view name,
                               const std::optional<std::string>& url,
                               const std::optional<std::filesystem::path>& file_path,
                               const std::optional<std::string>& content_type, CacheOrigin origin = CacheOrigin::local);
Result<std::optional<CachedArtistImage>> get_artist_image_record(const std::filesystem::path& db_path,
                                                                 std::string_view name);

// A cover in a file (data URL dropped), an inline cover, or with no cover a
// "missing" row that records the track has none.
Status cache_cover_art(const std::filesystem::path& db_path, std::string_view track_path,
                       const std::optional<CoverArt>& cover, const std::optional<std::filesystem::path>& file_path,
                       const std::optional<std::string>& content_type);
Result<std::optional<CachedCoverArt>> get_cover_art_cache(const std::filesystem::path& db_path,
                                                          std::string_view track_path);

}  // namespace dusklane::db
