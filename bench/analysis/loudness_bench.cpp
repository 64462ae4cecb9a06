// Loudness of a library against `loudgain` and against the decoding floor on
// the same files: 100 generated files of 3 minutes (beats, tones, noise and
// mixes, at levels from -30 to -6 dB; mp3, flac and ogg), measured by a
// library loudness run on all of its workers; by loudgain split over as
// many processes as the run has workers (and in one process); and decoded to
// nothing by ffmpeg, one process per file, as many at a time. No meter fed
// by ffmpeg's samples can be faster than that. Everything split runs at the
// priority of the run's workers.
//
//   loudness_bench [work-folder] [file-count]
//
// Prints files per second of each, the ratios, the CPU time a file of the
// run and of decoding only (steadier than the wall clock on a busy machine),
// and the largest differences of integrated loudness and true peak between
// the run's stored results and loudgain's.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "analysis/ffmpeg.hpp"
#include "analysis/loudness_run.hpp"
#include "bench_support.hpp"
#include "db/sqlite.hpp"

namespace fs = std::filesystem;
using namespace dusklane;
using namespace dusklane::bench;

namespace {

constexpr int kSeconds = 180;

std::string number(double v) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.6f", v);
  return buffer;
}

// A source for file `i`: its kind and level vary with the index.
std::string source(int i) {
  const std::string beat = number(60.0 / (80 + (i * 7) % 90));
  const std::string phase = "mod(t\\," + beat + ")";
  const std::string kick = "0.8*sin(2*PI*55*" + phase + ")*exp(-18*" + phase + ")";
  const std::string tones = "0.2*sin(2*PI*" + std::to_string(180 + i * 13) + "*t)+0.15*sin(2*PI*" +
                            std::to_string(270 + i * 7) + "*t)";
  switch (i % 4) {
    case 0: return "aevalsrc=exprs='" + kick + "':s=44100";
    case 1: return "aevalsrc=exprs='" + tones + "':s=44100";
    case 2: return "anoisesrc=c=pink:a=0.3:r=44100";
    default: return "aevalsrc=exprs='" + kick + "*0.6+" + tones + "+0.05*(random(0)*2-1)':s=44100";
  }
}

std::vector<std::string> generate_command(const fs::path& file, int i) {
  const std::string level = number(-30.0 + 24.0 * ((i * 37) % 100) / 99.0) + "dB";
  return {"ffmpeg",
          "-v",
          "error",
          "-nostdin",
          "-y",
          "-f",
          "lavfi",
          "-i",
          source(i),
          "-t",
          std::to_string(kSeconds),
          "-af",
          "volume=" + level,
          "-ac",
          "2",
          file.string()};
}

std::vector<fs::path> generate(const fs::path& dir, int count, std::size_t workers) {
  fs::create_directories(dir);
  static const char* const kExtensions[] = {".mp3", ".flac", ".ogg"};
  std::vector<fs::path> files;
  for (int i = 0; i < count; ++i) files.push_back(dir / ("loud-" + std::to_string(i) + kExtensions[i % 3]));
  in_parallel(files.size(), workers, [&](std::size_t i) {
    if (!fs::exists(files[i]) && !run_quiet(generate_command(files[i], static_cast<int>(i)))) {
      std::fprintf(stderr, "could not generate %s\n", files[i].c_str());
    }
  });
  std::erase_if(files, [](const fs::path& f) { return !fs::exists(f); });
  return files;
}

struct Reading {
  double lufs = NAN;
  double peak_db = NAN;
};
using Readings = std::map<std::string, Reading>;

Readings stored_loudness(const fs::path& db_path) {
  Readings result;
  auto connection = db::Connection::open(db_path);
  if (!connection) return result;
  auto statement = connection->prepare("SELECT track_path, integrated_lufs, true_peak_db FROM track_loudness");
  if (!statement) return result;
  auto rows = statement->collect([](db::ColumnReader& row) {
    return std::pair(row.text(0), Reading{row.optional_f64(1).value_or(NAN), row.optional_f64(2).value_or(NAN)});
  });
  if (rows) result.insert(rows->begin(), rows->end());
  return result;
}

// loudgain's table: file name, then "-17.90 LUFS", range, linear peak,
// "-1.20 dBTP", ...
Readings loudgain(const std::vector<fs::path>& files) {
  std::vector<std::string> argv{"loudgain", "-q", "-O"};
  for (const fs::path& f : files) argv.push_back(f.string());
  std::string out;
  Readings result;
  if (!run_quiet(std::move(argv), &out)) return result;
  std::size_t at = out.find('\n');  // the header
  while (at != std::string::npos && at + 1 < out.size()) {
    const std::size_t end = out.find('\n', at + 1);
    const std::string line = out.substr(at + 1, end - at - 1);
    at = end;
    std::vector<std::string> columns;
    for (std::size_t from = 0, tab; from <= line.size(); from = tab + 1) {
      tab = line.find('\t', from);
      if (tab == std::string::npos) tab = line.size();
      columns.push_back(line.substr(from, tab - from));
    }
    if (columns.size() < 5) continue;
    result[columns[0]] = Reading{std::atof(columns[1].c_str()), std::atof(columns[4].c_str())};
  }
  return result;
}

