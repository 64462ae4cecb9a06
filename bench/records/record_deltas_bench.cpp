// Time to shape a 50,000-track library answer for the page: the first one
// written in full, then answers with one record changed (the rest shared, as
// the loaded library shares them) shaped into deltas against it. Best of the
// rounds, and the CPU time of all.
//
//   record_deltas_bench [tracks=50000] [rounds=20]

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/library_answers.hpp"
#include "bench_library.hpp"
#include "shell/record_deltas.hpp"

namespace {

using namespace dusklane;

double cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

shell::JsonAnswer answer_of(const LibraryData& library) {
  BootstrapPayload payload;
  payload.library = library;
  return library_answer(std::move(payload));
}

}  // namespace

int main(int argc, char** argv) {
  const int tracks = argc > 1 ? std::atoi(argv[1]) : 50'000;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 20;
  LibraryData library;
  library.tracks = bench::library_tracks(tracks, false);
  library.track_count = tracks;
  const LibraryData first = library;
  library.tracks.edit(tracks / 2).rating = 5;

  double best_full = 1e300, best_delta = 1e300;
  std::size_t full_bytes = 0, delta_bytes = 0;
  const double cpu_from = cpu_seconds();
  for (int round = 0; round < rounds; ++round) {
    shell::RecordDeltas deltas;
    auto started = std::chrono::steady_clock::now();
    const auto full = deltas.shape(answer_of(first), 0);
    full_bytes = full.text.size();
    auto done = std::chrono::steady_clock::now();
    best_full = std::min(best_full, std::chrono::duration<double, std::milli>(done - started).count());

    started = std::chrono::steady_clock::now();
    const auto delta = deltas.shape(answer_of(library), full.list);
    done = std::chrono::steady_clock::now();
    best_delta = std::min(best_delta, std::chrono::duration<double, std::milli>(done - started).count());
    if (!delta.base) {
      std::fprintf(stderr, "the edited answer was not sent as a delta\n");
      return 1;
    }
    delta_bytes = delta.text.size();
  }
  const double cpu = cpu_seconds() - cpu_from;
  std::printf("%d records, %.1f MiB of answer, best of %d rounds\n", tracks, full_bytes / 1048576.0, rounds);
  std::printf("  full answer written:            %7.2f ms\n", best_full);
  std::printf("  one record changed, delta:      %7.2f ms (%zu bytes sent)\n", best_delta, delta_bytes);
  std::printf("  CPU time of all rounds:         %7.2f s\n", cpu);
  return 0;
}
