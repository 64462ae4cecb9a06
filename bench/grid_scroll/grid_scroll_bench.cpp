// Scrolls the album grid of the real program over 2,000 albums, each with
// its own 600x600 sidecar JPEG, from top to bottom at a steady pace and
// prints the frame times: the first pass, while covers are still being
// fetched, and a pass once every cover is in the page's cache. With
// --without-covers the albums have none: the same passes show what the
// machine and the grid cost without pictures.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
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
#include "platform/process.hpp"
#include "platform/secret/memory_secret_store.hpp"

namespace dusklane {
namespace {
namespace fs = std::filesystem;
using nlohmann::json;

constexpr int kAlbums = 2'000;
constexpr int kScrollStep = 40;  // px per frame: about a screen every half second
constexpr int kWarmPasses = 1;

// Finds the element that scrolls the album grid (window.__gridScroller).
constexpr const char* kFindScroller = R"JS(
  const grid = document.querySelector('.card-grid');
  const scrolls = (e) => e.scrollHeight > e.clientHeight + 1 && /(auto|scroll)/.test(getComputedStyle(e).overflowY);
  let scroller = grid.parentElement;
  while (scroller && !scrolls(scroller)) scroller = scroller.parentElement;
  window.__gridScroller = scroller ?? document.scrollingElement;
  return window.__gridScroller.scrollHeight;
)JS";

// A part of one pass (a script may run 30 s at most): `step` px further every
// animation frame for up to 10 s, from the top when `fresh`. Frame intervals
// gather in window.__gridFrames (the gap between parts is not one); answers
// {finished: false} or, at the bottom, the frames and the covers shown.
constexpr const char* kScrollPart = R"JS(
  const [step, fresh, done] = arguments;
  const scroller = window.__gridScroller;
  if (fresh) { scroller.scrollTop = 0; window.__gridFrames = []; }
  const frames = window.__gridFrames;
  let last = null;
  let until = null;
  const tick = (now) => {
    if (last !== null) frames.push(now - last);
    last = now;
    until ??= now + 10000;
    if (scroller.scrollTop + scroller.clientHeight >= scroller.scrollHeight - 1) {
      const cards = Array.from(document.querySelectorAll('.card-grid .card'));
      const shown = cards.filter((c) => { const i = c.querySelector('img'); return i && i.complete && i.naturalWidth > 0; });
      return done({ finished: true, frames, height: scroller.scrollHeight, cards: cards.length, shown: shown.length });
    }
    if (now > until) return done({ finished: false });
    scroller.scrollTop += step;
    requestAnimationFrame(tick);
  };
  requestAnimationFrame(() => requestAnimationFrame(tick));
)JS";

// Walks the grid a screen at a time from `top`, waiting on each until every
// card in view shows its picture (at most 3 s a screen), for up to 15 s;
// answers the next screen's top (null at the bottom) and the cards in view
// that showed no picture.
constexpr const char* kFillCovers = R"JS(
  const [top, done] = arguments;
  const scroller = window.__gridScroller;
  const inView = () => Array.from(document.querySelectorAll('.card-grid .card')).filter((c) => {
    const r = c.getBoundingClientRect();
    return r.bottom > 0 && r.top < innerHeight;
  });
  const loaded = (c) => { const i = c.querySelector('img'); return i && i.complete && i.naturalWidth > 0; };
  (async () => {
    const until = performance.now() + 15000;
    let missing = 0;
    for (let at = top; ; at += scroller.clientHeight) {
      scroller.scrollTop = at;
      for (let i = 0; i < 60 && !inView().every(loaded); ++i) await new Promise((r) => setTimeout(r, 50));
      missing += inView().filter((c) => !loaded(c)).length;
      if (scroller.scrollTop + scroller.clientHeight >= scroller.scrollHeight - 1) return done({ next: null, missing });
      if (performance.now() >= until) return done({ next: at + scroller.clientHeight, missing });
    }
  })();
)JS";

// The figures are only as good as the machine is quiet.
void print_load_average(const char* when) {
  std::ifstream in("/proc/loadavg");
  std::string load;
  std::getline(in, load);
  std::printf("machine load %s: %s (%u cores)\n", when, load.c_str(), std::thread::hardware_concurrency());
  std::fflush(stdout);
}

int failed(const char* step, const std::string& text) {
  std::fprintf(stderr, "%s: %s\n", step, text.c_str());
  return 1;
}

// Removes the bench's folder however the run ends.
struct TempRoot {
  fs::path path;
  ~TempRoot() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
};

// 2,000 distinct pictures from one ffmpeg run, one album folder each with a
// stand-in track file (the sidecar is found before the file is read).
Result<std::vector<Track>> generated_library(const fs::path& music, bool covers) {
  const fs::path frames = music / "frames";
  fs::create_directories(frames);
  if (covers) {
    process::Command command;
    command.argv = {"ffmpeg",
                    "-nostdin",
                    "-loglevel",
                    "error",
                    "-f",
                    "lavfi",
                    "-i",
                    "testsrc2=size=600x600:rate=25",
                    "-frames:v",
                    std::to_string(kAlbums),
                    "-q:v",
                    "4",
                    (frames / "%04d.jpg").string()};
    const process::Output output = TRY(process::run(std::move(command)));
    if (!output.status.success()) return fail("ffmpeg: " + output.stderr_bytes);
  }
  std::vector<Track> tracks(kAlbums);
  for (int i = 0; i < kAlbums; ++i) {
    char number[8];
    std::snprintf(number, sizeof number, "%04d", i + 1);
    const fs::path folder = music / ("Album " + std::string(number));
    fs::create_directories(folder);
    if (covers) fs::rename(frames / (std::string(number) + ".jpg"), folder / "cover.jpg");
    std::ofstream(folder / "01.mp3") << "stand-in";
    Track& track = tracks[i];
    track.title = "Track " + std::to_string(i);
    track.artist = "Artist " + std::to_string(i / 5);
    track.album = "Album " + std::string(number);
    track.album_artist = track.artist;
    track.path = (folder / "01.mp3").string();
    track.duration_seconds = 200;
    track.format = "MP3";
    track.track_number = 1;
    track.year = 1960 + i % 60;
  }
  return tracks;
}

