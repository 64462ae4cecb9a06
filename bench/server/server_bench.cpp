// Loads a 50,000-track library from the fake library server the way the
// page's first call does in server mode (status probe, the whole library in
// one answer, parse, order, store the cached copy, write the page's JSON),
// then times the next start from the cached copy and the local store's own
// load of a library of the same size, and prints the ratios.
//
//   server_bench

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "db/library.hpp"
#include "db/scans.hpp"
#include "db/schema.hpp"
#include "bench_library.hpp"
#include "bench_steps.hpp"
#include "fakes/server/fake_library_server.hpp"
#include "json/json.hpp"
#include "platform/secret/memory_secret_store.hpp"
#include "server/library_load.hpp"

namespace dusklane::server {
namespace {

constexpr int kTracks = 50'000;

using bench::best_of;
using bench::kRuns;
using bench::must;

// The same shape of library for both sources; only the paths differ.
std::vector<Track> library_tracks(bool server) { return bench::library_tracks(kTracks, server); }

// Joins the answer from separately written parts: the library, an empty playlist array and a
// default session.
std::string bootstrap_answer() {
  LibraryData library;
  std::vector<Track> tracks = library_tracks(true);
  // Arriving in reverse, the tracks give the ordering step of the load real work to do.
  std::reverse(tracks.begin(), tracks.end());  // the server's order is not ours
  library.tracks = std::move(tracks);
  library.track_count = kTracks;
  // These divisions round down: 4,166 albums and 1,041 artists.
  library.album_count = kTracks / 12;
  library.artist_count = kTracks / 48;
  return R"({"library":)" + json::to_json(library) + R"(,"playlists":[],"playback_session":)" +
         json::to_json(PlaybackSession{}) + "}";
}

int run() {
  // The process id keeps the databases of two runs at the same time apart.
  const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                       ("dusklane-server-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  secret::MemorySecretStore secrets;

  fakes::FakeLibraryServer server;
  const std::string answer = bootstrap_answer();
  // Passed without a move, because the size of answer is printed at the end.
  server.on("GET", "/api/tessan/desktop/bootstrap", fakes::Reply::json(200, answer));
  AppSettings settings;
  settings.library_source = LibrarySource::tessan_backend;
  settings.tessan_backend_url = server.origin();
  settings.tessan_backend_username = server.options().username;
  settings.tessan_backend_password = server.options().password;

  const std::filesystem::path server_db = folder / "server.sqlite";
  must(db::init_database(server_db, secrets), "init_database");
  BootstrapPayload loaded;
  std::string page_json;
  // loaded keeps the result of the last run, and the next two measurements work on it, so this one
  // has to come first.
  const double fetch_ms = best_of([&] { loaded = must(load_backend_bootstrap(settings), "load_backend_bootstrap"); });
  // loaded is passed without a move, so each run stores the same full library and the JSON step
  // still has it afterwards.
  const double store_ms = best_of(
      [&] { must(finalize_loaded_backend_bootstrap(server_db, loaded, false), "finalize"); });
  const double json_ms = best_of([&] { page_json = json::to_json(loaded); });
  // Timed as one piece rather than summed, since the best times of the single steps may come from
  // different runs.
  const double fresh_ms = best_of([&] {
    auto payload = must(load_backend_bootstrap(settings), "load_backend_bootstrap");
    // The page's JSON is written from what finalize returns, not from the payload as fetched.
    payload = must(finalize_loaded_backend_bootstrap(server_db, std::move(payload), false), "finalize");
    page_json = json::to_json(payload);
  });

  std::optional<AppBootstrapState> cached;
  // Reads the copy that the store steps above left in server_db, with the same settings, so it
  // cannot move ahead of them.
  const double cached_read_ms = best_of([&] { cached = load_cached_backend_bootstrap_state(server_db, settings); });
  // Checked once here because the timed lambda below dereferences its state without a test.
  if (!cached || cached->bootstrap.library.tracks.size() != static_cast<std::size_t>(kTracks)) {
    std::fprintf(stderr, "the cached library did not come back whole\n");
    return 1;
  }
  const double cached_ms = best_of([&] {
    auto state = load_cached_backend_bootstrap_state(server_db, settings);
    page_json = json::to_json(*state);
  });

  // A database of its own, so the local tracks and the server's cached copy do not share a file.
  const std::filesystem::path local_db = folder / "local.sqlite";
  must(db::init_database(local_db, secrets), "init_database");
  // Filling the store happens outside the timing; only loading and writing the JSON are compared.
  must(db::replace_tracks(local_db, "/music", library_tracks(false)), "replace_tracks");
  const double local_ms = best_of([&] {
    auto payload = must(db::load_bootstrap(local_db, secrets), "load_bootstrap");
    page_json = json::to_json(payload);
  });

  // page_json was last assigned by the local load, so the size printed is that of the local
  // library's JSON. Sizes here are in units of 1,000,000 bytes.
  std::printf("server library: %d tracks, answer %.1f MB, page JSON %.1f MB\n", kTracks,
              static_cast<double>(answer.size()) / 1e6, static_cast<double>(page_json.size()) / 1e6);
  std::printf("fresh load: probe, fetch, parse, order:  %9.1f ms\n", fetch_ms);
  std::printf("fresh load: store the cached copy:       %9.1f ms\n", store_ms);
  std::printf("fresh load: page JSON:                   %9.1f ms\n", json_ms);
  std::printf("fresh load, whole:                       %9.1f ms\n", fresh_ms);
  std::printf("cached start: read the cached copy:      %9.1f ms\n", cached_read_ms);
  std::printf("cached start with page JSON:             %9.1f ms\n", cached_ms);
  std::printf("local db::load_bootstrap with page JSON: %9.1f ms\n", local_ms);
  // Above 1 the server path is the slower one: 300 ms cached against 200 ms local prints 1.50.
  // Both sides include writing the page's JSON.
  std::printf("cached start / local:                    %9.2f\n", cached_ms / local_ms);
  std::printf("fresh load / local:                      %9.2f\n", fresh_ms / local_ms);
  std::printf("(best of %d runs each)\n", kRuns);

  // Removes both databases together with anything else written into the folder.
  std::filesystem::remove_all(folder);
  return 0;
}

}  // namespace
}  // namespace dusklane::server

int main() { return dusklane::server::run(); }