// The largest difference of `field` between the two, and its file.
std::pair<double, std::string> worst(const Readings& ours, const Readings& theirs, double Reading::*field) {
  std::pair<double, std::string> found{0.0, ""};
  for (const auto& [path, reading] : ours) {
    const auto other = theirs.find(path);
    if (other == theirs.end()) continue;
    const double difference = std::abs(reading.*field - other->second.*field);
    if (!(difference <= found.first)) found = {difference, fs::path(path).filename().string()};
  }
  return found;
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path dir = argc > 1 ? fs::path(argv[1]) : fs::current_path() / "loudness-bench-files";
  const int count = argc > 2 ? std::atoi(argv[2]) : 100;
  const auto ffmpeg = analysis::resolve_ffmpeg_binary();
  if (!ffmpeg) {
    std::fprintf(stderr, "ffmpeg not found\n");
    return 1;
  }
  const std::size_t workers = analysis::RunOptions::default_max_workers();
  std::printf("Generating %d files of %d s in %s ...\n", count, kSeconds, dir.c_str());
  const std::vector<fs::path> files = generate(dir, count, workers);
  const std::string split = std::to_string(workers) + " processes";
  std::printf("%zu files, %u cores, %zu workers per run; split runs at the workers' priority\n\n", files.size(),
              std::thread::hardware_concurrency(), workers);

  const fs::path db = library_of(dir / "loudness-bench.sqlite", dir, files);
  const CpuSeconds before_run = CpuSeconds::now();
  const double run_seconds = timed([&] { (void)analysis::analyze_loudness_library(db, {}, {}); });
  const CpuSeconds run_cpu = CpuSeconds::now() - before_run;
  const Readings ours = stored_loudness(db);
  std::printf("%-40s %6.2f files/s  (%zu measured)\n", ("library run, " + std::to_string(workers) + " workers").c_str(),
              files.size() / run_seconds, ours.size());

  const CpuSeconds before_floor = CpuSeconds::now();
  const double floor_seconds = decode_floor_seconds(*ffmpeg, files, workers, {"-vn"});
  const CpuSeconds floor_cpu = CpuSeconds::now() - before_floor;
  std::printf("%-40s %6.2f files/s\n", ("ffmpeg decode only, " + split).c_str(), files.size() / floor_seconds);
  const double per_file = 1.0 / static_cast<double>(files.size());
  std::printf("CPU seconds a file: library run %.3f (ffmpeg %.3f, the run's own threads %.3f), decode only %.3f\n",
              (run_cpu.own + run_cpu.children) * per_file, run_cpu.children * per_file, run_cpu.own * per_file,
              floor_cpu.children * per_file);
  const double cpu_ratio = floor_cpu.children / (run_cpu.own + run_cpu.children);
  if (!have("loudgain")) {
    std::printf("loudgain: not installed\n");
    std::printf("library run: %.2fx the decode floor (%.2fx by CPU time)\n", floor_seconds / run_seconds, cpu_ratio);
    return 0;
  }

  Readings theirs;
  std::mutex mutex;
  const double split_seconds = timed([&] {
    split_over(workers, files, [&](const std::vector<fs::path>& share) {
      Readings part = loudgain(share);
      std::lock_guard lock(mutex);
      theirs.merge(part);
    });
  });
  std::printf("%-40s %6.2f files/s\n", ("loudgain, " + split).c_str(), files.size() / split_seconds);
  const double single_seconds = timed([&] { (void)loudgain(files); });
  std::printf("%-40s %6.2f files/s\n", "loudgain, one process", files.size() / single_seconds);

  std::printf(
      "library run: %.2fx loudgain split, %.2fx the decode floor (%.2fx by CPU time), %.2fx loudgain in one "
      "process\n",
      split_seconds / run_seconds, floor_seconds / run_seconds, cpu_ratio, single_seconds / run_seconds);
  const auto [worst_lufs, lufs_file] = worst(ours, theirs, &Reading::lufs);
  const auto [worst_peak, peak_file] = worst(ours, theirs, &Reading::peak_db);
  std::printf("vs loudgain over %zu files: largest difference %.3f LU integrated (%s), %.3f dB true peak (%s)\n",
              theirs.size(), worst_lufs, lufs_file.c_str(), worst_peak, peak_file.c_str());
  return 0;
}
