// Times a search keystroke in the real program's window over a 10,000-track
// library, first with nothing else going on in the program, then while a
// loudness run measures the library on all of its workers (every track is
// a 3-minute file: a hard link to one of eight generated ones).
//
// Prints each keystroke's time to the first frame with the re-filtered
// list, and the medians, for both; and how far the run got while typing.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "db/library_roots.hpp"
#include "db/scans.hpp"
#include "db/schema.hpp"
#include "e2e/webdriver_client.hpp"
#include "webview/page_session.hpp"
#include "platform/process.hpp"
#include "platform/secret/memory_secret_store.hpp"
#include "webview/type_search_script.hpp"

namespace dusklane {
namespace {
namespace fs = std::filesystem;
using bench::poll;
using bench::print_load_average;
using bench::TempRoot;
using nlohmann::json;

// Times search keystrokes in the real program's page, first with the program idle and then during
// a loudness run. run generates a few audio files, links them into a large music folder and writes
// the matching library straight into the database that the program will open. It then starts the
// program, opens the track list and types the same searches twice through type_searches, starting
// the loudness run in between. The second round waits until the run reports progress, so that it
// is measured under load.
constexpr int kTracks = 10'000;
constexpr int kSources = 8;
// Every keystroke of these narrows the first page of the list.
const char* const kSearches[] = {"4217", "3081", "1999", "527", "86"};

// A 3-minute stereo file of its own kind for each index.
bool make_source(const fs::path& file, int i) {
  // Each index gets its own pair of tones: index 3 has 300 Hz and 375 Hz. With the noise the peaks
  // stay within 0.35, well clear of clipping.
  const std::string tones = "0.2*sin(2*PI*" + std::to_string(180 + i * 40) + "*t)+0.1*sin(2*PI*" +
                            std::to_string(300 + i * 25) + "*t)";
  process::Command command{.argv = {"ffmpeg", "-v", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
                                    "aevalsrc=exprs='" + tones + "+0.05*(random(0)*2-1)':s=44100", "-t", "180", "-ac",
                                    "2", file.string()}};
  auto output = process::run(std::move(command));
  return output && output->status.success();
}

std::optional<std::vector<Track>> library_in(const fs::path& music, const fs::path& sources) {
  std::vector<fs::path> made(kSources);
  for (int i = 0; i < kSources; ++i) {
    // ffmpeg picks the format from the file name, so even indexes become FLAC and odd ones MP3.
    made[i] = sources / ("source-" + std::to_string(i) + (i % 2 ? ".mp3" : ".flac"));
    if (!make_source(made[i], i)) return std::nullopt;
  }
  std::vector<Track> tracks(kTracks);
  // Track 4217 is in album 351 by artist 87 with track number 6, and links to source 1, so its
  // path ends in "Artist 87/Album 351/6.mp3".
  for (int i = 0; i < kTracks; ++i) {
    const int album = i / 12;
    Track& track = tracks[i];
    track.title = "Track " + std::to_string(i);
    track.artist = "Artist " + std::to_string(album / 4);
    track.album = "Album " + std::to_string(album);
    track.album_artist = track.artist;
    const fs::path folder = music / *track.artist / *track.album;
    fs::create_directories(folder);
    const fs::path file = folder / (std::to_string(i % 12 + 1) + made[i % kSources].extension().string());
    // Hard links work only within one file system, which holds because run puts both folders under
    // the same root. An existing target would be an error, but numbers 1 to 12 are unique within
    // an album.
    fs::create_hard_link(made[i % kSources], file);
    track.path = file.string();
    track.duration_seconds = 180;
    track.track_number = i % 12 + 1;
  }
  return tracks;
}

// Each keystroke's time to the repainted list, over all the searches.
std::optional<std::vector<double>> type_searches(e2e::WebDriverSession& session) {
  std::vector<double> painted;
  for (const char* text : kSearches) {
    const auto typed = session.execute_async(bench::kTypeSearch, json::array({text}));
    // An empty answer counts as a failure, which also guarantees print_times at least one value.
    if (!typed || !typed->is_array() || typed->empty()) {
      std::fprintf(stderr, "search failed: %s\n", typed ? typed->dump().c_str() : typed.error().full_text().c_str());
      return std::nullopt;
    }
    for (const auto& keystroke : *typed) painted.push_back(keystroke.at("painted").get<double>());
  }
  return painted;
}

// Builds the text before sorting, so the times appear in typing order. Adding 0.5 rounds to the
// nearest millisecond: 16.6 prints as 17.
void print_times(const char* name, std::vector<double> times) {
  std::string text;
  for (double v : times) text += std::to_string(static_cast<long long>(v + 0.5)) + " ";
  std::sort(times.begin(), times.end());
  std::printf("%-44s %sms; median %.0f ms, max %.0f ms\n", name, text.c_str(), times[times.size() / 2], times.back());
}

int run() {
  print_load_average("at start");
  // Declared first, so the folder is removed only after the session below has been destroyed.
  TempRoot root{fs::temp_directory_path() / ("dusklane-search-bench-" + std::to_string(::getpid()))};
  // Must lie under the XDG_DATA_HOME given to the program below, or it would start without the
  // prepared library.
  const fs::path app_data = root.path / "home/.local/share/org.dusklane.audiolibrary";
  const fs::path music = root.path / "music";
  fs::create_directories(app_data);
  fs::create_directories(root.path / "sources");
  fs::permissions(app_data, fs::perms::owner_all);
  const fs::path db_path = app_data / "library.sqlite";
  const auto tracks = library_in(music, root.path / "sources");
  if (!tracks) {
    std::fprintf(stderr, "could not generate the audio files\n");
    return 1;
  }
  secret::MemorySecretStore secrets;
  // The lambda gives TRY a function returning Status to leave from, as run itself returns int. The
  // tables must exist before the root and the tracks are written.
  auto prepared = [&]() -> Status {
    TRY(db::init_database(db_path, secrets));
    TRY(db::insert_or_update_library_root(db_path, music.string()));
    TRY(db::replace_tracks(db_path, music.string(), *tracks));
    return {};
  }();
  if (!prepared) {
    std::fprintf(stderr, "library: %s\n", prepared.error().full_text().c_str());
    return 1;
  }

  auto started = e2e::WebDriverSession::start(
      DUSKLANE_BINARY, {"--automation"},
      {{"HOME", (root.path / "home").string()}, {"XDG_DATA_HOME", (root.path / "home/.local/share").string()}});
  if (!started) {
    std::fprintf(stderr, "start the program: %s\n", started.error().full_text().c_str());
    return 1;
  }
  auto session = std::move(*started);
  // The script clicks as soon as the entry exists and answers true in the same call, so the click
  // happens once; the second poll then waits for the rows.
  if (!poll(*session,
            "const tracks = Array.from(document.querySelectorAll('.nav-item'))"
            ".find((e) => e.textContent.includes('Tracks'));"
            "if (tracks) tracks.click(); return !!tracks;") ||
      !poll(*session, "return document.querySelectorAll('.track-list .track-row').length > 0;")) {
    return 1;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(2000));

  std::printf("library: %d tracks\n", kTracks);
  // Has to come before the loudness run is started, since nothing here stops that run again.
  const auto quiet = type_searches(*session);
  if (!quiet) return 1;
  print_times("search keystroke -> repainted, no run:", *quiet);
  std::fflush(stdout);

  (void)session->execute(
      "window.__progress = null;"
      "window.__DUSKLANE__.listen('loudness-analysis-progress', (e) => { window.__progress = e.payload; });"
      "window.__DUSKLANE__.invoke('run_loudness_analysis', {}).catch((e) => { window.__failed = String(e); });");
  // Typing starts once the workers are busy.
  const auto going = poll(*session, "return window.__failed ?? (window.__progress?.processed_tracks ?? 0) >= 8;");
  if (!going || going->is_string()) {
    std::fprintf(stderr, "the loudness run did not get going: %s\n", going ? going->dump().c_str() : "");
    return 1;
  }
  print_load_average("with the run going");
  const auto during = type_searches(*session);
  // Read right after the typing and before any printing, so the count shows how far the run was at
  // that moment.
  const auto progress = session->execute("return window.__progress;");
  if (!during) return 1;
  print_times("search keystroke -> repainted, loudness run:", *during);
  if (progress && progress->is_object()) {
    std::printf("the run had measured %lld of %lld tracks when typing ended\n",
                progress->value("processed_tracks", 0LL), progress->value("total_tracks", 0LL));
  }
  (void)session->close_window();
  print_load_average("at end");
  return 0;
}

}  // namespace
}  // namespace dusklane

int main() { return dusklane::run(); }
