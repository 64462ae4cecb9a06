#include "analysis/commands.hpp"

#include <algorithm>
#include <exception>
#include <unordered_set>

#include "analysis/bpm_run.hpp"
#include "analysis/loudness_run.hpp"
#include "analysis/remote_bpm_run.hpp"
#include "analysis/server_tempo.hpp"
#include "db/analysis.hpp"
#include "db/cover_cache.hpp"
#include "db/library.hpp"
#include "db/scans.hpp"
#include "db/track_state.hpp"
#include "json/json.hpp"
#include "library/library_store.hpp"
#include "library/tag_writer.hpp"
#include "net/http/backend_auth.hpp"
#include "platform/runtime.hpp"
#include "platform/text.hpp"
#include "server/credentials.hpp"

namespace dusklane::analysis {
namespace {

TextResult<BootstrapPayload> local_bootstrap(const std::filesystem::path& db_path) {
  return as_text(db::load_bootstrap(db_path));
}

// Runs `job` on the blocking pool and waits for its answer.
template <class Job>
auto on_blocking_pool(std::string_view what, Job job) -> decltype(job()) {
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
  emit_event(events, kBpmLogEvent,
             json::to_json("Saving " + std::to_string(count) + " detected BPM value" + plural(count) +
                           " using the selected metadata mode."));
}

// Server tracks are streamed from the server for analysis; the detected
// tempos are stored there in the settings' edit mode.
TextResult<BootstrapPayload> analyse_server_tracks(LibraryAccess& library, const std::filesystem::path& db_path,
                                                   const std::vector<std::string>& references,
                                                   const EventSink& events, const RunOptions& options) {
  const AppSettings& settings = library.settings();
  std::string authorization =
      TRY(as_text(net::http::backend_basic_authorization_header(server::backend_credentials(settings))));
  std::vector<RemoteTrackSource> sources = TRY(as_text(remote_track_sources(settings, references)));
  const BpmAnalysisSummary summary =
      TRY(on_blocking_pool("BPM analysis", [db_path, sources = std::move(sources),
                                            authorization = std::move(authorization), events, options] {
        return as_text(analyze_remote_tracks(db_path, sources, authorization, events, options));
      }));
  if (summary.detected.empty()) return library.load_library();

  log_saving(events, summary.detected.size());
  std::vector<std::pair<std::string, std::optional<std::int64_t>>> values;
  for (const auto& [reference, bpm] : summary.detected) values.emplace_back(reference, bpm);
  TRY(as_text(save_backend_track_bpms(settings, values, settings.metadata_edit_mode)));
  return library.load_library();
}

// Writes the tempo into a library track's file, updates its row from the
// file read back, and drops the override once the file shows the value.
Status write_bpm_to_file(const std::string& path, std::int64_t bpm,
                         std::vector<Track>& reread, std::vector<std::string>& showing) {
  library::FileTrack written = TRY(library::write_track_bpm(path, bpm));
  if (written.bpm == bpm) showing.push_back(path);
  reread.push_back(library::to_track(std::move(written)));
  return {};
}

}  // namespace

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
  if (library.is_server()) return std::unexpected(std::string("BPM analysis is available for local-folder libraries only."));
  return on_blocking_pool("BPM analysis", [db_path, events, options]() -> TextResult<BootstrapPayload> {
    TRY(as_text(analyze_library(db_path, events, options)));
    return local_bootstrap(db_path);
  });
}

TextResult<BootstrapPayload> run_loudness_analysis(LibraryAccess& library, const std::filesystem::path& db_path,
                                                   const EventSink& events, const RunOptions& options) {
  if (library.is_server()) {
    return std::unexpected(
        std::string("Loudness analysis is managed by Dusklane Audio Library backend in backend library mode."));
  }
  return on_blocking_pool("Loudness analysis", [db_path, events, options]() -> TextResult<BootstrapPayload> {
    TRY(as_text(analyze_loudness_library(db_path, events, options)));
    return local_bootstrap(db_path);
  });
}

