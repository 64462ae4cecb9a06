// Tempo accuracy and speed, and loudness speed, on generated files: 44
// rhythm files of 30 seconds at known tempi from 70 to 180 BPM (clicks,
// kicks, kicks with off-beat hats, a pad under a kick; mp3 and flac) and 4
// without a beat (noise, a held chord, a sweep, silence).
//
//   analysis_bench [work-folder]
//
// Prints, for the tempo estimator, the share of files within 4 % of the
// truth, and within 4 % of it or of its double or half, and files per second on
// one thread and through a library run on the pool's workers; the same for
// `aubio tempo` when installed. For loudness: files per second of the
// ebur128 meter the runs use, of the loudnorm measuring pass, of a library
// run, and of `loudgain` when installed, with the largest difference
// between the meters.

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "analysis/bpm_run.hpp"
#include "analysis/decode.hpp"
#include "analysis/loudness.hpp"
#include "analysis/loudness_run.hpp"
#include "analysis/tempo.hpp"
#include "db/scans.hpp"
#include "db/schema.hpp"
#include "platform/process.hpp"
#include "platform/secret/memory_secret_store.hpp"

namespace fs = std::filesystem;
using namespace dusklane;
using Clock = std::chrono::steady_clock;

namespace {

struct Sample {
  fs::path file;
  std::optional<double> bpm;  // none: no beat
};

bool run_quiet(std::vector<std::string> argv, std::string* out = nullptr) {
  process::Command command{.argv = std::move(argv)};
  auto output = process::run(std::move(command));
  if (!output || !output->status.success()) return false;
  if (out) *out = output->stdout_bytes;
  return true;
}

std::string number(double v) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.6f", v);
  return buffer;
}

// The rhythm source for tempo `bpm` in style `style`.
std::string rhythm(double bpm, int style) {
  const std::string b = number(60.0 / bpm);
  const std::string phase = "mod(t\\," + b + ")";
  const std::string kick = "0.8*sin(2*PI*55*" + phase + ")*exp(-18*" + phase + ")";
  const std::string hat = "0.25*(random(0)*2-1)*exp(-70*mod(t+" + b + "/2\\," + b + "))";
  const std::string pad = "0.15*sin(2*PI*220*t)+0.1*sin(2*PI*277*t)";
  std::string expr;
  switch (style) {
    case 0: expr = "if(lt(" + phase + "\\,0.02)\\,0.8*sin(2*PI*1000*t)\\,0)"; break;
    case 1: expr = kick; break;
    case 2: expr = kick + "+" + hat; break;
    default: expr = kick + "*0.7+" + pad; break;
  }
  return "aevalsrc=exprs='" + expr + "':s=44100";
}

std::vector<Sample> generate(const fs::path& dir) {
  fs::create_directories(dir);
  std::vector<Sample> samples;
  auto make = [&](const std::string& name, const std::string& source, std::optional<double> bpm) {
    const fs::path file = dir / name;
    if (!fs::exists(file)) {
      if (!run_quiet({"ffmpeg", "-v", "error", "-nostdin", "-y", "-f", "lavfi", "-i", source, "-t", "30",
                      file.string()})) {
        std::fprintf(stderr, "could not generate %s\n", file.c_str());
        return;
      }
    }
    samples.push_back({file, bpm});
  };
  for (int i = 0; i < 44; ++i) {
    const double bpm = 70.0 + 110.0 * i / 43.0;  // 70 to 180, fractional tempi included
    make("rhythm-" + std::to_string(i) + (i % 3 == 2 ? ".flac" : ".mp3"), rhythm(bpm, i % 4), bpm);
  }
  make("noise.mp3", "anoisesrc=c=pink:a=0.3:r=44100", std::nullopt);
  make("chord.mp3", "aevalsrc=exprs='0.2*sin(2*PI*220*t)+0.2*sin(2*PI*277*t)+0.2*sin(2*PI*330*t)':s=44100",
       std::nullopt);
  make("sweep.mp3", "aevalsrc=exprs='0.5*sin(2*PI*(100+30*t)*t)':s=44100", std::nullopt);
  make("silence.flac", "anullsrc=r=44100:cl=stereo", std::nullopt);
  return samples;
}

struct Accuracy {
  int beat_files = 0, exact = 0, octave = 0, no_beat_files = 0, no_beat_refused = 0;
  double seconds = 0;
  void add(const Sample& sample, std::optional<double> found) {
    if (!sample.bpm) {
      ++no_beat_files;
      if (!found) ++no_beat_refused;
      return;
    }
    ++beat_files;
    if (!found) return;
    const auto within = [&](double factor) {
      const double truth = *sample.bpm * factor;
      return std::abs(*found - truth) <= truth * 0.04;
    };
    if (within(1.0)) ++exact;
    if (within(1.0) || within(2.0) || within(0.5)) ++octave;
  }
  void print(const char* name, std::size_t files) const {
    std::printf("%-28s within 4%% %2d/%d  within 4%% or double/half %2d/%d  no-beat refused %d/%d  %6.1f files/s\n",
                name, exact, beat_files, octave, beat_files, no_beat_refused, no_beat_files, files / seconds);
  }
};

std::optional<double> our_tempo(const std::string& program, const fs::path& file) {
  const auto limit = std::chrono::seconds(180);
  auto samples = analysis::decode_audio_samples(program, file.string(), file.string(), Clock::now() + limit, limit);
  if (!samples) return std::nullopt;
  auto estimate = analysis::estimate_bpm(*samples);
  if (!estimate) return std::nullopt;
  return static_cast<double>(estimate->bpm);
}

