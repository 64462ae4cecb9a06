#pragma once

// Tempo runs over local tracks: each candidate is checked against its stored
// result, decoded and estimated on a worker; the coordinator logs on
// "bpm-analysis-log", reports on "bpm-analysis-progress" and saves the
// records in batches.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "analysis/run_reporter.hpp"
#include "db/analysis.hpp"
#include "models/library_access.hpp"
#include "platform/error.hpp"

namespace dusklane::analysis {

inline constexpr std::int64_t kBpmAnalysisVersion = 1;
inline constexpr std::string_view kBpmLogEvent = "bpm-analysis-log";
inline constexpr std::string_view kBpmProgressEvent = "bpm-analysis-progress";
inline constexpr std::string_view kNoLocalTracks = "No local tracks were available for BPM analysis";

struct BpmAnalysisSummary : RunCounts {
  // Track path and tempo of each track analysed in this run, in arrival order.
  std::vector<std::pair<std::string, std::int64_t>> detected;
};

using BpmTrackAnalysed = TrackAnalysed<db::TrackBpmAnalysisRecord>;
using BpmOutcome = RunOutcome<db::TrackBpmAnalysisRecord>;

BpmOutcome analyze_bpm_candidate(const std::string& program, const db::TrackBpmAnalysisCandidate& candidate,
                                 std::chrono::milliseconds time_limit);

// One candidate's analysis, by its index in the run's list.
using AnalyseBpmCandidate = std::function<BpmOutcome(std::size_t index)>;

// A tempo run once its candidates are known and ffmpeg is found, reported as
// `RunReporter::run` says. `keys` name the candidates (paths or server
// references).
Result<BpmAnalysisSummary> run_bpm_candidates(const std::filesystem::path& db_path, std::vector<std::string> keys,
                                              const std::string& program, std::size_t workers, std::atomic<bool>& stop,
                                              const AnalyseBpmCandidate& analyse, const EventSink& events,
                                              const RunOptions& options);

// Every track of the library.
Result<BpmAnalysisSummary> analyze_library(const std::filesystem::path& db_path, const EventSink& events,
                                           const RunOptions& options = {});
// The requested tracks (trimmed and de-duplicated by the caller) that are
// library tracks.
Result<BpmAnalysisSummary> analyze_local_tracks(const std::filesystem::path& db_path,
                                                const std::vector<std::string>& track_paths, const EventSink& events,
                                                const RunOptions& options = {});

}  // namespace dusklane::analysis
