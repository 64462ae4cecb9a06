/*
 * Carries out the analysis commands: it checks a request against the library, runs the slow work
 * on the blocking pool while the caller waits, and turns errors into text. A run for chosen tracks
 * goes either through streams or through local files, then hands detected tempos to the library to
 * be saved. Commands that analyse or change tracks finish by loading the library again, so their
 * answer reflects what was just stored.
 */
#include "analysis/commands.hpp"

#include <algorithm>
#include <exception>
#include <unordered_set>

#include "analysis/bpm_run.hpp"
#include "analysis/loudness_run.hpp"
#include "analysis/remote_bpm_run.hpp"
#include "db/analysis.hpp"
#include "json/json.hpp"
#include "platform/runtime.hpp"
#include "platform/text.hpp"

namespace dusklane::analysis {
namespace {

// Runs `job` on the blocking pool and waits for its answer.
template <class Job>
auto on_blocking_pool(std::string_view what, Job job) -> decltype(job()) {
  // The job is moved to the pool and the caller blocks until it ends. An exception from the wait
  // becomes an ordinary error naming the work, such as "BPM analysis stopped unexpectedly: " and
  // the reason, so the job's return type must be a result with a text error.
  auto handle = runtime::runtime().blocking().spawn(std::move(job));
  try {
    return handle.wait();
  } catch (const std::exception& failure) {
    return std::unexpected(std::string(what) + " stopped unexpectedly: " + failure.what());
  } catch (...) {
    return std::unexpected(std::string(what) + " stopped unexpectedly");
  }
}

void log_saving(const EventSink& events, std::size_t count) {
  emit_quietly(events, kBpmLogEvent,
               json::to_json("Saving " + std::to_string(count) + " detected BPM value" + plural(count) +
                             " using the selected metadata mode."));
}

// Tracks whose audio is fetched are analysed from their streams; the
// detected tempos are kept by the source in the settings' edit mode.
TextResult<BootstrapPayload> analyse_streamed_tracks(LibraryAccess& library, const std::filesystem::path& db_path,
                                                     TrackStreams streams, const EventSink& events,
                                                     const RunOptions& options) {
  std::vector<RemoteTrackSource> sources;
  sources.reserve(streams.tracks.size());
  // The references and addresses are moved out of `streams`, which this function owns; its tracks
  // must not be read after this loop.
  for (TrackStream& track : streams.tracks) sources.push_back({std::move(track.reference), std::move(track.url)});
  const BpmAnalysisSummary summary = TRY(on_blocking_pool(
      "BPM analysis",
      [db_path, sources = std::move(sources), authorization = std::move(streams.authorization), events, options] {
        return as_text(analyze_remote_tracks(db_path, sources, authorization, events, options));
      }));
  // When no track was analysed, for instance because each was unchanged or failed, there is
  // nothing to save and the library is simply loaded.
  if (summary.detected.empty()) return as_text(library.load_library());

  log_saving(events, summary.detected.size());
  // This save runs on the calling thread, whereas the local path below sends its save to the
  // blocking pool.
  TRY(as_text(library.save_detected_bpms(summary.detected, library.settings().metadata_edit_mode)));
  return as_text(library.load_library());
}

}  // namespace

// Trims each path, skips blanks and keeps the first of any duplicates in the order given: "
// a.mp3", "a.mp3" and "  " leave just "a.mp3". Duplicates are judged after trimming, and the set
// keeps its own copy, so the path can then be moved into the list.
std::vector<std::string> normalize_track_paths(const std::vector<std::string>& track_paths) {
  std::vector<std::string> normalized;
  std::unordered_set<std::string> seen;
  for (const std::string& entry : track_paths) {
    std::string path(text::trim(entry));
    if (path.empty() || !seen.insert(path).second) continue;
    normalized.push_back(std::move(path));
  }
  return normalized;
}

TextResult<BootstrapPayload> run_bpm_analysis(LibraryAccess& library, const std::filesystem::path& db_path,
                                              const EventSink& events, const RunOptions& options) {
  // The library's check comes first, so a refusal ends the command before any work is started.
  TRY(as_text(library.check_library_analysis(LibraryAnalysis::bpm)));
  // The summary is dropped, so detected tempos aren't passed to save_detected_bpms as they are for
  // chosen tracks. What remains is what the run itself stored.
  TRY(on_blocking_pool("BPM analysis", [db_path, events, options]() -> TextResult<void> {
    TRY(as_text(analyze_library(db_path, events, options)));
    return {};
  }));
  return as_text(library.load_library());
}

TextResult<BootstrapPayload> run_loudness_analysis(LibraryAccess& library, const std::filesystem::path& db_path,
                                                   const EventSink& events, const RunOptions& options) {
  // Follows the same steps as the whole-library tempo run, but asks the library about loudness,
  // which it may answer differently.
  TRY(as_text(library.check_library_analysis(LibraryAnalysis::loudness)));
  TRY(on_blocking_pool("Loudness analysis", [db_path, events, options]() -> TextResult<void> {
    TRY(as_text(analyze_loudness_library(db_path, events, options)));
    return {};
  }));
  return as_text(library.load_library());
}

TextResult<BootstrapPayload> run_bpm_analysis_for_tracks(LibraryAccess& library, const std::filesystem::path& db_path,
                                                         const std::vector<std::string>& track_paths,
                                                         const EventSink& events, const RunOptions& options) {
  const std::vector<std::string> paths = normalize_track_paths(track_paths);
  if (paths.empty()) return std::unexpected(std::string(kChooseTracks));

  // A single unlisted path refuses the whole request, and the message names it; no track is
  // analysed in that case.
  if (const auto unlisted = TRY(as_text(library.first_unlisted_track(paths)))) {
    return std::unexpected("Track is not available for BPM analysis: " + *unlisted);
  }
  // Three results are possible: an error ends the command, a value sends the tracks down the
  // streamed path, and an empty optional means they are analysed as local files.
  std::optional<TrackStreams> streams = TRY(as_text(library.analysis_streams(paths)));
  if (streams) return analyse_streamed_tracks(library, db_path, std::move(*streams), events, options);

  const BpmAnalysisSummary summary = TRY(on_blocking_pool("BPM analysis", [db_path, paths, events, options] {
    return as_text(analyze_local_tracks(db_path, paths, events, options));
  }));
  if (summary.detected.empty()) return as_text(library.load_library());

  log_saving(events, summary.detected.size());
  // The mode is read once the analysis is over, so a setting changed during a long run still
  // counts. The job then gets a fixed copy.
  const MetadataEditMode mode = library.settings().metadata_edit_mode;
  // The library is captured by reference, which relies on on_blocking_pool waiting for the job
  // before this function returns.
  TRY(on_blocking_pool("Saving detected BPM values", [&library, detected = summary.detected, mode] {
    return as_text(library.save_detected_bpms(detected, mode));
  }));
  return as_text(library.load_library());
}

TextResult<std::vector<BpmAnalysisResult>> list_bpm_analysis_results(const std::filesystem::path& db_path) {
  return as_text(db::list_track_bpm_analysis_results(db_path));
}

TextResult<BootstrapPayload> save_track_bpm(LibraryAccess& library, const std::string& path, std::int64_t bpm,
                                            MetadataEditMode mode) {
  // No music is played faster; a larger number is a slip, not a tempo.
  if (bpm > kMaxSavedBpm) return std::unexpected("BPM must be at most " + std::to_string(kMaxSavedBpm));
  // The two ends are treated differently: a tempo above the maximum is refused, while 0 or a
  // negative number is raised to 1 and saved.
  TRY(as_text(library.save_track_bpm(path, std::max<std::int64_t>(bpm, 1), mode)));
  return as_text(library.load_library());
}

TextResult<BootstrapPayload> adjust_track_bpm(LibraryAccess& library, const std::string& path,
                                              TrackBpmAdjustment adjustment) {
  TRY(as_text(library.adjust_track_bpm(path, adjustment)));
  return as_text(library.load_library());
}

}  // namespace dusklane::analysis
