/*
 * Answers the page's commands about the server's status, failed playback, the saved playback
 * session and offline copies. The first three load the settings afresh and pass them to the
 * function that does the work; the offline list reads the account from the database instead.
 * Failures that end a command are turned into text.
 */
#include "server/commands.hpp"

#include "db/settings.hpp"
#include "server/offline_files.hpp"
#include "server/offline_listing.hpp"
#include "server/offline_names.hpp"
#include "server/session_sync.hpp"
#include "server/status_probe.hpp"
#include "server/stream_diagnosis.hpp"
#include "server/stream_sources.hpp"

namespace dusklane::server {

TextResult<TessanBackendStatus> get_tessan_backend_status(const std::filesystem::path& db_path,
                                                          const std::optional<std::string>& backend_url) {
  // Loaded without the secret store, unlike in the two commands below.
  const AppSettings settings = TRY(as_text(db::load_settings(db_path)));
  return as_text(fetch_backend_status(backend_url, settings));
}

TextResult<std::optional<std::string>> diagnose_backend_playback_failure(const std::filesystem::path& db_path,
                                                                         const std::string& track_path,
                                                                         secret::SecretStore& secrets) {
  const AppSettings settings = TRY(as_text(db::load_settings(db_path, secrets)));
  return as_text(diagnose_backend_stream_failure(settings, track_path));
}

TextResult<std::optional<PlaybackSessionSnapshot>> refresh_backend_playback_session(
    const std::filesystem::path& db_path, const SharedPlaybackSessionSyncSlot& sync, secret::SecretStore& secrets) {
  const AppSettings settings = TRY(as_text(db::load_settings(db_path, secrets)));
  // With another library source there is no server session to read, which is an empty answer and
  // not an error.
  if (settings.library_source != LibrarySource::tessan_backend) return std::nullopt;
  auto session = TRY(as_text(load_backend_playback_session(settings)));
  // Noted only once the read succeeded: a failed load has already returned above and leaves the
  // sync slot as it was.
  note_shared_session_read(sync, settings);
  return session;
}

TextResult<std::vector<db::OfflineDownloadEntry>> list_offline_downloads(const std::filesystem::path& db_path) {
  // The page lists the copies first thing at start: downloads killed in the
  // last run leave their temporary files no longer.
  if (auto folder = offline_folder(db_path)) sweep_abandoned_partial_files(*folder);
  // Having no account is not a failure. The listing still runs and is told so through the empty
  // optional.
  const std::optional<BackendAccount> account = TRY(as_text(db::load_backend_account(db_path)));
  std::vector<db::OfflineDownloadEntry> copies = TRY(as_text(prune_and_list_offline_downloads(db_path, account)));
  // Naming comes after pruning, so it deals with the copies that remain, and it needs an account
  // to work with. Without one the copies are listed as they are.
  if (account) name_unnamed_copies(db_path, *account, copies);
  return copies;
}

}  // namespace dusklane::server
