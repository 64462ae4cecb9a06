#include "analysis/loudness_run.hpp"

#include <charconv>
#include <cmath>

#include "db/settings.hpp"
#include "json/json.hpp"

namespace dusklane::analysis {
namespace {

constexpr std::string_view kNotFiniteLoudness =
    "The measured loudness is not a finite number; the track may be silent";

// "+3.0", "-10.0".
std::string signed_gain_text(float gain) {
  char buffer[32];
  auto end = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(gain), std::chars_format::fixed, 1).ptr;
  std::string text(buffer, end);
  return text.starts_with('-') ? text : "+" + text;
}

class LoudnessCoordinator {
 public:
  LoudnessCoordinator(const std::filesystem::path& db_path,
                      const std::vector<db::TrackLoudnessAnalysisCandidate>& candidates, const EventSink& events,
                      const RunOptions& options)
      : candidates_(candidates),
        events_(events),
        batch_([db_path](const auto& records) { return db::save_track_loudness_records(db_path, records); },
               options.batch_size, options.batch_interval) {
    progress_.total_tracks = candidates.size();
  }

  void log(const std::string& line) { emit_event(events_, kLoudnessLogEvent, json::to_json(line)); }
  void send_progress() { emit_event(events_, kLoudnessProgressEvent, to_json(progress_)); }

  Status on_message(PoolMessage<LoudnessOutcome> message) {
    const std::string& path = candidates_[message.index].path;
    progress_.failed_path.reset();
    progress_.failed_reason.reset();
    const std::uint64_t processed = ++progress_.processed_tracks;
    const std::string position = std::to_string(processed) + "/" + std::to_string(progress_.total_tracks);
    Status saved;
    std::visit(
        [&](auto& outcome) {
          using T = std::decay_t<decltype(outcome)>;
          if constexpr (std::is_same_v<T, TrackMissing>) {
            ++counts_.missing;
            log("Skipped missing file " + position + ": " + path);
          } else if constexpr (std::is_same_v<T, TrackUnchanged>) {
            ++counts_.unchanged;
            if (processed % 250 == 0) {
              log("Checked " + position + " tracks. " + std::to_string(counts_.unchanged) +
                  " already had fresh loudness data.");
            }
          } else if constexpr (std::is_same_v<T, LoudnessTrackAnalysed>) {
            ++counts_.analyzed;
            log("Analyzed " + std::to_string(counts_.analyzed) + " track" + plural(counts_.analyzed) +
                " so far. Last: " + outcome.display_name + " (" + signed_gain_text(outcome.record.target_gain_db) +
                " dB).");
            saved = batch_.add(std::move(outcome.record));
          } else {
            ++counts_.failed;
            log("Failed to analyze " + position + ": " + path + " (" + outcome.reason + ")");
            progress_.failed_path = path;
            progress_.failed_reason = outcome.reason;
          }
        },
        *message.outcome);
    progress_.analyzed_tracks = counts_.analyzed;
    progress_.unchanged_tracks = counts_.unchanged;
    progress_.missing_tracks = counts_.missing;
    progress_.failed_tracks = counts_.failed;
    send_progress();
    return saved;
  }

  Status on_tick() { return batch_.tick(); }
  Status flush() { return batch_.flush(); }

  void finish() {
    log("Loudness analysis finished. " + std::to_string(counts_.analyzed) + " analyzed, " +
        std::to_string(counts_.unchanged) + " already fresh, " + std::to_string(counts_.missing) + " missing, " +
        std::to_string(counts_.failed) + " failed.");
    progress_.processed_tracks = progress_.total_tracks;
    progress_.failed_path.reset();
    progress_.failed_reason.reset();
    send_progress();
  }

  const LoudnessAnalysisCounts& counts() const { return counts_; }

