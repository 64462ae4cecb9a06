#include "info/commands.hpp"

#include "db/cover_cache.hpp"
#include "db/settings.hpp"
#include "info/info_services.hpp"
#include "media/cover_finder.hpp"
#include "models/track_reference.hpp"
#include "server/track_covers.hpp"

namespace dusklane::info {

TextResult<std::optional<CoverArt>> get_cover_art(const std::filesystem::path& db_path, secret::SecretStore& secrets,
                                                  const std::string& track_path) {
  // Covers are asked for by the dozen and almost never need the password:
  // it is read only for a request to the server.
  NoPasswordStore no_password;
  auto settings = db::load_settings(db_path, no_password);
  if (!settings) return std::unexpected(error_text(settings.error()));
  return as_text(find_track_cover(db_path, *settings, track_path, secrets));
}

Result<std::optional<CoverArt>> find_track_cover(const std::filesystem::path& db_path, const AppSettings& settings,
                                                 const std::string& track_path, secret::SecretStore& secrets) {
  if (settings.library_source == LibrarySource::tessan_backend && is_server_track_reference(track_path)) {
    return server::server_track_cover(db_path, settings, track_path, secrets);
  }
  std::error_code error;
  if (!std::filesystem::exists(track_path, error)) return std::optional<CoverArt>();
  // Only the library's own files: the page cannot make this read any other file.
  if (!TRY(db::is_library_track(db_path, track_path))) return std::optional<CoverArt>();
  return media::find_cover_for(track_path);
}

}  // namespace dusklane::info
