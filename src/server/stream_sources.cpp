/*
 * Turns server track references into what the player opens, and supplies the origin and
 * authorization it needs for server streams. For a list, the account's offline copies are loaded
 * once and each reference then becomes either the path of its copy or a stream URL. Access is
 * worked out separately from the settings, strictly in player_backend_access and leniently in
 * startup_player_access.
 */
#include "server/stream_sources.hpp"

#include "net/http/backend_auth.hpp"
#include "platform/text.hpp"
#include "server/backend_url.hpp"
#include "server/credentials.hpp"
#include "server/offline_files.hpp"
#include "server/routes.hpp"

namespace dusklane::server {
namespace {

bool present(const std::optional<std::string>& value) { return value && !text::is_blank(*value); }

}  // namespace

Result<std::string> backend_track_stream_url(const AppSettings& settings, std::string_view reference,
                                             AudioQuality quality) {
  // Trailing slashes are cut so that appending the route does not double them.
  std::string origin = TRY(configured_backend_origin(settings));
  while (origin.ends_with('/')) origin.pop_back();
  const std::string id = TRY(backend_track_id(reference));
  return origin + TRY(stream_route(id, quality));
}

Result<std::string> backend_playback_source_for_track(const AppSettings& settings, const OfflineCopies& copies,
                                                      std::string_view reference) {
  // Being listed is not enough: the file is checked as well, since the list can outlive it.
  if (const auto copy = copies.find(reference); copy != copies.end() && is_offline_copy_file(copy->second)) {
    return copy->second;  // a copy that is gone falls back to the stream
  }
  return backend_track_stream_url(settings, reference, settings.playback_quality);
}

Result<std::vector<std::string>> backend_stream_urls(const AppSettings& settings, const std::filesystem::path& db_path,
                                                     const std::vector<std::string>& references) {
  const OfflineCopies copies = TRY(offline_copies(db_path, backend_account(settings)));
  std::vector<std::string> sources;
  sources.reserve(references.size());
  for (const std::string& reference : references) {
    // Keeps the order, so sources[i] belongs to references[i]. One reference that cannot be
    // resolved fails the whole list, which avoids a shorter one with shifted positions.
    sources.push_back(TRY(backend_playback_source_for_track(settings, copies, reference)));
  }
  return sources;
}

Result<std::optional<PlayerAccess>> player_backend_access(const AppSettings& settings, bool remote_sources) {
  // An empty result means that no access is needed; a server source without a usable address is an
  // error instead.
  if (!remote_sources || settings.library_source != LibrarySource::tessan_backend) return std::nullopt;
  if (!present(settings.tessan_backend_url)) return fail(kBackendUrlNotConfigured);
  std::string origin = TRY(normalize_backend_url(text::trim(*settings.tessan_backend_url)));
  std::string authorization = TRY(net::http::backend_basic_authorization_header(backend_credentials(settings)));
  return PlayerAccess{std::move(origin), std::move(authorization)};
}

// Missing credentials and a failure in player_backend_access both come out as none, so a caller
// cannot tell them apart and gets no error to handle.
std::optional<PlayerAccess> startup_player_access(const AppSettings& settings) {
  if (settings.library_source != LibrarySource::tessan_backend || !present(settings.tessan_backend_username) ||
      !present(settings.tessan_backend_password)) {
    return std::nullopt;
  }
  auto access = player_backend_access(settings, true);
  if (!access) return std::nullopt;
  // `access` is a Result around an optional; this unwraps the Result and returns the inner
  // optional.
  return *access;
}

}  // namespace dusklane::server
