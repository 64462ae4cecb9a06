// Memory of loading the server's library: the program's peak while a
// library answer of 50,000 tracks (about 25 MB) and one of about 224 MB is
// fetched and read into records, and what a rejected answer of each size
// leaves behind. The fake server runs in a child process, so that only the
// loading side is counted.
//
//   library_memory_bench

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench_library.hpp"
#include "fakes/server/fake_library_server.hpp"
#include "json/json.hpp"
#include "platform/memory_settings.hpp"
#include "server/library_load.hpp"

namespace dusklane::server {
namespace {

struct Size {
  const char* name;
  int tracks;
};
// About 500 bytes of answer per track.
constexpr Size kSizes[] = {{"50,000 tracks", 50'000}, {"224 MB", 448'000}};

// The library answer; `rejected`: its last member is broken, so that the
// whole library has been read when the answer is refused.
std::string bootstrap_answer(int count, bool rejected) {
  LibraryData library;
  library.tracks = bench::library_tracks(count, true);
  library.track_count = count;
  library.album_count = count / 12;
  library.artist_count = count / 48;
  return R"({"library":)" + json::to_json(library) + R"(,"playlists":[],"playback_session":)" +
         (rejected ? std::string(R"("broken")") : json::to_json(PlaybackSession{})) + "}";
}

// Kilobytes of a "VmRSS:"-like line of /proc/self/status.
long status_kb(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with(field)) return std::atol(line.c_str() + field.size());
  }
  return -1;
}

void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

double mib(long kb) { return static_cast<double>(kb) / 1024.0; }

struct Served {
  pid_t child = -1;
  std::string origin;
  std::size_t bytes = 0;
};

// Starts a server process that answers the library route with the answer.
Served serve(int count, bool rejected) {
  int channel[2];
  if (::pipe(channel) != 0) std::exit(1);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(channel[0]);
    fakes::FakeLibraryServer server;
    std::string answer = bootstrap_answer(count, rejected);
    const std::string line = server.origin() + " " + std::to_string(answer.size()) + "\n";
    server.on("GET", "/api/tessan/desktop/bootstrap", fakes::Reply::json(200, std::move(answer)));
    if (::write(channel[1], line.data(), line.size()) != static_cast<ssize_t>(line.size())) std::_Exit(1);
    ::pause();  // ended by the parent
    std::_Exit(0);
  }
  ::close(channel[1]);
  std::string line;
  char c = 0;
  while (::read(channel[0], &c, 1) == 1 && c != '\n') line.push_back(c);
  ::close(channel[0]);
  const auto space = line.find(' ');
  if (space == std::string::npos) std::exit(1);
  return {child, line.substr(0, space), std::stoul(line.substr(space + 1))};
}

void stop(const Served& served) {
  ::kill(served.child, SIGTERM);
  ::waitpid(served.child, nullptr, 0);
}

// Runs `measure` in a process of its own, so that every figure starts from
// a fresh heap, and answers the kilobytes it found (-1 when it failed).
long in_fresh_process(const std::function<long()>& measure) {
  int channel[2];
  if (::pipe(channel) != 0) std::exit(1);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(channel[0]);
    const long kb = measure();
    if (::write(channel[1], &kb, sizeof kb) != sizeof kb) std::_Exit(1);
    std::_Exit(0);
  }
  ::close(channel[1]);
  long kb = -1;
  if (::read(channel[0], &kb, sizeof kb) != sizeof kb) kb = -1;
  ::close(channel[0]);
  ::waitpid(child, nullptr, 0);
  return kb;
}

int run() {
  const fakes::FakeLibraryServer::Options credentials;
  AppSettings settings;
  settings.library_source = LibrarySource::tessan_backend;
  settings.tessan_backend_username = credentials.username;
  settings.tessan_backend_password = credentials.password;

  std::printf("%-14s %10s %14s %16s %16s\n", "answer", "MB", "peak MiB", "peak / answer", "rejected: left");
  for (const Size& size : kSizes) {
    Served served = serve(size.tracks, false);
    settings.tessan_backend_url = served.origin;
    const long peak = in_fresh_process([&] {
      memory::return_large_blocks_when_freed();  // as the program does
      const long before = status_kb("VmRSS:");
      reset_peak();
      auto loaded = load_backend_bootstrap(settings);
      if (!loaded || loaded->library.tracks.size() != static_cast<std::size_t>(size.tracks)) return -1L;
      return status_kb("VmHWM:") - before;
    });
    stop(served);

    served = serve(size.tracks, true);
    settings.tessan_backend_url = served.origin;
    const long left = in_fresh_process([&] {
      memory::return_large_blocks_when_freed();
      const long before = status_kb("VmRSS:");
      // Measured while the refusal is still held, as it is until the page
      // has its answer.
      const auto refused = load_backend_bootstrap(settings);
      if (refused) return -1L;
      return status_kb("VmRSS:") - before;
    });
    stop(served);
    if (peak < 0 || left < 0) {
      std::fprintf(stderr, "%s: the answer was not read as expected\n", size.name);
      return 1;
    }

    const double answer_mb = static_cast<double>(served.bytes) / 1e6;
    std::printf("%-14s %10.1f %14.1f %16.2f %16.1f\n", size.name, answer_mb, mib(peak),
                mib(peak) * 1.048576 / answer_mb, mib(left));
  }
  std::printf(
      "(peak: the most the program held at once above what it held before the load; "
      "left: held after a refused answer above before it, in MiB)\n");
  return 0;
}

}  // namespace
}  // namespace dusklane::server

int main() { return dusklane::server::run(); }
