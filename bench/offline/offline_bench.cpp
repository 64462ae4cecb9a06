// Downloads a 200 MB album (ten 20 MB tracks) for offline use from the fake
// library server on loopback, the way the download command does (temporary
// file, length check, sync, rename, row, progress events), and the same ten
// files with one plain `curl -o` run, without and with a sync of its files
// afterwards; prints the best of three of each and the ratios.
//
//   offline_bench

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "db/schema.hpp"
#include "db/settings.hpp"
#include "fakes/server/fake_library_server.hpp"
#include "platform/process.hpp"
#include "platform/secret/memory_secret_store.hpp"
#include "server/offline_commands.hpp"

namespace dusklane::server {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kTracks = 10;
constexpr std::size_t kTrackBytes = 20'000'000;
constexpr int kRuns = 3;

double best_seconds(const std::function<void()>& prepare, const std::function<void()>& work) {
  double best = 1e300;
  for (int run = 0; run < kRuns; ++run) {
    prepare();
    const auto start = Clock::now();
    work();
    best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
  }
  return best;
}

void check(bool ok, const std::string& what) {
  if (!ok) {
    std::fprintf(stderr, "%s\n", what.c_str());
    std::exit(1);
  }
}

int run() {
  std::string pattern = (fs::temp_directory_path() / "dusklane-offline-bench-XXXXXX").string();
  const fs::path dir = ::mkdtemp(pattern.data());
  const fs::path db_path = dir / "library.sqlite";
  secret::MemorySecretStore secrets;
  check(static_cast<bool>(db::init_database(db_path, secrets)), "init_database failed");

  fakes::FakeLibraryServer server;
  std::string audio(kTrackBytes, '\0');
  for (std::size_t i = 0; i < audio.size(); ++i) audio[i] = static_cast<char>((i * 2654435761u) >> 13);
  server.on("GET", "/api/stream/:id", fakes::Reply{200, audio, "audio/mpeg"});

  AppSettings settings;
  settings.library_source = LibrarySource::tessan_backend;
  settings.tessan_backend_url = server.origin();
  settings.tessan_backend_username = server.options().username;
  settings.tessan_backend_password = server.options().password;
  // Saved, so that the removal between rounds takes this server's copies.
  check(static_cast<bool>(db::save_settings(db_path, settings, secrets)), "save_settings failed");
  std::vector<std::string> album;
  for (int i = 0; i < kTracks; ++i) album.push_back("tessan-track:bench" + std::to_string(i));

  std::size_t events = 0;
  const EventSink sink = [&](std::string_view, std::string) { ++events; };
  const double ours = best_seconds(
      [&] {
        check(static_cast<bool>(remove_offline_tracks(db_path, album, {})), "removal failed");
        events = 0;
      },
      [&] {
        const auto answer = run_offline_downloads(db_path, settings, album, sink, {});
        check(answer && answer->size() == album.size(), answer ? "copies missing" : answer.error());
      });

  const fs::path curl_dir = dir / "curl";
  process::Command curl;
  curl.argv = {"curl", "-sS", "--fail", "-H", "Authorization: " + server.authorization()};
  for (int i = 0; i < kTracks; ++i) {
    curl.argv.push_back("-o");
    curl.argv.push_back((curl_dir / ("bench" + std::to_string(i) + ".mp3")).string());
    curl.argv.push_back(server.origin() + "/api/stream/bench" + std::to_string(i) + "?quality=original");
  }
  // The copies are synced before they count; curl leaves its files in the
  // page cache, so it is timed both ways.
  process::Command sync_files;
  sync_files.argv = {"sync"};
  for (int i = 0; i < kTracks; ++i)
    sync_files.argv.push_back((curl_dir / ("bench" + std::to_string(i) + ".mp3")).string());
  const auto fresh_folder = [&] {
    fs::remove_all(curl_dir);
    fs::create_directories(curl_dir);
  };
  const auto run_curl = [&] {
    const auto output = process::run(curl);
    check(output && output->status.success(), "curl failed: " + (output ? output->stderr_bytes : std::string()));
  };
  const double plain = best_seconds(fresh_folder, run_curl);
  const double synced = best_seconds(fresh_folder, [&] {
    run_curl();
    check(process::run(sync_files).has_value(), "sync failed");
  });

  const double megabytes = static_cast<double>(kTracks * kTrackBytes) / 1e6;
  std::printf("offline download of %d x %.0f MB from loopback (best of %d)\n", kTracks, kTrackBytes / 1e6, kRuns);
  std::printf("  download_offline_tracks  %7.3f s  %8.1f MB/s  (%zu progress events)\n", ours, megabytes / ours,
              events);
  std::printf("  curl -o                  %7.3f s  %8.1f MB/s\n", plain, megabytes / plain);
  std::printf("  curl -o, then sync       %7.3f s  %8.1f MB/s\n", synced, megabytes / synced);
  std::printf("  ratio                    %7.1f %% of curl -o, %.1f %% of curl -o with sync\n", 100.0 * plain / ours,
              100.0 * synced / ours);
  fs::remove_all(dir);
  return 0;
}

}  // namespace
}  // namespace dusklane::server

int main() { return dusklane::server::run(); }
