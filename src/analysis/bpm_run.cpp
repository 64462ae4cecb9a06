#include "analysis/bpm_run.hpp"

#include <charconv>
#include <unordered_set>

#include "analysis/decode.hpp"
#include "analysis/tempo.hpp"
#include "db/settings.hpp"
#include "json/json.hpp"

namespace dusklane::analysis {
namespace {

std::string percent_text(float confidence) {
  char buffer[32];
  auto end = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(confidence) * 100.0,
                           std::chars_format::fixed, 0).ptr;
  return std::string(buffer, end);
}

// The coordinator's side of a tempo run: counts, log lines, progress and
// the batched records.
class BpmCoordinator {
 public:
  BpmCoordinator(const std::filesystem::path& db_path, std::vector<std::string> keys, const EventSink& events,
                 const RunOptions& options)
      : keys_(std::move(keys)),
        events_(events),
        batch_([db_path](const auto& records) { return db::save_track_bpm_analysis_records(db_path, records); },
               options.batch_size, options.batch_interval) {
    progress_.total_tracks = keys_.size();
  }

  void log(const std::string& line) { emit_event(events_, kBpmLogEvent, json::to_json(line)); }
  void send_progress() { emit_event(events_, kBpmProgressEvent, to_json(progress_)); }

  Status on_message(PoolMessage<BpmOutcome> message) {
    const std::string& path = keys_[message.index];
    progress_.failed_path.reset();
    progress_.failed_reason.reset();
    if (!message.outcome) {
      progress_.current_track_path = path;
      send_progress();
      return {};
    }
    progress_.current_track_path.reset();
    const std::uint64_t processed = ++progress_.processed_tracks;
    const std::string position = std::to_string(processed) + "/" + std::to_string(progress_.total_tracks);
    Status saved;
    std::visit(
        [&](auto& outcome) {
          using T = std::decay_t<decltype(outcome)>;
          if constexpr (std::is_same_v<T, TrackMissing>) {
            ++summary_.missing;
            log("Skipped missing file " + position + ": " + path);
          } else if constexpr (std::is_same_v<T, TrackUnchanged>) {
            ++summary_.unchanged;
            if (processed % 250 == 0) {
              log("Checked " + position + " tracks. " + std::to_string(summary_.unchanged) +
                  " already had fresh BPM analysis data.");
            }
          } else if constexpr (std::is_same_v<T, BpmTrackAnalysed>) {
            ++summary_.analyzed;
            log("Analyzed " + std::to_string(summary_.analyzed) + " track" + plural(summary_.analyzed) +
                " so far. Last: " + outcome.display_name + " (" + std::to_string(outcome.record.bpm) + " BPM, " +
                percent_text(outcome.record.confidence) + "% confidence).");
            summary_.detected.emplace_back(outcome.record.track_path, outcome.record.bpm);
            saved = batch_.add(std::move(outcome.record));
          } else {
            ++summary_.failed;
            log("Failed to analyze " + position + ": " + path + " (" + outcome.reason + ")");
            if (outcome.stops_run && !stop_message_) {
              stop_message_ = "Backend BPM analysis stopped after a protected stream request failed: " + path +
                              " (" + outcome.reason + ")";
            }
            progress_.failed_path = path;
            progress_.failed_reason = outcome.reason;
          }
        },
        *message.outcome);
    copy_counts();
    send_progress();
    return saved;
  }

  Status on_tick() { return batch_.tick(); }
  Status flush() { return batch_.flush(); }

  void finish() {
    log("BPM analysis finished. " + std::to_string(summary_.analyzed) + " analyzed, " +
        std::to_string(summary_.unchanged) + " already fresh, " + std::to_string(summary_.missing) + " missing, " +
        std::to_string(summary_.failed) + " failed.");
    progress_.processed_tracks = progress_.total_tracks;
    progress_.current_track_path.reset();
    progress_.failed_path.reset();
    progress_.failed_reason.reset();
    send_progress();
  }

  BpmAnalysisSummary take_summary() { return std::move(summary_); }
  const std::optional<std::string>& stop_message() const { return stop_message_; }

 private:
  void copy_counts() {
    progress_.analyzed_tracks = summary_.analyzed;
    progress_.unchanged_tracks = summary_.unchanged;
    progress_.missing_tracks = summary_.missing;
    progress_.failed_tracks = summary_.failed;
  }

  std::vector<std::string> keys_;
  const EventSink& events_;
  ResultBatch<db::TrackBpmAnalysisRecord> batch_;
  BpmAnalysisProgress progress_;
  BpmAnalysisSummary summary_;
  std::optional<std::string> stop_message_;
};

Result<BpmAnalysisSummary> run_local_candidates(const std::filesystem::path& db_path,
                                                std::vector<db::TrackBpmAnalysisCandidate> candidates,
                                                const EventSink& events, const RunOptions& options) {
  const std::optional<std::string> program = resolve_ffmpeg_binary(options.ffmpeg_candidates);
  if (!program) return fail(std::string(kFfmpegNotFound));
  std::vector<std::string> keys;
  keys.reserve(candidates.size());
  for (const auto& candidate : candidates) keys.push_back(candidate.path);
  std::atomic<bool> stop{false};
  return run_bpm_candidates(
      db_path, std::move(keys), *program, worker_count(candidates.size(), options.max_workers), stop,
      [&](std::size_t index) { return analyze_bpm_candidate(*program, candidates[index], options.track_time_limit); },
      events, options);
}

}  // namespace

