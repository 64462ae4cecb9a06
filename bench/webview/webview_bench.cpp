// Times the real program's web view over a generated 50,000-track library:
// from navigation start to the first frame that shows the library, and from
// a search keystroke to the first frame with the re-filtered list.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "db/library_roots.hpp"
#include "db/scans.hpp"
#include "db/schema.hpp"
#include "e2e/webdriver_client.hpp"
#include "platform/secret/memory_secret_store.hpp"

namespace dusklane {
namespace {
namespace fs = std::filesystem;
using nlohmann::json;

constexpr int kTracks = 50'000;
constexpr const char* kTrackCount = "50000";

template <class T>
T must(Result<T> result, const char* what) {
  if (!result) {
    std::fprintf(stderr, "%s: %s\n", what, result.error().full_text().c_str());
    std::exit(1);
  }
  return std::move(*result);
}
void must(Status status, const char* what) {
  if (!status) {
    std::fprintf(stderr, "%s: %s\n", what, status.error().full_text().c_str());
    std::exit(1);
  }
}

std::vector<Track> generated_library() {
  static const char* const kGenres[] = {"Rock", "Jazz", "Soul", "Hip-Hop", "Ambient", "Classical", "Pop", "Techno"};
  std::vector<Track> tracks(kTracks);
  for (int i = 0; i < kTracks; ++i) {
    const int album = i / 12;
    Track& track = tracks[i];
    track.title = "Track " + std::to_string(i);
    track.artist = "Artist " + std::to_string(album / 4);
    track.album = "Album " + std::to_string(album);
    track.album_artist = track.artist;
    track.path = "/music/" + *track.artist + "/" + *track.album + "/" + std::to_string(i % 12 + 1) + ".flac";
    track.duration_seconds = 180 + i % 240;
    track.format = "FLAC";
    track.track_number = i % 12 + 1;
    track.genre = kGenres[album % 8];
    track.year = 1960 + album % 60;
  }
  return tracks;
}

// Watches for the first animation frame in which `selector` shows `text`
// and keeps its time (ms since navigation start) in window.__shownAt.
constexpr const char* kWatch = R"JS(
  const [selector, text] = arguments;
  if (window.__watching) return true;
  if (window.__oldDocument || document.readyState === 'loading') return false;
  window.__watching = true;
  const shows = () => Array.from(document.querySelectorAll(selector)).some((e) => e.textContent.includes(text));
  if (shows()) { window.__shownAt = performance.now(); window.__late = true; return true; }
  const frame = () => { if (shows()) window.__shownAt = performance.now(); else requestAnimationFrame(frame); };
  requestAnimationFrame(frame);
  return true;
)JS";

// Types `text` one character at a time into the track search and answers
// the time from each keystroke to the first frame after the list changed.
constexpr const char* kTypeSearch = R"JS(
  const [text, done] = arguments;
  const input = document.querySelector('input[placeholder^="Search"]');
  const list = document.querySelector('.track-list');
  const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
  const rows = () => list.textContent;
  const times = [];
  (async () => {
    for (let i = 1; i <= text.length; ++i) {
      const before = rows();
      const start = performance.now();
      setValue.call(input, text.slice(0, i));
      input.dispatchEvent(new Event('input', { bubbles: true }));
      await new Promise((resolve) => {
        const frame = () => (rows() !== before || performance.now() - start > 2000 ? resolve() : requestAnimationFrame(frame));
        requestAnimationFrame(frame);
      });
      times.push(performance.now() - start);
      await new Promise((r) => setTimeout(r, 300));
    }
    done(times);
  })().catch((error) => done({ failed: String(error) }));
)JS";

json poll(e2e::WebDriverSession& session, const std::string& script, json args = json::array()) {
  for (int attempt = 0; attempt < 1200; ++attempt) {
    auto answer = session.execute(script, args);
    if (answer && !answer->is_null() && *answer != false) return *answer;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  std::fprintf(stderr, "timed out waiting for the page\n");
  std::exit(1);
}

int run() {
  const fs::path root = fs::temp_directory_path() / ("dusklane-webview-bench-" + std::to_string(::getpid()));
  const fs::path app_data = root / "home/.local/share/org.dusklane.audiolibrary";
  fs::create_directories(app_data);
  fs::permissions(app_data, fs::perms::owner_all);
  const fs::path db_path = app_data / "library.sqlite";
  secret::MemorySecretStore secrets;
  must(db::init_database(db_path, secrets), "init_database");
  must(db::insert_or_update_library_root(db_path, "/music"), "library root");
  must(db::replace_tracks(db_path, "/music", generated_library()), "replace_tracks");

  auto session = must(e2e::WebDriverSession::start(DUSKLANE_BINARY, {"--automation"},
                                                   {{"HOME", (root / "home").string()},
                                                    {"XDG_DATA_HOME", (root / "home/.local/share").string()}}),
                      "start the program");
  std::vector<double> first_paint;
  for (int run = 0; run < 3; ++run) {
    // The answer may be lost to the navigation itself.
    (void)session->execute("window.__oldDocument = true; location.reload();");
    poll(*session, kWatch, {".dashboard-stats .stat-tile", kTrackCount});
    const json shown = poll(*session, "return window.__shownAt ?? null;");
    if (poll(*session, "return window.__late === true ? 'late' : 'in time';") == "late") {
      std::printf("(run %d: the library was already drawn when the watcher started; figure is an upper bound)\n",
                  run + 1);
    }
    first_paint.push_back(shown.get<double>());
  }

  must(session->execute(
           "Array.from(document.querySelectorAll('.nav-item')).find((e) => e.textContent.includes('Tracks')).click();"),
       "open Tracks");
  poll(*session, "return document.querySelectorAll('.track-list .track-row').length > 0;");
  const json typed = must(session->execute_async(kTypeSearch, json::array({"4217"})), "type");
  if (!typed.is_array()) {
    std::fprintf(stderr, "search failed: %s\n", typed.dump().c_str());
    return 1;
  }
  std::vector<double> keystrokes = typed.get<std::vector<double>>();
  must(session->close_window(), "close");

  std::sort(first_paint.begin(), first_paint.end());
  std::printf("library: %d tracks\n", kTracks);
  std::printf("navigation start -> library painted: median %.0f ms (min %.0f, max %.0f, %zu loads)\n",
              first_paint[first_paint.size() / 2], first_paint.front(), first_paint.back(), first_paint.size());
  std::printf("search keystroke -> list repainted:   ");
  for (double ms : keystrokes) std::printf("%.0f ", ms);
  std::sort(keystrokes.begin(), keystrokes.end());
  std::printf("ms; median %.0f ms, max %.0f ms\n", keystrokes[keystrokes.size() / 2], keystrokes.back());
  std::error_code ignored;
  fs::remove_all(root, ignored);
  return 0;
}

}  // namespace
}  // namespace dusklane

int main() { return dusklane::run(); }
