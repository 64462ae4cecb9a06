#pragma once

// The external ffmpeg program: finding it, running it with a time limit, and
// turning its error output into one short line for the user.

#include <chrono>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.hpp"
#include "platform/process.hpp"

namespace dusklane::analysis {

inline constexpr std::string_view kFfmpegNotFound =
    "FFmpeg was not found. Install it with `brew install ffmpeg` and try again.";
inline constexpr std::string_view kBpmFailureFallback = "BPM analysis failed.";
inline constexpr std::string_view kLoudnessFailureFallback = "FFmpeg analysis failed.";
inline constexpr std::string_view kNonZeroExit = "FFmpeg returned a non-zero exit status";

// Where ffmpeg is looked for, in order; the last is a bare name found on PATH.
const std::vector<std::string>& default_ffmpeg_candidates();

// The first candidate that is there: an absolute one whose metadata can be
// read (nothing is started), a bare name that can be started with
// "-version". Returned exactly as listed; none when no candidate is there.
std::optional<std::string> resolve_ffmpeg_binary(
    const std::vector<std::string>& candidates = default_ffmpeg_candidates());

// True when the text holds one of `markers` (ASCII letter case ignored).
bool names_any(std::string_view text, std::span<const std::string_view> markers);

// True when the text names one of the damage markers ffmpeg prints for a
// broken or cut-off file (letter case ignored).
bool has_damage_marker(std::string_view text);

// The failure text shown for an analysis error: a fixed text for damaged
// files, else the first non-empty trimmed line, else `fallback`.
std::string summarize_analysis_error(std::string_view text, std::string_view fallback);

// The failure of a finished ffmpeg run, from its trimmed error output.
Error ffmpeg_failure(std::string_view stderr_bytes);

using Clock = std::chrono::steady_clock;

using StdoutSink = std::function<void(std::string_view)>;

// Runs `command` to its end and collects its output (stdout goes to
// `on_stdout` when given); past `deadline` the process is killed and the run
// fails with a time-limit text. A start failure is "Failed to launch FFmpeg
// for {label}" over the system error.
Result<process::Output> run_ffmpeg(process::Command command, std::string_view label, Clock::time_point deadline,
                                   std::chrono::milliseconds time_limit, const StdoutSink& on_stdout = {});

// The two halves of run_ffmpeg, for a caller that feeds the child's input
// itself between them.
Result<process::Child> spawn_ffmpeg(process::Command command, std::string_view label);
Result<process::Output> collect_ffmpeg(process::Child& child, std::string_view label, Clock::time_point deadline,
                                       std::chrono::milliseconds time_limit, const StdoutSink& on_stdout = {});

}  // namespace dusklane::analysis
