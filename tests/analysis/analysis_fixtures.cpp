/*
 * Makes audio for the analysis tests and records the events that runs send. The file makers build
 * a lavfi source and pass it through make_from_source() to ffmpeg(), while click_samples()
 * computes the same kind of clicks directly. EventRecorder stores events through its sink and
 * hands back copies by name.
 */
#include "analysis_fixtures.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "json/json.hpp"
#include "platform/process.hpp"

namespace dusklane::analysis::testing {

void ffmpeg(const std::vector<std::string>& args) {
  // -nostdin keeps ffmpeg from waiting on the terminal, and -y lets it replace an existing file
  // without asking.
  process::Command command{.argv = {"ffmpeg", "-v", "error", "-nostdin", "-y"}};
  command.argv.insert(command.argv.end(), args.begin(), args.end());
  auto output = process::run(std::move(command));
  // A failed ASSERT leaves just this function: the caller carries on and still returns its path,
  // with the test marked as failed.
  ASSERT_TRUE(output) << output.error().full_text();
  ASSERT_TRUE(output->status.success()) << output->stderr_bytes;
}

fs::path make_from_source(const fs::path& file, const std::string& source, double seconds, const std::string& filter) {
  fs::create_directories(file.parent_path());
  std::vector<std::string> args{"-f", "lavfi", "-i", source, "-t", std::to_string(seconds)};
  if (!filter.empty()) args.insert(args.end(), {"-af", filter});
  args.push_back(file.string());
  ffmpeg(args);
  return file;
}

fs::path make_click_track(const fs::path& file, double bpm, double seconds) {
  const std::string beat = std::to_string(60.0 / bpm);
  // Commas inside the expression are escaped because lavfi uses them to separate filters. At 120
  // BPM `beat` is 0.5, so a burst fills the first 0.02 s of each half second.
  return make_from_source(
      file, "aevalsrc=exprs='if(lt(mod(t\\," + beat + ")\\,0.02)\\,0.8*sin(2*PI*1000*t)\\,0)':s=44100", seconds);
}

fs::path make_silence(const fs::path& file, double seconds) {
  return make_from_source(file, "anullsrc=r=44100:cl=mono", seconds);
}

std::vector<float> click_samples(double bpm, double seconds) {
  constexpr double kRate = 11025.0;
  const auto count = static_cast<std::size_t>(seconds * kRate);
  const double beat = 60.0 / bpm;
  std::vector<float> samples(count, 0.0f);
  for (std::size_t i = 0; i < count; ++i) {
    const double t = static_cast<double>(i) / kRate;
    // At 120 BPM the first burst covers samples 0 to 220, as 221 / 11025 is just over 0.02.
    if (std::fmod(t, beat) < 0.02) samples[i] = static_cast<float>(0.8 * std::sin(2 * M_PI * 1000 * t));
  }
  return samples;
}

EventSink EventRecorder::sink() {
  // The sink holds a raw `this`, so the recorder must outlive each run that uses it.
  return [this](std::string_view name, std::string payload) {
    std::lock_guard lock(mutex_);
    events_.emplace_back(std::string(name), std::move(payload));
  };
}

std::vector<std::string> EventRecorder::payloads(std::string_view name) const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> found;
  for (const auto& [event, payload] : events_) {
    if (event == name) found.push_back(payload);
  }
  return found;
}

std::vector<std::string> EventRecorder::lines(std::string_view name) const {
  std::vector<std::string> decoded;
  // payloads() takes the lock itself; holding the mutex here as well would deadlock.
  for (const std::string& payload : payloads(name)) {
    auto line = json::from_json_text<std::string>(payload);
    EXPECT_TRUE(line) << payload;
    // A payload that does not decode fails the test but still adds a line, so the others keep
    // their positions.
    decoded.push_back(line.value_or(""));
  }
  return decoded;
}

}  // namespace dusklane::analysis::testing
