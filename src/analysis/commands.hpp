#pragma once

// The analysis and tempo-edit commands, as plain functions of the library
// source chosen for the call, the database path and their decoded
// arguments. Each answers its result or the error text the page receives.

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "analysis/run_support.hpp"
#include "models/backend.hpp"
#include "models/bootstrap.hpp"
#include "models/enums.hpp"
#include "models/library_access.hpp"

namespace dusklane::analysis {

inline constexpr std::string_view kChooseTracks = "Choose at least one track for BPM analysis";

TextResult<BootstrapPayload> run_bpm_analysis(LibraryAccess& library, const std::filesystem::path& db_path,
                                              const EventSink& events, const RunOptions& options = {});
TextResult<BootstrapPayload> run_loudness_analysis(LibraryAccess& library, const std::filesystem::path& db_path,
                                                   const EventSink& events, const RunOptions& options = {});
// Analyses the chosen tracks and applies the detected tempos in the
// settings' edit mode.
TextResult<BootstrapPayload> run_bpm_analysis_for_tracks(LibraryAccess& library, const std::filesystem::path& db_path,
                                                         const std::vector<std::string>& track_paths,
                                                         const EventSink& events, const RunOptions& options = {});
TextResult<std::vector<BpmAnalysisResult>> list_bpm_analysis_results(const std::filesystem::path& db_path);

// The largest tempo a user can save; below 1 counts as 1.
inline constexpr std::int64_t kMaxSavedBpm = 999;
TextResult<BootstrapPayload> save_track_bpm(LibraryAccess& library, const std::string& path, std::int64_t bpm,
                                            MetadataEditMode mode);
TextResult<BootstrapPayload> adjust_track_bpm(LibraryAccess& library, const std::string& path,
                                              TrackBpmAdjustment adjustment);

// Trimmed, without blank entries and repeats, in first-occurrence order.
std::vector<std::string> normalize_track_paths(const std::vector<std::string>& track_paths);

}  // namespace dusklane::analysis
