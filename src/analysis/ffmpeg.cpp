/*
 * Finds an ffmpeg program, runs it against a deadline and turns its error output into failure
 * text. run_ffmpeg spawns the child and passes it to collect_ffmpeg, which puts a Watchdog thread
 * on the child's pidfd and then blocks until the output is collected. The watchdog leaves its
 * verdict in a flag that is read only after its thread has been joined. The deadline alone decides
 * when the child is killed; time_limit only supplies the wording of the failure.
 */
#include "analysis/ffmpeg.hpp"

#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <stop_token>
#include <thread>

#include "platform/text.hpp"
#include "platform/unique_fd.hpp"

namespace dusklane::analysis {
namespace {

// Changes only the bytes A to Z, so the result does not depend on the locale and multi-byte UTF-8
// sequences pass through intact.
std::string ascii_lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

// "180 seconds", "0.5 seconds".
std::string seconds_text(std::chrono::milliseconds limit) {
  char buffer[32];
  // to_chars writes the shortest form: 180000 ms gives "180", 500 ms gives "0.5", and 1000 ms
  // gives "1", the one value that takes the singular.
  auto end = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(limit.count()) / 1000.0).ptr;
  std::string text(buffer, end);
  return text + (text == "1" ? " second" : " seconds");
}

std::string timed_out_text(std::chrono::milliseconds limit) {
  return "FFmpeg did not finish within " + seconds_text(limit);
}

// Kills a child once its deadline passes. The child is addressed through a
// pidfd, so a child that was already reaped (its id perhaps reused) is never
// signalled.
class Watchdog {
 public:
  Watchdog(UniqueFd pidfd, Clock::time_point deadline)
      : pidfd_(std::move(pidfd)), thread_([this, deadline](std::stop_token stop) { watch(stop, deadline); }) {}
  // The thread holds `this`, so the object must stay where it was built.
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

  // Call after the child has been collected.
  bool fired() {
    // Stopping first wakes a watchdog that is still waiting, so the join does not last until the
    // deadline. The join also makes reading fired_ without the mutex sound.
    thread_.request_stop();
    if (thread_.joinable()) thread_.join();
    return fired_;
  }

 private:
  void watch(std::stop_token stop, Clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    // The predicate is constantly false, so the wait ends only at the deadline or on a stop
    // request, and returns false for both. The stop_requested check tells them apart, and a stop
    // wins when both have happened.
    if (wake_.wait_until(lock, stop, deadline, [] { return false; }) || stop.stop_requested()) return;
    fired_ = true;
    ::syscall(SYS_pidfd_send_signal, pidfd_.get(), SIGKILL, nullptr, 0);
  }

  UniqueFd pidfd_;
  std::mutex mutex_;
  std::condition_variable_any wake_;
  bool fired_ = false;
  // Declared last so that the thread starts after the members it uses exist, and is stopped and
  // joined before they are destroyed, also when collecting fails early.
  std::jthread thread_;
};

}  // namespace

const std::vector<std::string>& default_ffmpeg_candidates() {
  static const std::vector<std::string> candidates{"/opt/homebrew/bin/ffmpeg", "/usr/local/bin/ffmpeg",
                                                   "/opt/local/bin/ffmpeg", "/usr/bin/ffmpeg", "ffmpeg"};
  return candidates;
}

std::optional<std::string> resolve_ffmpeg_binary(const std::vector<std::string>& candidates) {
  for (const std::string& candidate : candidates) {
    // Anything without a leading slash, even a relative path, takes the probe below.
    if (candidate.starts_with('/')) {
      struct stat info {};
      if (::stat(candidate.c_str(), &info) == 0) return candidate;
      continue;
    }
    process::Command probe{.argv = {candidate, "-version"}};
    probe.stdout_mode = process::Stdio::null;
    probe.stderr_mode = process::Stdio::null;
    if (process::run(std::move(probe))) return candidate;
  }
  return std::nullopt;
}

bool names_any(std::string_view text, std::span<const std::string_view> markers) {
  // Only the text is lowered, so a marker containing a capital letter would never match.
  const std::string lower = ascii_lower(text);
  for (std::string_view marker : markers) {
    if (lower.find(marker) != std::string::npos) return true;
  }
  return false;
}

bool has_damage_marker(std::string_view text) {
  static constexpr std::array<std::string_view, 5> kMarkers{
      "invalid data found when processing input", "cannot determine format of input", "error while decoding stream",
      "end of file", "moov atom not found"};
  return names_any(text, kMarkers);
}

std::string summarize_analysis_error(std::string_view text, std::string_view fallback) {
  if (has_damage_marker(text)) return "File appears corrupted or incomplete.";
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    line = text::trim(line);
    if (!line.empty()) return std::string(line);
    // Without this break, npos + 1 would wrap to 0, remove nothing and repeat the last line
    // forever.
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return std::string(fallback);
}

Error ffmpeg_failure(std::string_view stderr_bytes) {
  const std::string text = text::from_utf8_lossy(stderr_bytes);
  const std::string_view trimmed = text::trim(text);
  return Error(trimmed.empty() ? std::string(kNonZeroExit) : std::string(trimmed));
}

Result<process::Child> spawn_ffmpeg(process::Command command, std::string_view label) {
  // The starting worker waits for ffmpeg, and a killed program must not
  // leave it decoding.
  command.ends_with_program = true;
  auto started = process::Child::spawn(std::move(command));
  if (!started) return fail(std::move(started.error()).context("Failed to launch FFmpeg for " + std::string(label)));
  return started;
}

Result<process::Output> collect_ffmpeg(process::Child& child, std::string_view label, Clock::time_point deadline,
                                       std::chrono::milliseconds time_limit, const StdoutSink& on_stdout) {
  // glibc 2.36 declares no C++ wrappers for these calls.
  UniqueFd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, child.pid(), 0)));
  if (!pidfd) return fail(Error::os(errno, "Unable to watch FFmpeg for " + std::string(label)));
  Watchdog watchdog(std::move(pidfd), deadline);
  auto output = TRY(child.collect(on_stdout));
  // Asked before the output is used, because a killed child still yields an output; the time limit
  // is then reported instead of its exit status.
  if (watchdog.fired()) return fail(timed_out_text(time_limit));
  return output;
}

Result<process::Output> run_ffmpeg(process::Command command, std::string_view label, Clock::time_point deadline,
                                   std::chrono::milliseconds time_limit, const StdoutSink& on_stdout) {
  // A deadline already reached, for instance by earlier work sharing it, fails here without
  // starting a process.
  if (Clock::now() >= deadline) return fail(timed_out_text(time_limit));
  process::Child child = TRY(spawn_ffmpeg(std::move(command), label));
  return collect_ffmpeg(child, label, deadline, time_limit, on_stdout);
}

}  // namespace dusklane::analysis