std::string to_json(const BpmAnalysisProgress& progress) {
  json::Writer w;
  w.begin_object();
  w.plain_key("total_tracks");
  w.u64(progress.total_tracks);
  w.plain_key("processed_tracks");
  w.u64(progress.processed_tracks);
  w.plain_key("analyzed_tracks");
  w.u64(progress.analyzed_tracks);
  w.plain_key("unchanged_tracks");
  w.u64(progress.unchanged_tracks);
  w.plain_key("missing_tracks");
  w.u64(progress.missing_tracks);
  w.plain_key("failed_tracks");
  w.u64(progress.failed_tracks);
  write_optional_text(w, "current_track_path", progress.current_track_path);
  write_optional_text(w, "failed_path", progress.failed_path);
  write_optional_text(w, "failed_reason", progress.failed_reason);
  w.end_object();
  return w.take();
}

Result<BpmAnalysisSummary> run_bpm_candidates(const std::filesystem::path& db_path, std::vector<std::string> keys,
                                              const std::string& program, std::size_t workers,
                                              std::atomic<bool>& stop, const AnalyseBpmCandidate& analyse,
                                              const EventSink& events, const RunOptions& options) {
  const std::size_t count = keys.size();
  BpmCoordinator coordinator(db_path, std::move(keys), events, options);
  coordinator.log("Starting BPM analysis for " + std::to_string(count) + " track" + plural(count) + " using " +
                  program + " with " + std::to_string(workers) + " worker" + plural(workers) + ".");
  coordinator.send_progress();

  if (count == 0) {
    TRY(db::record_bpm_analysis_run(db_path));
    coordinator.log("No tracks are in the library yet, so there was nothing to analyze.");
    return BpmAnalysisSummary{};
  }

  Status ran = run_pool<BpmOutcome>(
      count, workers, true, stop,
      [&](std::size_t index) {
        BpmOutcome outcome = analyse(index);
        if (const auto* failed = std::get_if<TrackFailed>(&outcome); failed && failed->stops_run) stop = true;
        return outcome;
      },
      [&](PoolMessage<BpmOutcome> message) { return coordinator.on_message(std::move(message)); },
      [&] { return coordinator.on_tick(); }, std::min(options.batch_interval, std::chrono::milliseconds(1000)));
  if (!ran || coordinator.stop_message()) {
    // Keep what was measured before the run broke off.
    (void)coordinator.flush();
    if (!ran) return fail(std::move(ran.error()));
    return fail(*coordinator.stop_message());
  }
  TRY(coordinator.flush());
  TRY(db::record_bpm_analysis_run(db_path));
  coordinator.finish();
  return coordinator.take_summary();
}

BpmOutcome analyze_bpm_candidate(const std::string& program, const db::TrackBpmAnalysisCandidate& candidate,
                                 std::chrono::milliseconds time_limit) {
  const Clock::time_point deadline = Clock::now() + time_limit;
  const std::optional<FileFacts> facts = read_file_facts(candidate.path);
  if (!facts) return TrackMissing{};
  if (is_fresh(candidate, *facts, kBpmAnalysisVersion)) return TrackUnchanged{};
  if (!facts->regular) return TrackFailed{std::string(kNotRegularFile)};

  auto estimate = [&]() -> Result<TempoEstimate> {
    const auto samples = TRY(decode_audio_samples(program, candidate.path, candidate.path, deadline, time_limit));
    return estimate_bpm(samples);
  }();
  if (!estimate) return TrackFailed{summarize_analysis_error(error_text(estimate.error()), kBpmFailureFallback)};
  return BpmTrackAnalysed{display_name(candidate.path),
                          db::TrackBpmAnalysisRecord{candidate.path, estimate->bpm, estimate->confidence, facts->size,
                                                     facts->modified_at, kBpmAnalysisVersion}};
}

Result<BpmAnalysisSummary> analyze_library(const std::filesystem::path& db_path, const EventSink& events,
                                           const RunOptions& options) {
  auto candidates = TRY(db::list_tracks_for_bpm_analysis(db_path));
  return run_local_candidates(db_path, std::move(candidates), events, options);
}

Result<BpmAnalysisSummary> analyze_local_tracks(const std::filesystem::path& db_path,
                                                const std::vector<std::string>& track_paths,
                                                const EventSink& events, const RunOptions& options) {
  auto candidates = TRY(db::list_tracks_for_bpm_analysis(db_path));
  const std::unordered_set<std::string> requested(track_paths.begin(), track_paths.end());
  std::erase_if(candidates, [&](const auto& candidate) { return !requested.contains(candidate.path); });
  if (candidates.empty()) return fail(std::string(kNoLocalTracks));
  return run_local_candidates(db_path, std::move(candidates), events, options);
}

}  // namespace dusklane::analysis
