/*
 * Estimates the tempo of tracks served by a backend, without keeping their audio. For each track a
 * worker requests the stream, and a feeder thread copies the response into ffmpeg's standard input
 * while the worker collects the decoded samples for estimate_bpm. If ffmpeg turns out to need a
 * seekable file, the track is downloaded to a temporary one and decoded again. The workers share
 * one stop flag, and each track has one deadline that covers all its steps; both are checked
 * between steps and for every piece copied.
 */
#include "analysis/remote_bpm_run.hpp"

#include <array>
#include <system_error>
#include <thread>

#include "analysis/decode.hpp"
#include "analysis/remote_download.hpp"
#include "analysis/tempo.hpp"
#include "platform/unique_fd.hpp"

namespace dusklane::analysis {
namespace {

// What ffmpeg says when it cannot read a container from a pipe: the file
// must be read from a place it can seek in.
bool needs_seeking(std::string_view text) {
  // One match is enough. An MP4 file with its moov atom at the end is the typical case: a pipe
  // cannot be rewound to the audio once the index is known. A message that matches none of these
  // fails the track without the second try by download.
  static constexpr std::array<std::string_view, 5> kMarkers{"partial file", "could not seek", "error seeking",
                                                            "stream ends prematurely", "moov atom not found"};
  return names_any(text, kMarkers);
}

// The feeder's outcome as the track's: a broken pipe only means ffmpeg had
// the 75 seconds it decodes and closed its input.
RemoteResult<void> feeding_outcome(const std::expected<std::uint64_t, RemoteCopyError>& copied,
                                   std::string_view label) {
  if (copied) return {};
  // copy_remote_bytes fills in `cause` for read and write failures only, so only those two cases
  // may dereference it.
  const RemoteCopyError& error = copied.error();
  const std::string track(label);
  switch (error.failure) {
    case RemoteCopyFailure::cancelled: return std::unexpected(remote_cancelled());
    case RemoteCopyFailure::timed_out:
      return std::unexpected(RemoteTrackFailure(remote_timed_out(label, RemoteFetchFailureKind::track)));
    case RemoteCopyFailure::read:
      // The server answered for this track and then broke off (a cut or
      // stalled body): this track fails, the run goes on.
      return std::unexpected(
          RemoteTrackFailure("Unable to read backend audio for " + track + ": " + error_text(*error.cause), false));
    case RemoteCopyFailure::write:
      if (error.cause->is_os(std::errc::broken_pipe)) return {};
      return std::unexpected(RemoteTrackFailure(
          "Unable to feed backend audio to FFmpeg for " + track + ": " + error_text(*error.cause), false));
  }
  return {};
}

// Starts ffmpeg on the response and feeds it from a thread of this step while
// this thread collects ffmpeg's output.
RemoteResult<process::Output> stream_into_ffmpeg(const std::string& program, net::http::Response response,
                                                 std::string_view label, const std::atomic<bool>& stop,
                                                 Clock::time_point deadline, std::chrono::milliseconds time_limit) {
  process::Command command{.argv = stream_decode_arguments(program)};
  command.stdin_mode = process::Stdio::pipe;
  process::Child child = TRY(spawn_ffmpeg(std::move(command), label));
  UniqueFd input = child.take_stdin();
  if (!input) return std::unexpected(RemoteTrackFailure("FFmpeg did not expose its audio input pipe", false));

  // The feeder thread writes these two and this thread reads them only after join(), so they need
  // no lock. They are declared before the feeder because its destructor joins, which must happen
  // while they still exist.
  std::expected<std::uint64_t, RemoteCopyError> copied = 0;
  bool feeder_stopped = false;
  std::jthread feeder;
  try {
    // The input closes (ffmpeg sees its end) when the feed ends, also by an exception.
    feeder = start_guarded_feeder(
        [&, fed = std::move(input), body = std::move(response)]() mutable {
          copied = copy_remote_bytes(std::move(body), fed.get(), stop, deadline);
          fed.reset();  // end of input
        },
        feeder_stopped);
  } catch (const std::system_error&) {
    return std::unexpected(RemoteTrackFailure("Unable to start the backend audio feeder", false));
  }
  // Output has to be drained while the feeder writes. With one thread doing both in turn, ffmpeg
  // could block on a full output pipe while that thread blocked on ffmpeg's full input.
  auto output = collect_ffmpeg(child, label, deadline, time_limit);
  // An ffmpeg nobody reads from stops reading its input: a feeder waiting on
  // that full pipe is freed by ending ffmpeg.
  if (!output) (void)child.kill();
  feeder.join();
  if (!output) {
    // Killed at the deadline, or by a run that stops.
    TRY(ensure_remote_body_active(stop, deadline, label));
    return std::unexpected(
        RemoteTrackFailure(Error(output.error()).context("Failed to wait for FFmpeg for " + std::string(label))));
  }
  // This comes before feeding_outcome because a copy that ended by an exception leaves `copied` at
  // its initial 0, which would pass for success.
  if (feeder_stopped) return std::unexpected(RemoteTrackFailure(Error(std::string(kFeederStopped))));
  TRY(feeding_outcome(copied, label));
  return std::move(*output);
}

// Decodes the track from a temporary download; the file is gone afterwards.
RemoteResult<std::vector<float>> decode_downloaded(const std::string& program, const RemoteHttpContext& context,
                                                   const RemoteTrackSource& source, const std::atomic<bool>& stop,
                                                   Clock::time_point deadline, std::chrono::milliseconds time_limit) {
  const std::string& label = source.reference;
  TRY(ensure_remote_analysis_active(stop, deadline, label));
  // ffmpeg opens the download by its path, so this object has to live until decoding has ended.
  const TemporaryAudioFile file = TRY(download_remote_audio(context, source.stream_url, label, stop, deadline));
  TRY(ensure_remote_analysis_active(stop, deadline, label));
  auto samples = decode_audio_samples(program, file.path().string(), label, deadline, time_limit);
  if (!samples) return std::unexpected(RemoteTrackFailure(samples.error()));
  return std::move(*samples);
}

RemoteResult<TempoEstimate> estimate_remote(const std::string& program, const RemoteTrackSource& source,
                                            const RemoteHttpContext& context, const std::atomic<bool>& stop,
                                            std::chrono::milliseconds time_limit) {
  // One deadline serves the stream and the fallback together. With a limit of 60 seconds, a stream
  // that took 45 leaves 15 for the download and its decoding.
  const Clock::time_point deadline = Clock::now() + time_limit;
  const std::string& label = source.reference;
  TRY(ensure_remote_analysis_active(stop, deadline, label));
  net::http::Response response = TRY(fetch_remote_audio(context, source.stream_url, label, deadline));
  const process::Output output = TRY(
      stream_into_ffmpeg(program, std::move(response), label, stop, deadline, time_limit));
  // Checked before the samples are judged, so that a track cut short by a stop or the deadline is
  // reported as that and not as a decoding error.
  TRY(ensure_remote_body_active(stop, deadline, label));

  auto samples = decoded_samples_from_output(output.status, output.stdout_bytes, output.stderr_bytes);
  if (!samples) {
    // ffmpeg may say so whatever its exit status, and the short-output
    // message does not repeat what it said: look at both.
    if (!needs_seeking(error_text(samples.error())) && !needs_seeking(output.stderr_bytes)) {
      return std::unexpected(RemoteTrackFailure(samples.error()));
    }
    // The first response was used up by the stream, so the audio is requested again from the same
    // address.
    samples = TRY(decode_downloaded(program, context, source, stop, deadline, time_limit));
  }
  auto estimate = estimate_bpm(*samples);
  if (!estimate) return std::unexpected(RemoteTrackFailure(estimate.error()));
  return *estimate;
}

}  // namespace

std::expected<std::uint64_t, RemoteCopyError> copy_remote_bytes(net::http::Response body, int ffmpeg_input,
                                                                const std::atomic<bool>& stop,
                                                                Clock::time_point deadline) {
  if (stop.load()) return std::unexpected(RemoteCopyError{RemoteCopyFailure::cancelled, std::nullopt});
  // The callback can only answer with a Status, so the kind of failure travels out through this
  // variable. Whenever the callback fails it has set `why`, and its "stopped" text is not passed
  // on.
  std::optional<RemoteCopyError> why;
  std::uint64_t total = 0;
  const Status received = std::move(body).read_body_to([&](std::string_view piece) -> Status {
    if (stop.load()) {
      why = RemoteCopyError{RemoteCopyFailure::cancelled, std::nullopt};
    } else if (Clock::now() >= deadline) {
      why = RemoteCopyError{RemoteCopyFailure::timed_out, std::nullopt};
    } else if (Status written = process::write_to_child(ffmpeg_input, piece); !written) {
      why = RemoteCopyError{RemoteCopyFailure::write, std::move(written.error())};
    } else {
      // The total stays at the maximum instead of wrapping: 10 bytes on top of UINT64_MAX - 3 give
      // UINT64_MAX.
      total = piece.size() > UINT64_MAX - total ? UINT64_MAX : total + piece.size();
      // The write may have waited long on a full pipe, so a stop raised meanwhile is noticed here
      // and not only with the next piece.
      if (!stop.load()) return {};
      why = RemoteCopyError{RemoteCopyFailure::cancelled, std::nullopt};
    }
    return fail("stopped");
  });
  if (why) return std::unexpected(std::move(*why));
  if (received) return total;
  // The body itself failed here. If the run was stopped or the deadline has passed, that is given
  // as the reason, ahead of the read error.
  if (stop.load()) return std::unexpected(RemoteCopyError{RemoteCopyFailure::cancelled, std::nullopt});
  if (Clock::now() >= deadline) return std::unexpected(RemoteCopyError{RemoteCopyFailure::timed_out, std::nullopt});
  return std::unexpected(RemoteCopyError{RemoteCopyFailure::read, std::move(received.error())});
}

BpmOutcome analyze_remote_candidate(const std::string& program, const RemoteTrackSource& source,
                                    const RemoteHttpContext& context, const std::atomic<bool>& stop,
                                    std::chrono::milliseconds time_limit) {
  auto estimate = estimate_remote(program, source, context, stop, time_limit);
  if (!estimate) {
    // `stops_run` is handed on so that the run can tell a failure of this track from one that
    // should end the run.
    return TrackFailed{summarize_analysis_error(estimate.error().message, kBpmFailureFallback),
                       estimate.error().stops_run};
  }
  return BpmTrackAnalysed{
      source.reference,
      db::TrackBpmAnalysisRecord{source.reference, estimate->bpm, estimate->confidence, 0, 0, kBpmAnalysisVersion}};
}

Result<BpmAnalysisSummary> analyze_remote_tracks(const std::filesystem::path& db_path,
                                                 const std::vector<RemoteTrackSource>& tracks,
                                                 std::string authorization, const EventSink& events,
                                                 const RunOptions& options) {
  if (tracks.empty()) return fail(std::string(kNoBackendTracks));
  const RemoteHttpContext context = TRY(remote_http_context(std::move(authorization)));
  const std::optional<std::string> program = resolve_ffmpeg_binary(options.ffmpeg_candidates);
  if (!program) return fail(std::string(kFfmpegNotFound));
  // The keys keep the order of `tracks`, since the function below uses the same index to find the
  // source.
  std::vector<std::string> keys;
  keys.reserve(tracks.size());
  for (const RemoteTrackSource& track : tracks) keys.push_back(track.reference);
  std::atomic<bool> stop{false};
  const std::size_t workers = worker_count(tracks.size(), std::min(options.max_workers, kRemoteMaxWorkers));
  return run_bpm_candidates(
      db_path, std::move(keys), *program, workers, stop,
      [&](std::size_t index) {
        return analyze_remote_candidate(*program, tracks[index], context, stop, options.track_time_limit);
      },
      events, options);
}

}  // namespace dusklane::analysis