TextResult<BootstrapPayload> run_bpm_analysis_for_tracks(LibraryAccess& library,
                                                         const std::filesystem::path& db_path,
                                                         const std::vector<std::string>& track_paths,
                                                         const EventSink& events, const RunOptions& options) {
  const std::vector<std::string> paths = normalize_track_paths(track_paths);
  if (paths.empty()) return std::unexpected(std::string(kChooseTracks));

  const BootstrapPayload current = TRY(library.load_library());
  std::unordered_set<std::string_view> known;
  for (const Track& track : current.library.tracks) known.insert(track.path);
  for (const std::string& path : paths) {
    if (!known.contains(path)) return std::unexpected("Track is not available for BPM analysis: " + path);
  }
  if (library.is_server()) return analyse_server_tracks(library, db_path, paths, events, options);

  const BpmAnalysisSummary summary = TRY(on_blocking_pool(
      "BPM analysis", [db_path, paths, events, options] {
        return as_text(analyze_local_tracks(db_path, paths, events, options));
      }));
  if (summary.detected.empty()) return local_bootstrap(db_path);

  log_saving(events, summary.detected.size());
  const MetadataEditMode mode = library.settings().metadata_edit_mode;
  TRY(on_blocking_pool("Saving detected BPM values", [db_path, detected = summary.detected, mode] {
    return apply_detected_bpm_values_to_local_library(db_path, detected, mode);
  }));
  return local_bootstrap(db_path);
}

TextResult<std::vector<BpmAnalysisResult>> list_bpm_analysis_results(const std::filesystem::path& db_path) {
  return as_text(db::list_track_bpm_analysis_results(db_path));
}

TextResult<void> apply_detected_bpm_values_to_local_library(
    const std::filesystem::path& db_path, const std::vector<std::pair<std::string, std::int64_t>>& detected,
    MetadataEditMode mode) {
  if (detected.empty()) return {};
  if (mode == MetadataEditMode::tessan_only) {
    for (const auto& [path, bpm] : detected) {
      TRY(as_text(db::set_track_bpm_override(db_path, path, std::max<std::int64_t>(bpm, 1))));
    }
    return {};
  }
  std::vector<Track> reread;
  std::vector<std::string> showing;
  for (const auto& [path, bpm] : detected) {
    Status written = write_bpm_to_file(path, std::max<std::int64_t>(bpm, 1), reread, showing);
    if (!written) return std::unexpected("Failed to write BPM for " + path + ": " + error_text(written.error()));
  }
  TRY(as_text(db::sync_tracks_from_files(db_path, reread)));
  for (const std::string& path : showing) TRY(as_text(db::set_track_bpm_override(db_path, path, std::nullopt)));
  return {};
}

TextResult<BootstrapPayload> save_track_bpm(LibraryAccess& library, const std::filesystem::path& db_path,
                                            const std::string& path, std::int64_t bpm, MetadataEditMode mode) {
  // No music is played faster; a larger number is a slip, not a tempo.
  if (bpm > kMaxSavedBpm) return std::unexpected("BPM must be at most " + std::to_string(kMaxSavedBpm));
  const std::int64_t value = std::max<std::int64_t>(bpm, 1);
  if (library.is_server()) {
    TRY(as_text(save_backend_track_bpms(library.settings(), {{path, value}}, mode)));
    return library.load_library();
  }
  if (mode == MetadataEditMode::tessan_only) {
    TRY(as_text(db::set_track_bpm_override(db_path, path, value)));
    return local_bootstrap(db_path);
  }
  // Only files the library holds are ever written.
  if (!TRY(as_text(db::is_library_track(db_path, path)))) return std::unexpected(std::string("Track not found"));
  std::vector<Track> reread;
  std::vector<std::string> showing;
  TRY(as_text(write_bpm_to_file(path, value, reread, showing)));
  TRY(as_text(db::sync_tracks_from_files(db_path, reread)));
  if (!showing.empty()) TRY(as_text(db::set_track_bpm_override(db_path, path, std::nullopt)));
  return local_bootstrap(db_path);
}

TextResult<BootstrapPayload> adjust_track_bpm(LibraryAccess& library, const std::filesystem::path& db_path,
                                              const std::string& path, TrackBpmAdjustment adjustment) {
  if (library.is_server()) {
    const BootstrapPayload current = TRY(library.load_library());
    const auto track = std::find_if(current.library.tracks.begin(), current.library.tracks.end(),
                                    [&](const Track& t) { return t.path == path; });
    if (track == current.library.tracks.end()) {
      return std::unexpected(std::string("Track not found in the current backend library"));
    }
    const std::optional<std::int64_t> bpm = TRY(as_text(adjusted_server_bpm(track->bpm, adjustment)));
    // A correction is kept as the server's own value; its files are never rewritten for it.
    TRY(as_text(save_backend_track_bpms(library.settings(), {{path, bpm}}, MetadataEditMode::tessan_only)));
    return library.load_library();
  }
  TRY(as_text(db::adjust_track_bpm(db_path, path, adjustment)));
  return local_bootstrap(db_path);
}

}  // namespace dusklane::analysis