struct Frames {
  double longest, median, p95;
  int over_50;
};
Frames frames_of(std::vector<double> frames) {
  std::sort(frames.begin(), frames.end());
  const int over = static_cast<int>(std::count_if(frames.begin(), frames.end(), [](double f) { return f > 50; }));
  return {frames.back(), frames[frames.size() / 2], frames[frames.size() * 95 / 100], over};
}

void print_pass(const char* name, const json& pass) {
  const Frames f = frames_of(pass.at("frames").get<std::vector<double>>());
  std::printf(
      "%-28s %4zu frames over %6.0f px; longest %5.1f ms, median %4.1f ms, 95th %4.1f ms, %d over 50 ms; "
      "%d of %d cards show their cover at the end\n",
      name, pass.at("frames").size(), pass.at("height").get<double>(), f.longest, f.median, f.p95, f.over_50,
      pass.at("shown").get<int>(), pass.at("cards").get<int>());
  std::fflush(stdout);
}

int run(bool covers) {
  print_load_average("at start");
  TempRoot root{fs::temp_directory_path() / ("dusklane-grid-bench-" + std::to_string(::getpid()))};
  const fs::path app_data = root.path / "home/.local/share/org.dusklane.audiolibrary";
  fs::create_directories(app_data);
  fs::permissions(app_data, fs::perms::owner_all);
  const fs::path db_path = app_data / "library.sqlite";
  const fs::path music = root.path / "music";
  secret::MemorySecretStore secrets;
  auto prepared = [&]() -> Status {
    std::vector<Track> tracks = TRY(generated_library(music, covers));
    TRY(db::init_database(db_path, secrets));
    TRY(db::insert_or_update_library_root(db_path, music.string()));
    TRY(db::replace_tracks(db_path, music.string(), std::move(tracks)));
    return {};
  }();
  if (!prepared) return failed("library", prepared.error().full_text());

  auto started = e2e::WebDriverSession::start(
      DUSKLANE_BINARY, {"--automation"},
      {{"HOME", (root.path / "home").string()}, {"XDG_DATA_HOME", (root.path / "home/.local/share").string()}});
  if (!started) return failed("start the program", started.error().full_text());
  auto& session = **started;
  const auto opened = session.execute_async(R"JS(
    const [count, done] = arguments;
    (async () => {
      for (let i = 0; i < 600; ++i) {
        const nav = Array.from(document.querySelectorAll('.nav-item')).find((e) => e.textContent.includes('Albums'));
        if (nav && !document.querySelector('.card-grid')) nav.click();
        if (document.querySelectorAll('.card-grid .card').length === count) return done(true);
        await new Promise((r) => setTimeout(r, 100));
      }
      done(document.querySelectorAll('.card-grid .card').length);
    })();
  )JS",
                                            json::array({kAlbums}));
  if (!opened || *opened != true) {
    return failed("the album grid did not show every album", opened ? opened->dump() : opened.error().full_text());
  }
  std::printf("album grid: %d albums %s, scrolled %d px a frame\n", kAlbums,
              covers ? "with 600x600 sidecar JPEG covers" : "without covers", kScrollStep);
  std::fflush(stdout);

  if (!session.execute(kFindScroller)) return failed("scroll", "no scrolling element");
  const auto pass = [&session]() -> Result<json> {
    for (bool fresh = true;; fresh = false) {
      json part = TRY(session.execute_async(kScrollPart, json::array({kScrollStep, fresh})));
      if (part.value("finished", false)) return part;
    }
  };

  const auto cold = pass();
  if (!cold) return failed("scroll", cold.error().full_text());
  print_pass(covers ? "first pass (covers loading)" : "first pass", *cold);

  int missing = 0;
  for (json top = covers ? json(0) : json(); !top.is_null();) {
    const auto filled = session.execute_async(kFillCovers, json::array({top}));
    if (!filled) return failed("fill the cache", filled.error().full_text());
    missing += filled->at("missing").get<int>();
    top = filled->at("next");
  }
  std::printf("cards without a cover after a screen-by-screen walk: %d\n", missing);

  double longest = 0;
  for (int run = 1; run <= kWarmPasses; ++run) {
    const auto warm = pass();
    if (!warm) return failed("scroll", warm.error().full_text());
    const std::string name = (covers ? "cached pass " : "later pass ") + std::to_string(run);
    print_pass(name.c_str(), *warm);
    longest = std::max(longest, frames_of(warm->at("frames").get<std::vector<double>>()).longest);
  }
  std::printf("longest frame %s: %.1f ms (aim: 50 ms)\n", covers ? "once covers are cached" : "of a later pass",
              longest);
  print_load_average("at end");
  (void)session.close_window();
  return 0;
}

}  // namespace
}  // namespace dusklane

int main(int argc, char** argv) { return dusklane::run(!(argc > 1 && std::string(argv[1]) == "--without-covers")); }
