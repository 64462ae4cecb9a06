// Library maintenance: purge hidden-file rows, rescan every root, record the
// run, reporting each step as a "maintenance-log" line.

#include <chrono>
#include <exception>
#include <sys/stat.h>

#include "db/library_roots.hpp"
#include "db/settings.hpp"
#include "json/json.hpp"
#include "library/command_support.hpp"
#include "library/library_store.hpp"
#include "platform/runtime.hpp"

namespace dusklane::library {
namespace {

// Zero takes the plural as well: 0 and 2 give "s", only 1 gives an empty ending.
std::string plural(std::uint64_t count) { return count == 1 ? "" : "s"; }

// Keeps a reference to the sink, so the sink must outlive the log. In a maintenance run it is the
// copy held by the background job.
class MaintenanceLog {
 public:
  explicit MaintenanceLog(const EventSink& events) : events_(events) {}
  void line(const std::string& text) const { emit_quietly(events_, "maintenance-log", json::to_json(text)); }

 private:
  const EventSink& events_;
};

// Uses the steady clock, so a change of the system time during a scan cannot distort the result.
// Parts of a millisecond are cut off: 1.9 ms gives 1.
std::uint64_t elapsed_ms(std::chrono::steady_clock::time_point since) {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since).count());
}

}  // namespace

// Runs on the calling thread from start to end. A store error at any step ends the run at once,
// and changes made by earlier steps are not undone here.
TextResult<BootstrapPayload> run_maintenance_job(const std::filesystem::path& db_path, const EventSink& events) {
  const MaintenanceLog log(events);
  auto roots = TRY(as_text(db::list_library_roots(db_path)));
  log.line("Starting library maintenance for " + std::to_string(roots.size()) + " folder" + plural(roots.size()) + ".");

  auto purged = TRY(as_text(db::purge_dotfile_tracks(db_path)));
  log.line("Removed " + std::to_string(purged) + " dotfile entr" + (purged == 1 ? "y" : "ies") +
           " from the library database.");

  if (roots.empty()) log.line("No library folders are configured, so there was nothing to rescan.");
  for (std::size_t i = 0; i < roots.size(); ++i) {
    const std::string& root = roots[i];
    log.line("Checking folder " + std::to_string(i + 1) + "/" + std::to_string(roots.size()) + ": " + root);
    const auto started = std::chrono::steady_clock::now();
    struct stat info {};
    if (::stat(root.c_str(), &info) != 0) {
      // A folder that is gone may only be unmounted: its tracks and the
      // user's data about them stay until the user removes the root.
      log.line("Skipped missing folder in " + std::to_string(elapsed_ms(started)) + " ms: " + root);
      continue;
    }
    FolderScan scan = scan_folder(root);
    report_scan_problems(root, scan);
    // Counted before the scan is moved into apply_folder_scan, after which its track list can no
    // longer be relied on.
    const std::size_t found = scan.tracks.size();
    // A failure here leaves the remaining folders unscanned and the run unrecorded, whereas a
    // missing folder is merely skipped.
    TRY(as_text(apply_folder_scan(db_path, root, std::move(scan))));
    log.line("Scanned " + std::to_string(found) + " track" + plural(found) + " in " +
             std::to_string(elapsed_ms(started)) + " ms: " + root);
  }

  // Reached even when folders were skipped or none are configured, so a recorded run does not mean
  // that every folder was scanned.
  TRY(as_text(db::record_maintenance_run(db_path)));
  auto payload = load_local_bootstrap(db_path);
  // The run is already recorded by now; a failed load loses only the closing line and the answer.
  if (!payload) return payload;
  const LibraryData& library = payload->library;
  log.line("Maintenance finished. Library now has " + std::to_string(library.track_count) + " track" +
           plural(library.track_count) + ", " + std::to_string(library.album_count) + " album" +
           plural(library.album_count) + ", and " + std::to_string(library.artist_count) + " artist" +
           plural(library.artist_count) + ".");
  return payload;
}

TextResult<BootstrapPayload> run_maintenance(const std::filesystem::path& db_path, const EventSink& events) {
  // The path and the sink are captured by copy, so the job does not depend on the caller's
  // references. The caller still blocks in wait() until the job is done.
  auto job = runtime::runtime().blocking().spawn([db_path, events] { return run_maintenance_job(db_path, events); });
  try {
    return job.wait();
  } catch (const std::exception& failure) {
    // Turns an exception that comes out of the wait into an ordinary error text, so callers have
    // one way of failing to handle.
    return std::unexpected("Library maintenance stopped unexpectedly: " + std::string(failure.what()));
  } catch (...) {
    return std::unexpected(std::string("Library maintenance stopped unexpectedly"));
  }
}

}  // namespace dusklane::library
