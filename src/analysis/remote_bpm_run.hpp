#pragma once

// Tempo runs over server tracks. Each track's audio is fetched with the
// user's credentials and streamed through our own client into ffmpeg's
// standard input (ffmpeg itself opens nothing but the pipe and never sees
// the credentials); a track whose container needs seeking is downloaded to
// a temporary file instead. A failure that concerns the whole server stops
// the run.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "analysis/bpm_run.hpp"
#include "analysis/remote_fetch.hpp"
#include "models/library_access.hpp"
#include "platform/error.hpp"

namespace dusklane::analysis {

inline constexpr std::string_view kNoBackendTracks = "No backend tracks were available for BPM analysis";
// Streams at once per run: enough to keep ffmpeg busy without loading the
// server with a stream per local core.
inline constexpr std::size_t kRemoteMaxWorkers = 2;

struct RemoteTrackSource {
  std::string reference;   // "tessan-track:<id>"
  std::string stream_url;  // where its audio is fetched
};

enum class RemoteCopyFailure { cancelled, timed_out, read, write };
struct RemoteCopyError {
  RemoteCopyFailure failure;
  std::optional<Error> cause;  // for read and write failures
};

// Copies the body into ffmpeg's input until the body ends. Gives up when the
// run stops or the deadline passes.
std::expected<std::uint64_t, RemoteCopyError> copy_remote_bytes(net::http::Response body, int ffmpeg_input,
                                                                const std::atomic<bool>& stop,
                                                                Clock::time_point deadline);

inline constexpr std::string_view kFeederStopped = "The backend audio feeder stopped unexpectedly";

// Starts the thread that feeds ffmpeg. Whatever `feed` throws ends only that
// thread (never the program) and sets `stopped_unexpectedly`, read after
// the join. Throws std::system_error when no thread can be started.
template <class Feed>
std::jthread start_guarded_feeder(Feed feed, bool& stopped_unexpectedly) {
  return std::jthread([feed = std::move(feed), &stopped_unexpectedly]() mutable {
    try {
      feed();
    } catch (...) {
      stopped_unexpectedly = true;
    }
  });
}

// One server track: the tempo with a record keyed by its reference (size and
// time 0), or its failure, marked when it stops the run.
BpmOutcome analyze_remote_candidate(const std::string& program, const RemoteTrackSource& source,
                                    const RemoteHttpContext& context, const std::atomic<bool>& stop,
                                    std::chrono::milliseconds time_limit);

Result<BpmAnalysisSummary> analyze_remote_tracks(const std::filesystem::path& db_path,
                                                 const std::vector<RemoteTrackSource>& tracks,
                                                 std::string authorization, const EventSink& events,
                                                 const RunOptions& options = {});

}  // namespace dusklane::analysis
