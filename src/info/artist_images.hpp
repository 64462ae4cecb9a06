#pragma once

// Artist pictures. Without a catalogue of the library source a picture is
// the address of an image on Wikimedia Commons or in a Wikipedia summary,
// found through MusicBrainz and kept in the store as that address. With one
// (a library server's) it is the catalogue's picture, kept as a file of the
// "artists" asset cache. Only https addresses and data URLs
// of the image types the view draws are handed to the page.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "db/caches.hpp"
#include "info/artist_profile.hpp"
#include "info/info_services.hpp"
#include "models/info.hpp"
#include "platform/error.hpp"

namespace dusklane::info {

inline constexpr std::string_view kArtistCacheKind = "artists";

// The local lookup: a MusicBrainz "image" link, else the Wikidata item's
// picture, else the Wikipedia summary's picture.
Result<std::optional<ArtistImage>> fetch_artist_image(const ArtistServices& services, std::string_view name);

// Stores a catalogue's answer: a picture as a file row (or, when the file
// cache declines it, as the row's url), none as a remembered absence.
Status cache_backend_artist_image(const std::filesystem::path& db_path, std::string_view name,
                                  const std::optional<std::string>& picture);

// What a row of a catalogue's picture holds.
struct CachedArtistImageOutcome {
  enum class Kind { picture, absent, unusable };
  Kind kind = Kind::absent;
  std::optional<ArtistImage> image;  // with Kind::picture, source "cache"
};
// A file row is read from the artists cache folder only; an inline data-URL
// row is moved into a file on the way (a failed row rewrite is ignored).
Result<CachedArtistImageOutcome> cached_backend_artist_image(const std::filesystem::path& db_path,
                                                             std::string_view name, const db::CachedArtistImage& row);

TextResult<std::optional<ArtistImage>> get_artist_image(const InfoServices& services,
                                                        const std::filesystem::path& db_path, const std::string& name);
TextResult<std::optional<ArtistImage>> refresh_artist_image(const InfoServices& services,
                                                            const std::filesystem::path& db_path,
                                                            const std::string& name);
// The cached picture only; sends nothing.
TextResult<std::optional<ArtistImage>> peek_artist_image(const InfoServices& services,
                                                         const std::filesystem::path& db_path, const std::string& name);

}  // namespace dusklane::info
