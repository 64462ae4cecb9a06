#pragma once

// Tempo runs over local tracks: each candidate is checked against its stored
// result, decoded and estimated on a worker; the coordinator logs on
// "bpm-analysis-log", reports on "bpm-analysis-progress" and saves the
// records in batches.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "analysis/run_support.hpp"
#include "db/analysis.hpp"
#include "models/library_access.hpp"
#include "platform/error.hpp"

namespace dusklane::analysis {

inline constexpr std::int64_t kBpmAnalysisVersion = 1;
inline constexpr std::string_view kBpmLogEvent = "bpm-analysis-log";
inline constexpr std::string_view kBpmProgressEvent = "bpm-analysis-progress";
inline constexpr std::string_view kNoLocalTracks = "No local tracks were available for BPM analysis";

struct BpmAnalysisSummary {
  // Track path and tempo of each track analysed in this run, in arrival order.
  std::vector<std::pair<std::string, std::int64_t>> detected;
  std::uint64_t analyzed = 0;
  std::uint64_t unchanged = 0;
  std::uint64_t missing = 0;
  std::uint64_t failed = 0;
};

struct BpmAnalysisProgress {
  std::uint64_t total_tracks = 0;
  std::uint64_t processed_tracks = 0;
  std::uint64_t analyzed_tracks = 0;
  std::uint64_t unchanged_tracks = 0;
  std::uint64_t missing_tracks = 0;
  std::uint64_t failed_tracks = 0;
  std::optional<std::string> current_track_path;
  std::optional<std::string> failed_path;
  std::optional<std::string> failed_reason;
};
std::string to_json(const BpmAnalysisProgress& progress);

// What happened to one candidate.
struct TrackMissing {};
struct TrackUnchanged {};
struct TrackFailed {
  std::string reason;  // the summarised failure text
};
struct BpmTrackAnalysed {
  std::string display_name;
  db::TrackBpmAnalysisRecord record;
};
using BpmOutcome = std::variant<TrackMissing, TrackUnchanged, BpmTrackAnalysed, TrackFailed>;

BpmOutcome analyze_bpm_candidate(const std::string& program, const db::TrackBpmAnalysisCandidate& candidate,
                                 std::chrono::milliseconds time_limit);

// Every track of the library.
Result<BpmAnalysisSummary> analyze_library(const std::filesystem::path& db_path, const EventSink& events,
                                           const RunOptions& options = {});
// The requested tracks (trimmed and de-duplicated by the caller) that are
// library tracks.
Result<BpmAnalysisSummary> analyze_local_tracks(const std::filesystem::path& db_path,
                                                const std::vector<std::string>& track_paths,
                                                const EventSink& events, const RunOptions& options = {});

}  // namespace dusklane::analysis
