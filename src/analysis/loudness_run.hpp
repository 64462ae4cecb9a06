#pragma once

// The loudness run over every local track: fresh tracks are skipped, the
// others measured on workers; the coordinator logs on
// "loudness-analysis-log", reports on "loudness-analysis-progress" and saves
// the records, with the levelling gain, in batches.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "analysis/loudness.hpp"
#include "analysis/run_reporter.hpp"
#include "db/analysis.hpp"
#include "models/library_access.hpp"

namespace dusklane::analysis {

inline constexpr std::int64_t kLoudnessAnalysisVersion = 2;
inline constexpr std::string_view kLoudnessLogEvent = "loudness-analysis-log";
inline constexpr std::string_view kLoudnessProgressEvent = "loudness-analysis-progress";

using LoudnessAnalysisCounts = RunCounts;
using LoudnessTrackAnalysed = TrackAnalysed<db::TrackLoudnessAnalysisRecord>;
using LoudnessOutcome = RunOutcome<db::TrackLoudnessAnalysisRecord>;

LoudnessOutcome analyze_loudness_candidate(const std::string& program,
                                           const db::TrackLoudnessAnalysisCandidate& candidate,
                                           const MeterCommand& meter, std::chrono::milliseconds time_limit);

// `meter` is for comparing the meters; the program measures in process.
Result<LoudnessAnalysisCounts> analyze_loudness_library(const std::filesystem::path& db_path, const EventSink& events,
                                                        const RunOptions& options = {},
                                                        LoudnessMeter meter = LoudnessMeter::in_process);

}  // namespace dusklane::analysis