 private:
  const std::vector<db::TrackLoudnessAnalysisCandidate>& candidates_;
  const EventSink& events_;
  ResultBatch<db::TrackLoudnessAnalysisRecord> batch_;
  LoudnessAnalysisProgress progress_;
  LoudnessAnalysisCounts counts_;
};

// The lines that say why stored results are measured again.
void log_cache_state(LoudnessCoordinator& coordinator,
                     const std::vector<db::TrackLoudnessAnalysisCandidate>& candidates) {
  std::uint64_t fresh_count = 0, existing = 0, outdated = 0;
  for (const auto& candidate : candidates) {
    if (!candidate.analysis_version) {
      ++fresh_count;
      continue;
    }
    ++existing;
    if (*candidate.analysis_version != kLoudnessAnalysisVersion) ++outdated;
  }
  const std::string version = std::to_string(kLoudnessAnalysisVersion);
  if (outdated > 0 && outdated == existing) {
    coordinator.log("Refreshing all " + std::to_string(existing) + " cached loudness result" + plural(outdated) +
                    " because this build uses analysis v" + version +
                    " and the saved results came from an older loudness-analysis pass.");
  } else if (outdated > 0) {
    coordinator.log("Refreshing " + std::to_string(outdated) + " cached loudness result" + plural(outdated) +
                    " because this build uses analysis v" + version +
                    " and those saved results came from an older loudness-analysis pass.");
  }
  if (fresh_count > 0) {
    coordinator.log(std::to_string(fresh_count) + " track" + plural(fresh_count) + " " +
                    (fresh_count == 1 ? "has" : "have") +
                    " no cached loudness data yet and will be analyzed for the first time.");
  }
}

}  // namespace

std::string to_json(const LoudnessAnalysisProgress& progress) {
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
  write_optional_text(w, "failed_path", progress.failed_path);
  write_optional_text(w, "failed_reason", progress.failed_reason);
  w.end_object();
  return w.take();
}

LoudnessOutcome analyze_loudness_candidate(const std::string& program,
                                           const db::TrackLoudnessAnalysisCandidate& candidate,
                                           const MeterCommand& meter, std::chrono::milliseconds time_limit) {
  const Clock::time_point deadline = Clock::now() + time_limit;
  const std::optional<FileFacts> facts = read_file_facts(candidate.path);
  if (!facts) return TrackMissing{};
  if (is_fresh(candidate, *facts, kLoudnessAnalysisVersion)) return TrackUnchanged{};
  if (!facts->regular) return TrackFailed{std::string(kNotRegularFile)};

  auto stats = measure_loudness(program, candidate.path, meter, deadline, time_limit);
  if (!stats) return TrackFailed{summarize_analysis_error(error_text(stats.error()), kLoudnessFailureFallback)};
  const float gain = target_gain_db(stats->integrated_lufs, stats->true_peak_db);
  if (!std::isfinite(stats->integrated_lufs) || !std::isfinite(stats->true_peak_db) || !std::isfinite(gain)) {
    return TrackFailed{std::string(kNotFiniteLoudness)};
  }
  return LoudnessTrackAnalysed{
      display_name(candidate.path),
      db::TrackLoudnessAnalysisRecord{candidate.path, stats->integrated_lufs, stats->true_peak_db, gain, facts->size,
                                      facts->modified_at, kLoudnessAnalysisVersion}};
}

Result<LoudnessAnalysisCounts> analyze_loudness_library(const std::filesystem::path& db_path,
                                                        const EventSink& events, const RunOptions& options,
                                                        LoudnessMeter meter) {
  const std::optional<std::string> program = resolve_ffmpeg_binary(options.ffmpeg_candidates);
  if (!program) return fail(std::string(kFfmpegNotFound));
  const auto candidates = TRY(db::list_tracks_for_loudness_analysis(db_path));

  LoudnessCoordinator coordinator(db_path, candidates, events, options);
  const std::size_t workers = worker_count(candidates.size(), options.max_workers);
  coordinator.log("Starting loudness analysis for " + std::to_string(candidates.size()) + " track" +
                  plural(candidates.size()) + " using " + *program + " with " + std::to_string(workers) +
                  " worker" + plural(workers) + ".");
  log_cache_state(coordinator, candidates);
  coordinator.send_progress();

  if (candidates.empty()) {
    TRY(db::record_loudness_analysis_run(db_path));
    coordinator.log("No tracks are in the library yet, so there was nothing to analyze.");
    return LoudnessAnalysisCounts{};
  }

  MeterCommand command{meter};
  if (meter == LoudnessMeter::loudnorm) command.loudnorm_stats_file = loudnorm_has_stats_file(*program);
  Status ran = run_pool<LoudnessOutcome>(
      candidates.size(), workers, false,
      [&](std::size_t index) {
        return analyze_loudness_candidate(*program, candidates[index], command, options.track_time_limit);
      },
      [&](PoolMessage<LoudnessOutcome> message) { return coordinator.on_message(std::move(message)); },
      [&] { return coordinator.on_tick(); }, std::min(options.batch_interval, std::chrono::milliseconds(1000)));
  if (!ran) {
    (void)coordinator.flush();  // keep what was measured before the run broke off
    return fail(std::move(ran.error()));
  }
  TRY(coordinator.flush());
  TRY(db::record_loudness_analysis_run(db_path));
  coordinator.finish();
  return coordinator.counts();
}

}  // namespace dusklane::analysis
