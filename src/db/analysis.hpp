#pragma once

// Stored tempo and loudness measurements: what an analysis run starts from
// and what it saves.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "models/backend.hpp"
#include "platform/error.hpp"

namespace dusklane::db {

// One library track with the file facts of its stored measurement; all
// three are absent when the track has none.
struct TrackAnalysisCandidate {
  std::string path;
  std::optional<std::int64_t> file_size;
  std::optional<std::int64_t> file_modified_at;
  std::optional<std::int64_t> analysis_version;
  bool operator==(const TrackAnalysisCandidate&) const = default;
};
using TrackBpmAnalysisCandidate = TrackAnalysisCandidate;
using TrackLoudnessAnalysisCandidate = TrackAnalysisCandidate;

struct TrackBpmAnalysisRecord {
  std::string track_path;
  std::int64_t bpm = 0;
  float confidence = 0.0f;
  std::int64_t file_size = 0;
  std::int64_t file_modified_at = 0;
  std::int64_t analysis_version = 1;
};

struct TrackLoudnessAnalysisRecord {
  std::string track_path;
  float integrated_lufs = 0.0f;
  float true_peak_db = 0.0f;
  float target_gain_db = 0.0f;
  std::int64_t file_size = 0;
  std::int64_t file_modified_at = 0;
  std::int64_t analysis_version = 1;
};

// Every library track, by path.
Result<std::vector<TrackBpmAnalysisCandidate>> list_tracks_for_bpm_analysis(const std::filesystem::path& db_path);
Result<std::vector<TrackLoudnessAnalysisCandidate>> list_tracks_for_loudness_analysis(
    const std::filesystem::path& db_path);

// Upserts a batch in one transaction; an empty batch opens nothing.
Status save_track_bpm_analysis_records(const std::filesystem::path& db_path,
                                       const std::vector<TrackBpmAnalysisRecord>& records);
Status save_track_loudness_records(const std::filesystem::path& db_path,
                                   const std::vector<TrackLoudnessAnalysisRecord>& records);

// Every stored tempo result, newest first, then by path.
Result<std::vector<BpmAnalysisResult>> list_track_bpm_analysis_results(const std::filesystem::path& db_path);

}  // namespace dusklane::db
