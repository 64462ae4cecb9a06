// Loudness of a library against `loudgain` on the same files: 100 generated
// files of 3 minutes (beats, tones, noise and mixes, at levels from -30 to
// -6 dB; mp3, flac and ogg), measured by a library loudness run on all of
// its workers and by loudgain, once in one process and once split over as
// many processes as the run has workers.
//
//   loudness_bench [work-folder] [file-count]
//
// Prints files per second of each and the largest difference of integrated
// loudness between the run's stored results and loudgain's.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "analysis/ffmpeg.hpp"
#include "analysis/loudness_run.hpp"
#include "db/scans.hpp"
#include "db/schema.hpp"
#include "db/sqlite.hpp"
#include "platform/process.hpp"
#include "platform/secret/memory_secret_store.hpp"

namespace fs = std::filesystem;
using namespace dusklane;
using Clock = std::chrono::steady_clock;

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
  return {"ffmpeg", "-v", "error", "-nostdin", "-y", "-f", "lavfi", "-i", source(i), "-t", std::to_string(kSeconds),
          "-af", "volume=" + level, "-ac", "2", file.string()};
}

bool run_quiet(std::vector<std::string> argv, std::string* out = nullptr) {
  process::Command command{.argv = std::move(argv)};
  auto output = process::run(std::move(command));
  if (!output || !output->status.success()) return false;
  if (out) *out = std::move(output->stdout_bytes);
  return true;
}

// Runs `jobs[i]` for every i on `workers` threads.
template <class Job>
void in_parallel(std::size_t count, std::size_t workers, Job job) {
  std::atomic<std::size_t> next{0};
  std::vector<std::jthread> threads;
  for (std::size_t w = 0; w < workers; ++w) {
    threads.emplace_back([&] {
      for (std::size_t i; (i = next.fetch_add(1)) < count;) job(i);
    });
  }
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

fs::path library_of(const fs::path& dir, const std::vector<fs::path>& files) {
  const fs::path db = dir / "loudness-bench.sqlite";
  fs::remove(db);
  secret::MemorySecretStore secrets;
  if (!db::init_database(db, secrets)) std::abort();
  std::vector<Track> tracks;
  for (const fs::path& f : files) {
    Track t;
    t.path = f.string();
    t.title = f.stem().string();
    tracks.push_back(t);
  }
  if (!db::replace_tracks(db, dir.string(), tracks)) std::abort();
  return db;
}

std::map<std::string, double> stored_loudness(const fs::path& db_path) {
  std::map<std::string, double> result;
  auto connection = db::Connection::open(db_path);
  if (!connection) return result;
  auto statement = connection->prepare("SELECT track_path, integrated_lufs FROM track_loudness");
  if (!statement) return result;
  auto rows = statement->collect(
      [](db::ColumnReader& row) { return std::pair(row.text(0), row.optional_f64(1).value_or(NAN)); });
  if (rows) result.insert(rows->begin(), rows->end());
  return result;
}

// loudgain's table: file name, then "-17.90 LUFS", ...
std::map<std::string, double> loudgain(const std::vector<fs::path>& files) {
  std::vector<std::string> argv{"loudgain", "-q", "-O"};
  for (const fs::path& f : files) argv.push_back(f.string());
  std::string out;
  std::map<std::string, double> result;
  if (!run_quiet(std::move(argv), &out)) return result;
  std::size_t at = out.find('\n');  // the header
  while (at != std::string::npos && at + 1 < out.size()) {
    const std::size_t end = out.find('\n', at + 1);
    const std::string line = out.substr(at + 1, end - at - 1);
    at = end;
    const std::size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    result[line.substr(0, tab)] = std::atof(line.c_str() + tab + 1);
  }
  return result;
}

template <class F>
double timed(F f) {
  const auto start = Clock::now();
  f();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path dir = argc > 1 ? fs::path(argv[1]) : fs::current_path() / "loudness-bench-files";
  const int count = argc > 2 ? std::atoi(argv[2]) : 100;
  if (!analysis::resolve_ffmpeg_binary()) {
    std::fprintf(stderr, "ffmpeg not found\n");
    return 1;
  }
  const bool have_loudgain = run_quiet({"sh", "-c", "command -v loudgain >/dev/null"});
  const std::size_t workers = analysis::RunOptions::default_max_workers();
  std::printf("Generating %d files of %d s in %s ...\n", count, kSeconds, dir.c_str());
  const std::vector<fs::path> files = generate(dir, count, workers);
  std::printf("%zu files, %u cores, %zu workers per run\n\n", files.size(), std::thread::hardware_concurrency(),
              workers);

  const fs::path db = library_of(dir, files);
  const double run_seconds = timed([&] { (void)analysis::analyze_loudness_library(db, {}, {}); });
  const std::map<std::string, double> ours = stored_loudness(db);
  std::printf("%-34s %6.2f files/s  (%zu measured)\n", "library run, all workers", files.size() / run_seconds,
              ours.size());
  if (!have_loudgain) {
    std::printf("loudgain: not installed\n");
    return 0;
  }

  std::map<std::string, double> theirs;
  const double single_seconds = timed([&] { theirs = loudgain(files); });
  std::printf("%-34s %6.2f files/s\n", "loudgain, one process", files.size() / single_seconds);

  const double split_seconds = timed([&] {
    in_parallel(workers, workers, [&](std::size_t w) {
      std::vector<fs::path> share;
      for (std::size_t i = w; i < files.size(); i += workers) share.push_back(files[i]);
      (void)loudgain(share);
    });
  });
  std::printf("%-34s %6.2f files/s\n", ("loudgain, " + std::to_string(workers) + " processes").c_str(),
              files.size() / split_seconds);

  double worst = 0;
  std::string worst_file;
  std::size_t compared = 0;
  for (const auto& [path, lufs] : ours) {
    const auto other = theirs.find(path);
    if (other == theirs.end()) continue;
    ++compared;
    if (std::abs(lufs - other->second) > worst) {
      worst = std::abs(lufs - other->second);
      worst_file = fs::path(path).filename().string();
    }
  }
  std::printf("%-34s largest difference %.2f LU over %zu files (%s)\n", "integrated loudness vs loudgain", worst,
              compared, worst_file.c_str());
  std::printf("speed vs loudgain: %.1fx one process, %.1fx split\n", single_seconds / run_seconds,
              split_seconds / run_seconds);
  return 0;
}