std::optional<double> aubio_tempo(const fs::path& file) {
  std::string out;
  if (!run_quiet({"aubio", "tempo", file.string()}, &out)) return std::nullopt;
  const std::size_t unit = out.rfind(" bpm");
  if (unit == std::string::npos) return std::nullopt;
  const std::size_t start = out.rfind('\n', unit);
  const double value = std::atof(out.substr(start == std::string::npos ? 0 : start + 1, unit).c_str());
  return value > 0 ? std::optional<double>(value) : std::nullopt;
}

template <class F>
double timed(F f) {
  const auto start = Clock::now();
  f();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// A fresh store holding `samples` as library tracks.
fs::path library_of(const fs::path& dir, const std::vector<Sample>& samples) {
  const fs::path db = dir / "bench.sqlite";
  fs::remove(db);
  secret::MemorySecretStore secrets;
  if (!db::init_database(db, secrets)) std::abort();
  std::vector<Track> tracks;
  for (const Sample& s : samples) {
    Track t;
    t.path = s.file.string();
    t.title = s.file.stem().string();
    tracks.push_back(t);
  }
  if (!db::replace_tracks(db, dir.string(), tracks)) std::abort();
  return db;
}

bool have(const char* tool) { return run_quiet({"sh", "-c", std::string("command -v ") + tool + " >/dev/null"}); }

}  // namespace

int main(int argc, char** argv) {
  const fs::path dir = argc > 1 ? fs::path(argv[1]) : fs::current_path() / "analysis-bench-files";
  const auto program = analysis::resolve_ffmpeg_binary();
  if (!program) {
    std::fprintf(stderr, "ffmpeg not found\n");
    return 1;
  }
  std::printf("Generating files in %s ...\n", dir.c_str());
  const std::vector<Sample> samples = generate(dir);
  const unsigned cores = std::thread::hardware_concurrency();
  std::printf("%zu files, %u cores, %zu workers per run\n\n", samples.size(), cores,
              analysis::RunOptions::default_max_workers());

  std::printf("Tempo\n");
  Accuracy ours;
  ours.seconds = timed([&] {
    for (const Sample& s : samples) ours.add(s, our_tempo(*program, s.file));
  });
  ours.print("estimator, one thread", samples.size());

  const fs::path db = library_of(dir, samples);
  analysis::RunOptions options;
  const double run_seconds = timed([&] { (void)analysis::analyze_library(db, {}, options); });
  std::printf("%-28s %6.1f files/s\n", "library run, all workers", samples.size() / run_seconds);

  if (have("aubio")) {
    Accuracy aubio;
    aubio.seconds = timed([&] {
      for (const Sample& s : samples) aubio.add(s, aubio_tempo(s.file));
    });
    aubio.print("aubio tempo, one process", samples.size());
  } else {
    std::printf("aubio tempo: not installed\n");
  }

  std::printf("\nLoudness\n");
  std::vector<Sample> measured;
  for (const Sample& s : samples) {
    if (s.file.stem() != "silence") measured.push_back(s);
  }
  const bool stats_file = analysis::loudnorm_has_stats_file(*program);
  double worst_i = 0, worst_tp = 0;
  std::vector<analysis::LoudnessStats> by_ebur128;
  const auto limit = std::chrono::seconds(180);
  const double ebur128_seconds = timed([&] {
    for (const Sample& s : measured) {
      auto stats = analysis::measure_loudness(*program, s.file.string(), {analysis::LoudnessMeter::ebur128, false},
                                              Clock::now() + limit, limit);
      by_ebur128.push_back(stats.value_or(analysis::LoudnessStats{NAN, NAN}));
    }
  });
  std::size_t index = 0;
  const double loudnorm_seconds = timed([&] {
    for (const Sample& s : measured) {
      auto stats = analysis::measure_loudness(*program, s.file.string(),
                                              {analysis::LoudnessMeter::loudnorm, stats_file}, Clock::now() + limit,
                                              limit);
      if (stats) {
        worst_i = std::max(worst_i, double(std::abs(stats->integrated_lufs - by_ebur128[index].integrated_lufs)));
        worst_tp = std::max(worst_tp, double(std::abs(stats->true_peak_db - by_ebur128[index].true_peak_db)));
      }
      ++index;
    }
  });
  std::printf("%-28s %6.1f files/s\n", "ebur128 meter, one thread", measured.size() / ebur128_seconds);
  std::printf("%-28s %6.1f files/s\n", "loudnorm pass, one thread", measured.size() / loudnorm_seconds);
  std::printf("%-28s largest difference %.2f LU integrated, %.2f dB true peak\n", "ebur128 vs loudnorm", worst_i,
              worst_tp);
  const fs::path loudness_db = library_of(dir, measured);
  const double loudness_run_seconds =
      timed([&] { (void)analysis::analyze_loudness_library(loudness_db, {}, options); });
  std::printf("%-28s %6.1f files/s\n", "library run, all workers", measured.size() / loudness_run_seconds);
  if (have("loudgain")) {
    const double loudgain_seconds = timed([&] {
      for (const Sample& s : measured) run_quiet({"loudgain", "-q", "-O", s.file.string()});
    });
    std::printf("%-28s %6.1f files/s\n", "loudgain, one process", measured.size() / loudgain_seconds);
  } else {
    std::printf("loudgain: not installed\n");
  }
  return 0;
}
