/*
 * Finds the cover for one track, from the catalogue when there is one and the path is a backend
 * reference, otherwise from the local file.
 */
#include "info/commands.hpp"

#include "db/cover_cache.hpp"
#include "media/cover_finder.hpp"
#include "models/track_reference.hpp"

namespace dusklane::info {

TextResult<std::optional<CoverArt>> get_cover_art(const std::filesystem::path& db_path,
                                                  const CatalogChoice& choose_catalog, const std::string& track_path) {
  const std::unique_ptr<LibraryCatalog> catalog = TRY(choose_catalog());
  if (catalog && is_backend_track_reference(track_path)) return as_text(catalog->track_cover(track_path));
  // With an error code passed in, a failed check does not throw and counts as a missing file,
  // hence no cover.
  std::error_code error;
  if (!std::filesystem::exists(track_path, error)) return std::optional<CoverArt>();
  // Only the library's own files: the page cannot make this read any other file.
  if (!TRY(as_text(db::is_library_track(db_path, track_path)))) return std::optional<CoverArt>();
  return as_text(media::find_cover_for(track_path));
}

}  // namespace dusklane::info
