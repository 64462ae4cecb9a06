/*
 * Downloads or deletes offline copies of server tracks one reference at a time, keeping the files
 * in the offline folder and their database rows in step. Both commands reduce the request to
 * distinct references, find the account and folder, then open a progress reporter sized to that
 * list. A download puts its file in place first and stores the row second; a removal deletes the
 * file first and the row second. Database errors stop a run at once, while a failed track download
 * lets the rest continue. A run that gets through answers with the pruned list of copies.
 */
#include "server/offline_commands.hpp"

#include <optional>
#include <set>

#include "db/offline.hpp"
#include "db/settings.hpp"
#include "platform/text.hpp"
#include "server/offline_download.hpp"
#include "server/offline_files.hpp"
#include "server/offline_listing.hpp"
#include "server/offline_names.hpp"
#include "server/offline_progress.hpp"
#include "server/backend_url.hpp"
#include "server/routes.hpp"

namespace dusklane::server {
namespace fs = std::filesystem;
namespace {

using Entries = std::vector<db::OfflineDownloadEntry>;

// Entries kept by `keep`, each once, in the order of first occurrence.
template <class Keep>
std::vector<std::string> unique_entries(const std::vector<std::string>& paths, Keep keep) {
  std::vector<std::string> kept;
  // Views into `paths`, which outlives the set, so no text is copied just to spot duplicates.
  std::set<std::string_view> seen;
  for (const std::string& path : paths) {
    // `keep` is asked first, so a rejected path never enters `seen`.
    if (keep(path) && seen.insert(path).second) kept.push_back(path);
  }
  return kept;
}

// A run that ends early still ends with an "error" event, so the page never
// waits on a run that is over.
TextResult<Entries> end_run(OfflineProgressReporter& progress, std::uint64_t completed, std::optional<std::string> path,
                            std::string failure) {
  // The reporter gets the text before it is moved into the returned error, so page and caller see
  // the same words.
  progress.failed(completed, std::move(path), failure);
  return std::unexpected(std::move(failure));
}

// A row alone is not proof of a copy: its file must still be a regular file directly in the
// folder. A missing file, or a copy at another quality, is downloaded again.
bool kept_at_quality(const fs::path& folder, const std::optional<db::OfflineDownloadEntry>& row, AudioQuality quality) {
  return row && row->quality == quality && is_offline_copy(folder, row->local_path);
}

}  // namespace

TextResult<Entries> download_offline_tracks(const fs::path& db_path, const std::vector<std::string>& track_paths,
                                            const EventSink& events, const CoverWarmer& warm_cover) {
  const AppSettings settings = TRY(as_text(db::load_settings(db_path)));
  return run_offline_downloads(db_path, settings, track_paths, events, warm_cover);
}

TextResult<Entries> run_offline_downloads(const fs::path& db_path, const AppSettings& settings,
                                          const std::vector<std::string>& track_paths, const EventSink& events,
                                          const CoverWarmer& warm_cover) {
  // The checks down to the folder lookup run before the reporter exists, so their failures reach
  // the caller only as the returned text.
  if (settings.library_source != LibrarySource::tessan_backend) {
    return std::unexpected(std::string("Offline downloads are only available in Dusklane Audio Library backend mode"));
  }
  const std::vector<std::string> references = unique_entries(
      track_paths, [](const std::string& path) { return path.starts_with(kBackendTrackPrefix); });
  // The loop's opening event takes `references.front()`, which needs a non-empty list.
  if (references.empty()) return std::unexpected(std::string("No backend tracks were provided for offline download"));
  const std::optional<BackendAccount> account = backend_account(settings);
  if (!account) return std::unexpected(std::string(kBackendUrlNotConfigured));
  const fs::path folder = TRY(as_text(offline_folder(db_path)));
  // Runs before this run makes temporary files of its own; those of a download still running
  // elsewhere are locked and stay.
  sweep_abandoned_partial_files(folder);

  OfflineProgressReporter progress(events, OfflineDownloadOperation::download, references.size());
  const auto warm = [&](const std::string& reference) {
    if (warm_cover) warm_cover(db_path, settings, reference);
  };
  progress.track_bytes(0, references.front(), 0, std::nullopt);
  std::optional<CachedTrackNames> names;  // read at the first download
  std::optional<std::string> first_failure;
  for (std::uint64_t i = 0; i < references.size(); ++i) {
    const std::string& reference = references[i];
    progress.track_bytes(i, reference, 0, std::nullopt);
    // Not being able to read the row ends the whole run, unlike a failed download below, which
    // costs only its own track.
    auto row = db::get_offline_download(db_path, *account, reference);
    if (!row) return end_run(progress, i, reference, error_text(row.error()));
    if (kept_at_quality(folder, *row, settings.download_quality)) {
      // Kept copies are warmed too, since the cover cache may lack an answer for a track
      // downloaded long ago.
      warm(reference);
      progress.track(i + 1, reference);
      continue;
    }
    // An earlier copy stays in place until the new one is complete.
    auto entry = download_backend_track(settings, reference, folder,
                                        [&](std::uint64_t written, std::optional<std::uint64_t> expected) {
                                          progress.throttled_bytes(i, reference, written, expected);
                                        });
    if (!entry) {
      std::string failure = error_text(entry.error());
      // A failed track still counts as processed. With three references and the second failing,
      // the count goes on to 3, copies one and three are stored, and the run then ends with the
      // second's failure.
      progress.failed_track(i + 1, reference, failure);
      if (!first_failure) first_failure = std::move(failure);
      continue;
    }
    if (!names) names = CachedTrackNames::load(db_path, *account);
    names->name(*entry);
    // The file is already under its final name here; the row is written last so that it never
    // names an unfinished download.
    if (auto stored = db::upsert_offline_download(db_path, *account, *entry); !stored) {
      (void)remove_offline_file(folder, entry->local_path);  // no file without its row
      return end_run(progress, i, reference, error_text(stored.error()));
    }
    // A new content type can change the extension, say from mp3 to flac, leaving the earlier file
    // beside the new one. With equal paths the rename has already replaced it, and deleting would
    // remove the new copy.
    if (*row && (*row)->local_path != entry->local_path) (void)remove_offline_file(folder, (*row)->local_path);
    warm(reference);
    progress.track_bytes(i + 1, reference, *entry->file_size, *entry->file_size);
  }
  // Copies stored during the run stay, even though the caller gets an error instead of the list.
  if (first_failure) return end_run(progress, references.size(), std::nullopt, *first_failure);
  progress.finished();
  return as_text(prune_and_list_offline_downloads(db_path, account));
}

TextResult<Entries> remove_offline_tracks(const fs::path& db_path, const std::vector<std::string>& track_paths,
                                          const EventSink& events) {
  // Accepts text without the server prefix as well, so a row can be removed whatever its reference
  // looks like.
  const std::vector<std::string> references = unique_entries(
      track_paths, [](const std::string& path) { return !text::is_blank(path); });
  // Only the copies of the saved server and user are this run's to remove.
  const std::optional<BackendAccount> account = TRY(as_text(db::load_backend_account(db_path)));
  // With nothing to remove the answer is still the current list, and no progress event is sent.
  if (references.empty() || !account) return as_text(prune_and_list_offline_downloads(db_path, account));
  const fs::path folder = TRY(as_text(offline_folder(db_path)));

  OfflineProgressReporter progress(events, OfflineDownloadOperation::remove, references.size());
  progress.track(0, references.front());
  for (std::uint64_t i = 0; i < references.size(); ++i) {
    const std::string& reference = references[i];
    progress.track(i, reference);
    auto row = db::get_offline_download(db_path, *account, reference);
    if (!row) return end_run(progress, i, reference, error_text(row.error()));
    // The file the row names, never one derived from the reference; a row
    // goes only once its file is gone.
    if (*row && remove_offline_file(folder, (*row)->local_path)) {
      // Reached also when the file was already gone or the row points outside the folder. If
      // deletion fails, the row stays so the copy can be found and removed later, and the run
      // moves on.
      if (auto removed = db::remove_offline_download(db_path, *account, reference); !removed) {
        return end_run(progress, i, reference, error_text(removed.error()));
      }
    }
    progress.track(i + 1, reference);
  }
  progress.finished();
  return as_text(prune_and_list_offline_downloads(db_path, account));
}

}  // namespace dusklane::server
