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
// `aubio tempo` when installed, in one process and split over as many
// processes as the run has workers; and the floor: ffmpeg decoding what the
// estimator reads (75 s, mono, 11,025 Hz) to nothing, split the same way.
// Split runs take the priority of the run's workers. For loudness: files
// per second of the in-process meter the runs use, of ffmpeg's ebur128 and
// loudnorm meters, of a library run, and of `loudgain` when installed, with
// the largest differences between the meters.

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
#include "bench_support.hpp"

namespace fs = std::filesystem;
using namespace dusklane;
using namespace dusklane::bench;

namespace {

struct Sample {
  fs::path file;
  std::optional<double> bpm;  // none: no beat
};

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
      if (!run_quiet(
              {"ffmpeg", "-v", "error", "-nostdin", "-y", "-f", "lavfi", "-i", source, "-t", "30", file.string()})) {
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

  std::vector<fs::path> files;
  for (const Sample& s : samples) files.push_back(s.file);
  const fs::path db = library_of(dir / "bench.sqlite", dir, files);
  analysis::RunOptions options;
  const std::size_t workers = options.max_workers;
  const std::string split = std::to_string(workers) + " processes";
  const double run_seconds = timed([&] { (void)analysis::analyze_library(db, {}, options); });
  std::printf("%-28s %6.1f files/s\n", ("library run, " + std::to_string(workers) + " workers").c_str(),
              samples.size() / run_seconds);
  const double floor_seconds = decode_floor_seconds(*program, files, workers,
                                                    {"-t", "75", "-vn", "-ac", "1", "-ar", "11025"});
  std::printf("%-28s %6.1f files/s  (75 s, mono, 11,025 Hz)\n", ("ffmpeg decode only, " + split).c_str(),
              samples.size() / floor_seconds);

  if (have("aubio")) {
    Accuracy aubio;
    aubio.seconds = timed([&] {
      for (const Sample& s : samples) aubio.add(s, aubio_tempo(s.file));
    });
    aubio.print("aubio tempo, one process", samples.size());
    const double aubio_split_seconds = timed([&] {
      split_over(workers, files, [](const std::vector<fs::path>& share) {
        for (const fs::path& file : share) (void)aubio_tempo(file);
      });
    });
    std::printf("%-28s %6.1f files/s\n", ("aubio tempo, " + split).c_str(), samples.size() / aubio_split_seconds);
    std::printf("library run: %.2fx aubio split, %.2fx the decode floor\n", aubio_split_seconds / run_seconds,
                floor_seconds / run_seconds);
  } else {
    std::printf("aubio tempo: not installed\n");
    std::printf("library run: %.2fx the decode floor\n", floor_seconds / run_seconds);
  }

  std::printf("\nLoudness\n");
  std::vector<Sample> measured;
  for (const Sample& s : samples) {
    if (s.file.stem() != "silence") measured.push_back(s);
  }
  const bool stats_file = analysis::loudnorm_has_stats_file(*program);
  const auto limit = std::chrono::seconds(180);
  // Each meter on every file in turn on one thread, against the in-process one.
  std::vector<analysis::LoudnessStats> by_ours;
  for (const auto& [name, meter] : {std::pair{"in-process meter", analysis::LoudnessMeter::in_process},
                                    std::pair{"ebur128 filter", analysis::LoudnessMeter::ebur128},
                                    std::pair{"loudnorm pass", analysis::LoudnessMeter::loudnorm}}) {
    double worst_i = 0, worst_tp = 0;
    std::size_t index = 0;
    const double seconds = timed([&] {
      for (const Sample& s : measured) {
        auto stats = analysis::measure_loudness(*program, s.file.string(), {meter, stats_file}, Clock::now() + limit,
                                                limit)
                         .value_or(analysis::LoudnessStats{NAN, NAN});
        if (meter == analysis::LoudnessMeter::in_process) by_ours.push_back(stats);
        worst_i = std::max(worst_i, double(std::abs(stats.integrated_lufs - by_ours[index].integrated_lufs)));
        worst_tp = std::max(worst_tp, double(std::abs(stats.true_peak_db - by_ours[index].true_peak_db)));
        ++index;
      }
    });
    std::printf("%-28s %6.1f files/s", (std::string(name) + ", one thread").c_str(), measured.size() / seconds);
    if (meter != analysis::LoudnessMeter::in_process) {
      std::printf("  differs by up to %.2f LU integrated, %.2f dB true peak", worst_i, worst_tp);
    }
    std::printf("\n");
  }
  std::vector<fs::path> measured_files;
  for (const Sample& s : measured) measured_files.push_back(s.file);
  const fs::path loudness_db = library_of(dir / "bench.sqlite", dir, measured_files);
  const double loudness_run_seconds = timed(
      [&] { (void)analysis::analyze_loudness_library(loudness_db, {}, options); });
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
