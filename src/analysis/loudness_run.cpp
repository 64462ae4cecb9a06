/*
 * Measures the loudness of the local tracks the database lists and derives the levelling gain
 * stored with it. analyze_loudness_library finds ffmpeg, loads the candidates and hands a
 * RunReporter a function that analyses one candidate by its index. That function weighs the stored
 * result against the file's present facts and runs the meter only when the result is no longer
 * fresh. Trouble with one track becomes an outcome value, while a missing ffmpeg or a failed
 * candidate query ends the run before it starts.
 */
#include "analysis/loudness_run.hpp"

#include <charconv>
#include <cmath>

#include "db/settings.hpp"

namespace dusklane::analysis {
namespace {

constexpr std::string_view kNotFiniteLoudness = "The measured loudness is not a finite number; the track may be silent";

// "+3.0", "-10.0".
std::string signed_gain_text(float gain) {
  // target_gain_db keeps the gain within -24 to +2 dB, so the longest text is five characters, as
  // in "-24.0", and to_chars cannot run out of room.
  char buffer[32];
  auto end = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(gain), std::chars_format::fixed, 1).ptr;
  std::string text(buffer, end);
  // to_chars writes a minus sign but no plus: 1.26 comes out as "1.3" and leaves as "+1.3".
  return text.starts_with('-') ? text : "+" + text;
}

std::string describe_gain(const db::TrackLoudnessAnalysisRecord& record) {
  return signed_gain_text(record.target_gain_db) + " dB";
}

const RunKind<db::TrackLoudnessAnalysisRecord> kLoudnessRun{
    .log_event = kLoudnessLogEvent,
    .progress_event = kLoudnessProgressEvent,
    .subject = "loudness analysis",
    .finished = "Loudness analysis finished.",
    .fresh_data = "loudness data",
    .stopped = {},
    .names_current = false,
    .describe = describe_gain,
    .save = db::save_track_loudness_records,
    .record_run = db::record_loudness_analysis_run,
};

using LoudnessReporter = RunReporter<db::TrackLoudnessAnalysisRecord>;

// The lines that say why stored results are measured again.
void log_cache_state(LoudnessReporter& reporter, const std::vector<db::TrackLoudnessAnalysisCandidate>& candidates) {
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
  // With 9 candidates, 3 without a stored version and 6 at version 1, existing and outdated are
  // both 6 and the line says "all 6". The test for outdated > 0 keeps an empty cache, where both
  // are 0, from being announced as refreshed.
  if (outdated > 0 && outdated == existing) {
    reporter.log("Refreshing all " + std::to_string(existing) + " cached loudness result" + plural(outdated) +
                 " because this build uses analysis v" + version +
                 " and the saved results came from an older loudness-analysis pass.");
  } else if (outdated > 0) {
    reporter.log("Refreshing " + std::to_string(outdated) + " cached loudness result" + plural(outdated) +
                 " because this build uses analysis v" + version +
                 " and those saved results came from an older loudness-analysis pass.");
  }
  if (fresh_count > 0) {
    reporter.log(std::to_string(fresh_count) + " track" + plural(fresh_count) + " " +
                 (fresh_count == 1 ? "has" : "have") +
                 " no cached loudness data yet and will be analyzed for the first time.");
  }
}

}  // namespace

LoudnessOutcome analyze_loudness_candidate(const std::string& program,
                                           const db::TrackLoudnessAnalysisCandidate& candidate,
                                           const MeterCommand& meter, std::chrono::milliseconds time_limit) {
  const Clock::time_point deadline = Clock::now() + time_limit;
  // These facts are taken before the measurement and saved with its result. A file rewritten while
  // ffmpeg reads it is thus stored with its earlier size and time, not with those of audio that
  // was never measured.
  const std::optional<FileFacts> facts = read_file_facts(candidate.path);
  if (!facts) return TrackMissing{};
  if (is_fresh(candidate, *facts, kLoudnessAnalysisVersion)) return TrackUnchanged{};
  if (!facts->regular) return TrackFailed{std::string(kNotRegularFile)};

  auto stats = measure_loudness(program, candidate.path, meter, deadline, time_limit);
  if (!stats) return TrackFailed{summarize_analysis_error(error_text(stats.error()), kLoudnessFailureFallback)};
  const float gain = target_gain_db(stats->integrated_lufs, stats->true_peak_db);
  // The gain alone cannot reveal a bad measurement: it is clamped, so a silent track at -inf LUFS
  // would still get a finite +2 dB. Both measured values are therefore tested too, and nothing is
  // saved for such a track.
  if (!std::isfinite(stats->integrated_lufs) || !std::isfinite(stats->true_peak_db) || !std::isfinite(gain)) {
    return TrackFailed{std::string(kNotFiniteLoudness)};
  }
  return LoudnessTrackAnalysed{
      display_name(candidate.path),
      db::TrackLoudnessAnalysisRecord{candidate.path, stats->integrated_lufs, stats->true_peak_db, gain, facts->size,
                                      facts->modified_at, kLoudnessAnalysisVersion}};
}

Result<LoudnessAnalysisCounts> analyze_loudness_library(const std::filesystem::path& db_path, const EventSink& events,
                                                        const RunOptions& options, LoudnessMeter meter) {
  const std::optional<std::string> program = resolve_ffmpeg_binary(options.ffmpeg_candidates);
  if (!program) return fail(std::string(kFfmpegNotFound));
  const auto candidates = TRY(db::list_tracks_for_loudness_analysis(db_path));

  LoudnessReporter reporter(kLoudnessRun, db_path, candidate_paths(candidates), events, options);
  const std::size_t workers = worker_count(candidates.size(), options.max_workers);
  reporter.log_start(*program, workers);
  log_cache_state(reporter, candidates);

  MeterCommand command{meter};
  // Only loudnorm needs this answer, so ffmpeg is asked once for the whole run, and not at all
  // when there is nothing to measure.
  if (meter == LoudnessMeter::loudnorm && !candidates.empty()) {
    command.loudnorm_stats_file = loudnorm_has_stats_file(*program);
  }
  std::atomic<bool> stop{false};
  TRY(reporter.run(
      workers, stop,
      [&](std::size_t index) {
        return analyze_loudness_candidate(*program, candidates[index], command, options.track_time_limit);
      },
      [](const LoudnessOutcome&) {}, options));
  return reporter.counts();
}

}  // namespace dusklane::analysis
