#pragma once

// Audio made for the analysis tests: click tracks at known tempi, tones,
// noise and silence written by ffmpeg, and synthetic samples made in code;
// plus a recorder for the events a run sends.

#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "models/library_access.hpp"

namespace dusklane::analysis::testing {

namespace fs = std::filesystem;

// Runs ffmpeg with `args` (after the program name); the test fails on error.
void ffmpeg(const std::vector<std::string>& args);

// A click every beat (a 20 ms 1 kHz burst) for `seconds`, encoded by the
// file's extension.
fs::path make_click_track(const fs::path& file, double bpm, double seconds = 20);
// Any lavfi source expression written to `file` for `seconds`.
fs::path make_from_source(const fs::path& file, const std::string& source, double seconds = 20,
                          const std::string& filter = "");
fs::path make_silence(const fs::path& file, double seconds = 20);

// Clicks as above, made in code at 11,025 Hz.
std::vector<float> click_samples(double bpm, double seconds);

// Every event a run sends, in order.
class EventRecorder {
 public:
  EventSink sink();
  // The payloads sent under `name`.
  std::vector<std::string> payloads(std::string_view name) const;
  // The log lines sent under `name`, decoded from their JSON strings.
  std::vector<std::string> lines(std::string_view name) const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::pair<std::string, std::string>> events_;
};

}  // namespace dusklane::analysis::testing
