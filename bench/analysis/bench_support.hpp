#pragma once

// What the analysis benchmarks share: running a tool quietly, timing, a
// store holding the files as a library, and splitting files over as many
// processes as a library run has workers, at the workers' priority, the way
// a user would run a tool over a library (one process per core).

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "db/scans.hpp"
#include "db/schema.hpp"
#include "platform/background.hpp"
#include "platform/process.hpp"
#include "platform/secret/memory_secret_store.hpp"

namespace dusklane::bench {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

inline bool run_quiet(std::vector<std::string> argv, std::string* out = nullptr) {
  process::Command command{.argv = std::move(argv)};
  auto output = process::run(std::move(command));
  if (!output || !output->status.success()) return false;
  if (out) *out = std::move(output->stdout_bytes);
  return true;
}

inline bool have(const char* tool) {
  return run_quiet({"sh", "-c", std::string("command -v ") + tool + " >/dev/null"});
}

template <class F>
double timed(F f) {
  const auto start = Clock::now();
  f();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// CPU seconds, user and system, spent by this process's threads and by its
// children that have been waited for. A busy machine moves them far less
// than the wall clock.
struct CpuSeconds {
  double own = 0;
  double children = 0;

  static CpuSeconds now() {
    const auto of = [](int who) {
      rusage usage{};
      getrusage(who, &usage);
      const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
      return seconds(usage.ru_utime) + seconds(usage.ru_stime);
    };
    return {of(RUSAGE_SELF), of(RUSAGE_CHILDREN)};
  }
  CpuSeconds operator-(const CpuSeconds& earlier) const { return {own - earlier.own, children - earlier.children}; }
};

// Runs `job(i)` for every i below `count` on `workers` threads. With
// `background`, the threads (and what they start) take the priority of a
// library run's workers.
template <class Job>
void in_parallel(std::size_t count, std::size_t workers, Job job, bool background = false) {
  std::atomic<std::size_t> next{0};
  std::vector<std::jthread> threads;
  for (std::size_t w = 0; w < workers; ++w) {
    threads.emplace_back([&] {
      if (background) runtime::lower_thread_priority();
      for (std::size_t i; (i = next.fetch_add(1)) < count;) job(i);
    });
  }
}

// `files` dealt round-robin into `workers` shares; `job(share)` runs each
// share on its own thread at a library run's priority.
template <class Job>
void split_over(std::size_t workers, const std::vector<fs::path>& files, Job job) {
  in_parallel(
      workers, workers,
      [&](std::size_t w) {
        std::vector<fs::path> share;
        for (std::size_t i = w; i < files.size(); i += workers) share.push_back(files[i]);
        job(share);
      },
      true);
}

// ffmpeg decoding each file to nothing with `decode_options` between the
// input and the null output, one process per file, `workers` at a time:
// the floor for any meter fed by ffmpeg's samples.
inline double decode_floor_seconds(const std::string& ffmpeg, const std::vector<fs::path>& files, std::size_t workers,
                                   const std::vector<std::string>& decode_options) {
  return timed([&] {
    in_parallel(
        files.size(), workers,
        [&](std::size_t i) {
          std::vector<std::string> argv{ffmpeg, "-v", "error", "-nostdin", "-i", files[i].string()};
          argv.insert(argv.end(), decode_options.begin(), decode_options.end());
          argv.insert(argv.end(), {"-f", "null", "-"});
          run_quiet(std::move(argv));
        },
        true);
  });
}

// A fresh store at `db` holding `files` as library tracks.
inline fs::path library_of(const fs::path& db, const fs::path& root, const std::vector<fs::path>& files) {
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
  if (!db::replace_tracks(db, root.string(), tracks)) std::abort();
  return db;
}

}  // namespace dusklane::bench
