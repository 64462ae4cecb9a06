/*
 * Runs tempo analysis over library tracks and turns each candidate into an outcome: missing,
 * unchanged, failed or analysed. The two library entry points list candidates from the database
 * and hand them to a local helper, which finds ffmpeg and supplies the per-track job. The run
 * itself is driven by a shared reporter, set up with the tempo wording and database functions in
 * kBpmRun. Candidates, keys and jobs are tied together only by their index.
 */
#include "analysis/bpm_run.hpp"

#include <charconv>
#include <unordered_set>

#include "analysis/decode.hpp"
#include "analysis/tempo.hpp"
#include "db/settings.hpp"

namespace dusklane::analysis {
namespace {

// Fixed notation with precision 0 yields a whole number without a decimal point: a confidence of
// 0.873 gives "87". An exact half goes to the even neighbour, so 0.125 gives "12".
std::string percent_text(float confidence) {
  char buffer[32];
  auto end = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(confidence) * 100.0,
                           std::chars_format::fixed, 0)
                 .ptr;
  return std::string(buffer, end);
}

std::string describe_tempo(const db::TrackBpmAnalysisRecord& record) {
  return std::to_string(record.bpm) + " BPM, " + percent_text(record.confidence) + "% confidence";
}

const RunKind<db::TrackBpmAnalysisRecord> kBpmRun{
    .log_event = kBpmLogEvent,
    .progress_event = kBpmProgressEvent,
    .subject = "BPM analysis",
    .finished = "BPM analysis finished.",
    .fresh_data = "BPM analysis data",
    .stopped = "Backend BPM analysis stopped after a protected stream request failed: ",
    .names_current = true,
    .describe = describe_tempo,
    .save = db::save_track_bpm_analysis_records,
    .record_run = db::record_bpm_analysis_run,
};

Result<BpmAnalysisSummary> run_local_candidates(const std::filesystem::path& db_path,
                                                std::vector<db::TrackBpmAnalysisCandidate> candidates,
                                                const EventSink& events, const RunOptions& options) {
  // A missing ffmpeg fails the run here, before a reporter exists, so no start line is logged.
  const std::optional<std::string> program = resolve_ffmpeg_binary(options.ffmpeg_candidates);
  if (!program) return fail(std::string(kFfmpegNotFound));
  std::atomic<bool> stop{false};
  // The keys come from the same list that the job indexes, so index i must mean the same track in
  // both. The job holds the list by reference; don't reorder or shrink it while the run is going.
  return run_bpm_candidates(
      db_path, candidate_paths(candidates), *program, worker_count(candidates.size(), options.max_workers), stop,
      [&](std::size_t index) { return analyze_bpm_candidate(*program, candidates[index], options.track_time_limit); },
      events, options);
}

}  // namespace

Result<BpmAnalysisSummary> run_bpm_candidates(const std::filesystem::path& db_path, std::vector<std::string> keys,
                                              const std::string& program, std::size_t workers, std::atomic<bool>& stop,
                                              const AnalyseBpmCandidate& analyse, const EventSink& events,
                                              const RunOptions& options) {
  RunReporter<db::TrackBpmAnalysisRecord> reporter(kBpmRun, db_path, std::move(keys), events, options);
  reporter.log_start(program, workers);
  BpmAnalysisSummary summary;
  // Only analysed outcomes add to the detected list; the others show up just in the counts. If the
  // run fails, TRY returns its error and the partial summary is dropped.
  TRY(reporter.run(
      workers, stop, analyse,
      [&](const BpmOutcome& outcome) {
        if (const auto* analysed = std::get_if<BpmTrackAnalysed>(&outcome)) {
          summary.detected.emplace_back(analysed->record.track_path, analysed->record.bpm);
        }
      },
      options));
  // Assigning through the base reference replaces the counts alone and leaves the detected list
  // gathered above intact.
  static_cast<RunCounts&>(summary) = reporter.counts();
  return summary;
}

BpmOutcome analyze_bpm_candidate(const std::string& program, const db::TrackBpmAnalysisCandidate& candidate,
                                 std::chrono::milliseconds time_limit) {
  // The deadline is fixed before the file is looked at, so checking and decoding share one time
  // allowance.
  const Clock::time_point deadline = Clock::now() + time_limit;
  const std::optional<FileFacts> facts = read_file_facts(candidate.path);
  if (!facts) return TrackMissing{};
  // Freshness is tested before the file type and before decoding, so an unchanged track costs no
  // ffmpeg run.
  if (is_fresh(candidate, *facts, kBpmAnalysisVersion)) return TrackUnchanged{};
  if (!facts->regular) return TrackFailed{std::string(kNotRegularFile)};

  // TRY returns from this lambda, not from the function, so a decoding or estimation error becomes
  // this track's TrackFailed outcome.
  auto estimate = [&]() -> Result<TempoEstimate> {
    const auto samples = TRY(decode_audio_samples(program, candidate.path, candidate.path, deadline, time_limit));
    return estimate_bpm(samples);
  }();
  if (!estimate) return TrackFailed{summarize_analysis_error(error_text(estimate.error()), kBpmFailureFallback)};
  // Size and modification time are those read before decoding. If the file changes meanwhile, the
  // record still describes the earlier state rather than claiming the new one was analysed.
  return BpmTrackAnalysed{display_name(candidate.path),
                          db::TrackBpmAnalysisRecord{candidate.path, estimate->bpm, estimate->confidence, facts->size,
                                                     facts->modified_at, kBpmAnalysisVersion}};
}

// An empty library isn't refused here, unlike an empty selection in analyze_local_tracks; ffmpeg
// must still be found.
Result<BpmAnalysisSummary> analyze_library(const std::filesystem::path& db_path, const EventSink& events,
                                           const RunOptions& options) {
  auto candidates = TRY(db::list_tracks_for_bpm_analysis(db_path));
  return run_local_candidates(db_path, std::move(candidates), events, options);
}

Result<BpmAnalysisSummary> analyze_local_tracks(const std::filesystem::path& db_path,
                                                const std::vector<std::string>& track_paths, const EventSink& events,
                                                const RunOptions& options) {
  auto candidates = TRY(db::list_tracks_for_bpm_analysis(db_path));
  const std::unordered_set<std::string> requested(track_paths.begin(), track_paths.end());
  // Paths are compared as exact strings. Requested paths outside the library drop out silently,
  // and the rest keep the database's order; the run fails only when none is left.
  std::erase_if(candidates, [&](const auto& candidate) { return !requested.contains(candidate.path); });
  if (candidates.empty()) return fail(std::string(kNoLocalTracks));
  return run_local_candidates(db_path, std::move(candidates), events, options);
}

}  // namespace dusklane::analysis
