/*
 * Changes an artist's picture through the library source's catalogue and mirrors the answer in the
 * local picture cache. Both commands trim the name, demand a catalogue and then hand its answer to
 * one shared helper, so the cache follows only a call that succeeded.
 */
#include "info/custom_artist_images.hpp"

#include "info/artist_images.hpp"
#include "info/cache_writes.hpp"
#include "platform/text.hpp"

namespace dusklane::info {
namespace {

constexpr const char* kUploadsBackendOnly =
    "Custom artist photo uploads are available only in Dusklane Audio Library backend mode right now";
constexpr const char* kRestoreBackendOnly =
    "Automatic artist photo restore is available only in Dusklane Audio Library backend mode right now";

// The key must be the trimmed name that was also sent to the catalogue, so that both commands
// write the same cache entry for an artist. A catalogue error returns before the cache is touched,
// which leaves the earlier entry in place.
TextResult<std::optional<ArtistImage>> cache_and_answer(const std::filesystem::path& db_path, const std::string& key,
                                                        Result<std::optional<ArtistImage>> image) {
  if (!image) return std::unexpected(error_text(image.error()));
  // A successful answer without a picture is written too, as an entry with no address, so the
  // former picture does not linger.
  const std::optional<std::string> url = *image ? std::optional<std::string>((*image)->url) : std::nullopt;
  ignore_failure(cache_backend_artist_image(db_path, key, url), kUnsavedCacheIsFetchedAgain);
  return std::move(*image);
}

}  // namespace

TextResult<std::optional<ArtistImage>> upload_custom_artist_image(const InfoServices& services,
                                                                  const std::filesystem::path& db_path,
                                                                  const std::string& name,
                                                                  const std::string& image_path) {
  const std::string key(text::trim(name));
  // A blank name is answered with no picture rather than an error, and no catalogue is chosen for
  // it.
  if (key.empty()) return std::optional<ArtistImage>();
  const std::string path(text::trim(image_path));
  if (path.empty()) return std::unexpected(std::string("Please choose an image file"));
  const std::unique_ptr<LibraryCatalog> catalog = TRY(services.choose_catalog());
  if (!catalog) return std::unexpected(std::string(kUploadsBackendOnly));
  return cache_and_answer(db_path, key, catalog->upload_artist_image(key, path));
}

TextResult<std::optional<ArtistImage>> restore_automatic_artist_image(const InfoServices& services,
                                                                      const std::filesystem::path& db_path,
                                                                      const std::string& name) {
  const std::string key(text::trim(name));
  if (key.empty()) return std::optional<ArtistImage>();
  const std::unique_ptr<LibraryCatalog> catalog = TRY(services.choose_catalog());
  if (!catalog) return std::unexpected(std::string(kRestoreBackendOnly));
  return cache_and_answer(db_path, key, catalog->restore_artist_image(key));
}

}  // namespace dusklane::info
