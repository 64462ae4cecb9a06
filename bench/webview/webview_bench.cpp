// Times the real program's web view over a generated library of 50,000
// tracks (or --tracks N):
// process launch and page reloads to the first frame that shows the library,
// a search keystroke to the first frame with the re-filtered list, a rating
// or favourite click to the repainted row. Alongside it samples the CPU of
// the program's UI thread and of the web process, and their peak memory: the
// sum of each one's peak resident size, and the peak of their proportional
// sizes together (libraries both map counted once).

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "db/library_roots.hpp"
#include "db/scans.hpp"
#include "db/schema.hpp"
#include "e2e/webdriver_client.hpp"
#include "webview/page_session.hpp"
#include "platform/secret/memory_secret_store.hpp"
#include "webview/edit_row_script.hpp"
#include "webview/type_search_script.hpp"
#include "track_count.hpp"

namespace dusklane {
namespace {
namespace fs = std::filesystem;
using bench::poll;
using bench::print_load_average;
using bench::TempRoot;
using nlohmann::json;

// Set once from --tracks before anything runs.
int library_size = bench::kDefaultTracks;
constexpr int kLoads = 7;
constexpr int kEditClicks = 5;
// Every keystroke of these narrows the first page of the list.
const char* const kSearches[] = {"4217", "3081", "1999", "527", "86"};

std::vector<Track> generated_library() {
  static const char* const kGenres[] = {"Rock", "Jazz", "Soul", "Hip-Hop", "Ambient", "Classical", "Pop", "Techno"};
  std::vector<Track> tracks(library_size);
  for (int i = 0; i < library_size; ++i) {
    const int album = i / 12;
    Track& track = tracks[i];
    // Like most large libraries, a few titles in another script.
    track.title = (i % 40 == 7 ? "Трек " : "Track ") + std::to_string(i);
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

double now_ms() {
  using namespace std::chrono;
  return duration<double, std::milli>(system_clock::now().time_since_epoch()).count();
}

// Empty when unreadable; a /proc file of a process that is ending can also
// fail part way, which a stream would throw on.
std::string read_text(const fs::path& file) {
  std::string text;
  if (FILE* in = std::fopen(file.c_str(), "rb")) {
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, in)) > 0;) text.append(buffer, got);
    std::fclose(in);
  }
  return text;
}

// ---- Processes -------------------------------------------------------------

std::optional<long long> number_after(const std::string& text, const std::string& key) {
  const auto at = text.find(key);
  if (at == std::string::npos) return std::nullopt;
  return std::atoll(text.c_str() + at + key.size());
}

pid_t parent_of(pid_t pid) {
  const std::string stat = read_text("/proc/" + std::to_string(pid) + "/stat");
  const auto close = stat.rfind(')');
  if (close == std::string::npos) return 0;
  char state = 0;
  int parent = 0;
  std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &parent);
  return parent;
}

// The web content process the program started (through any sandbox helper).
std::optional<pid_t> web_process_of(pid_t program) {
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = std::atoi(name.c_str());
    if (!read_text(entry.path() / "comm").starts_with("WebKitWebProces")) continue;
    for (pid_t up = parent_of(pid); up > 1; up = parent_of(up)) {
      if (up == program) return pid;
    }
  }
  return std::nullopt;
}

// Nanoseconds on a CPU of one thread, or of all threads of a process.
long long thread_cpu_ns(pid_t pid, pid_t tid) {
  return std::atoll(read_text("/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid) + "/schedstat").c_str());
}
long long process_cpu_ns(pid_t pid) {
  long long total = 0;
  std::error_code error;
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    total += std::atoll(read_text(task.path() / "schedstat").c_str());
  }
  return total;
}

// CPU ns per thread name of a process.
std::map<std::string, long long> cpu_by_thread(pid_t pid) {
  std::map<std::string, long long> threads;
  std::error_code error;
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    std::string name = read_text(task.path() / "comm");
    if (!name.empty() && name.back() == '\n') name.pop_back();
    threads[name] += std::atoll(read_text(task.path() / "schedstat").c_str());
  }
  return threads;
}

struct Memory {
  long long peak_kib = 0;
  long long now_kib = 0;
  long long files_now_kib = 0;  // of now_kib: mapped files, mostly the shared libraries both processes load
};
Memory memory_of(pid_t pid) {
  const std::string status = read_text("/proc/" + std::to_string(pid) + "/status");
  return {number_after(status, "VmHWM:").value_or(0), number_after(status, "VmRSS:").value_or(0),
          number_after(status, "RssFile:").value_or(0)};
}

// Samples the CPU time of the program's UI thread and of the whole web
// process every few milliseconds, from a thread of its own.
class CpuSampler {
 public:
  struct Sample {
    double at_ms;
    long long ui_ns;
    long long web_ns;
  };

  CpuSampler(pid_t program, pid_t web)
      : thread_([this, program, web](std::stop_token stop) {
          while (!stop.stop_requested()) {
            Sample sample{now_ms(), thread_cpu_ns(program, program), process_cpu_ns(web)};
            {
              std::lock_guard lock(mutex_);
              samples_.push_back(sample);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(4));
          }
        }) {}

  std::vector<Sample> between(double from_ms, double to_ms) const {
    std::lock_guard lock(mutex_);
    std::vector<Sample> kept;
    for (const Sample& s : samples_) {
      if (s.at_ms >= from_ms && s.at_ms <= to_ms) kept.push_back(s);
    }
    return kept;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Sample> samples_;
  std::jthread thread_;
};

// The longest stretch in which the UI thread ran (nearly) all the time.
double longest_ui_busy_ms(const std::vector<CpuSampler::Sample>& samples) {
  double longest = 0, current = 0;
  for (std::size_t i = 1; i < samples.size(); ++i) {
    const double wall = samples[i].at_ms - samples[i - 1].at_ms;
    const double cpu = (samples[i].ui_ns - samples[i - 1].ui_ns) / 1e6;
    current = wall > 0 && cpu >= 0.8 * wall ? current + wall : 0;
    longest = std::max(longest, current);
  }
  return longest;
}

// Milliseconds after `from_ms` until the web process stays under 10% of one
// core (in 100 ms windows) up to the end of the samples.
double web_busy_after(const std::vector<CpuSampler::Sample>& samples, double from_ms) {
  double busy_until = from_ms;
  std::size_t start = 0;
  for (std::size_t i = 1; i < samples.size(); ++i) {
    if (samples[i].at_ms - samples[start].at_ms < 100) continue;
    const double wall = samples[i].at_ms - samples[start].at_ms;
    const double cpu = (samples[i].web_ns - samples[start].web_ns) / 1e6;
    if (cpu > 0.1 * wall) busy_until = samples[i].at_ms;
    start = i;
  }
  return busy_until - from_ms;
}

// The two processes' proportional memory (Pss: each page shared by several
// processes counted once, split between them), sampled together every
// 100 ms from a thread of its own; keeps the highest sum of each phase of the
// run. Unlike adding up their peak resident sizes, it counts the libraries
// both of them map once.
class SharedMemorySampler {
 public:
  struct Peak {
    long long program_kib = 0;
    long long web_kib = 0;
    long long total() const { return program_kib + web_kib; }
    bool operator<(const Peak& other) const { return total() < other.total(); }
  };

  SharedMemorySampler(pid_t program, pid_t web)
      : thread_([this, program, web](std::stop_token stop) {
          while (!stop.stop_requested()) {
            const Peak now{proportional_kib(program), proportional_kib(web)};
            {
              std::lock_guard lock(mutex_);
              phase_peak_ = std::max(phase_peak_, now);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
          }
        }) {}

  // The peak since the last call (or the start), for one phase of the run.
  Peak end_phase() {
    std::lock_guard lock(mutex_);
    return std::exchange(phase_peak_, Peak{});
  }

 private:
  static long long proportional_kib(pid_t pid) {
    return number_after(read_text("/proc/" + std::to_string(pid) + "/smaps_rollup"), "Pss:").value_or(0);
  }

  mutable std::mutex mutex_;
  Peak phase_peak_;
  std::jthread thread_;
};

// ---- Page scripts ----------------------------------------------------------

// Installs, once per document, a watcher for the first animation frame in
// which `selector` shows `text`; it keeps that frame's time (ms since the
// epoch) in window.__shownAt. Answers false on the document being left (the
// reload has not replaced it yet) or still loading.
constexpr const char* kWatch = R"JS(
  const [selector, text, token] = arguments;
  if (window.__oldDocument || document.readyState === 'loading') return false;
  if (window.__watching === token) return true;
  window.__watching = token;
  const shows = () => Array.from(document.querySelectorAll(selector)).some((e) => e.textContent.includes(text));
  const epoch = () => performance.timeOrigin + performance.now();
  if (shows()) { window.__shownAt = epoch(); window.__late = true; return true; }
  const frame = () => { if (shows()) window.__shownAt = epoch(); else requestAnimationFrame(frame); };
  requestAnimationFrame(frame);
  return true;
)JS";

// The watcher's result on the document it was installed on: {at, late,
// navigationStart}, null while waiting, or "lost" when another document
// took its place.
constexpr const char* kShown = R"JS(
  const [token] = arguments;
  if (window.__watching !== token) return 'lost';
  if (window.__shownAt === undefined) return null;
  return { at: window.__shownAt, late: window.__late === true, navigationStart: performance.timeOrigin };
)JS";

// The page shim's timings of large answers: {name: {start, end}} in ms
// since navigation start.
constexpr const char* kAnswerTimings = R"JS(
  const timings = {};
  for (const entry of performance.getEntriesByType('measure')) {
    if (entry.name.startsWith('dusklane ')) timings[entry.name.slice(9)] = { start: entry.startTime, end: entry.startTime + entry.duration };
  }
  return timings;
)JS";

// ---- Running ---------------------------------------------------------------

struct Stats {
  double median, min, max;
};
Stats stats_of(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return {values[values.size() / 2], values.front(), values.back()};
}

std::string joined(const std::vector<double>& values) {
  std::string text;
  for (double v : values) text += std::to_string(static_cast<long long>(v + 0.5)) + " ";
  return text;
}

struct Load {
  double paint_ms;    // navigation start -> library painted
  double painted_at;  // epoch ms
  double started_at;  // epoch ms of the navigation start
  bool late;
  json timings = json::object();  // kAnswerTimings
};

// Watches the current document (replaced by a reload or not yet loaded)
// until it shows the library.
std::optional<Load> watch_load(e2e::WebDriverSession& session, int token) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    auto shown = poll(session, kWatch, {".dashboard-stats .stat-tile", std::to_string(library_size), token});
    if (shown) shown = poll(session, kShown, {token});
    if (!shown) {
      auto text = session.execute("return document.readyState + ' ' + document.body.innerText.slice(0, 300);");
      std::fprintf(stderr, "load %d: the page shows %s\n", token, text ? text->dump().c_str() : "nothing");
      return std::nullopt;
    }
    if (*shown == "lost") continue;  // a navigation still under way replaced the watched page
    const double at = shown->at("at").get<double>();
    const double start = shown->at("navigationStart").get<double>();
    auto timings = session.execute(kAnswerTimings);
    return Load{at - start, at, start, shown->at("late").get<bool>(), timings ? *timings : json::object()};
  }
  std::fprintf(stderr, "the watched page kept being replaced\n");
  return std::nullopt;
}

int run(const char* binary) {
  print_load_average("at start");
  std::printf("program: %s\n", binary);
  TempRoot root{fs::temp_directory_path() / ("dusklane-webview-bench-" + std::to_string(::getpid()))};
  const fs::path app_data = root.path / "home/.local/share/org.dusklane.audiolibrary";
  fs::create_directories(app_data);
  fs::permissions(app_data, fs::perms::owner_all);
  const fs::path db_path = app_data / "library.sqlite";
  secret::MemorySecretStore secrets;
  auto prepared = [&]() -> Status {
    TRY(db::init_database(db_path, secrets));
    TRY(db::insert_or_update_library_root(db_path, "/music"));
    TRY(db::replace_tracks(db_path, "/music", generated_library()));
    return {};
  }();
  if (!prepared) {
    std::fprintf(stderr, "library: %s\n", prepared.error().full_text().c_str());
    return 1;
  }

  // The launcher notes the launch time and its process id, then becomes the program.
  const fs::path launcher = root.path / "launch-dusklane";
  std::ofstream(launcher) << "#!/bin/sh\n"
                          << "echo $$ > '" << (root.path / "pid").string() << "'\n"
                          << "date +%s%N > '" << (root.path / "launched").string() << "'\n"
                          << "exec '" << binary << "' \"$@\"\n";
  fs::permissions(launcher, fs::perms::owner_all);

  auto started = e2e::WebDriverSession::start(
      launcher, {"--automation"},
      {{"HOME", (root.path / "home").string()}, {"XDG_DATA_HOME", (root.path / "home/.local/share").string()}});
  if (!started) {
    std::fprintf(stderr, "start the program: %s\n", started.error().full_text().c_str());
    return 1;
  }
  auto session = std::move(*started);
  const pid_t program = std::atoi(read_text(root.path / "pid").c_str());
  const double launched_at = std::atoll(read_text(root.path / "launched").c_str()) / 1e6;
  std::optional<pid_t> web;
  for (int attempt = 0; attempt < 200 && !web; ++attempt) {
    web = web_process_of(program);
    if (!web) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (program <= 0 || !web) {
    std::fprintf(stderr, "the program's processes were not found\n");
    return 1;
  }
  CpuSampler sampler(program, *web);
  SharedMemorySampler shared_memory(program, *web);
  int token = 0;

  // The first document: process launch -> library painted.
  const auto first = watch_load(*session, ++token);
  if (!first) return 1;
  std::this_thread::sleep_for(std::chrono::milliseconds(3000));

  // Which threads of the web process work in the seconds after the paint.
  {
    const auto before = cpu_by_thread(*web);
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    std::string busiest;
    for (const auto& [name, ns] : cpu_by_thread(*web)) {
      const auto old = before.find(name);
      const long long ms = (ns - (old == before.end() ? 0 : old->second)) / 1'000'000;
      if (ms >= 20) busiest += name + " " + std::to_string(ms) + " ms, ";
    }
    std::printf("web process threads in the 3-5 s after the first paint: %s\n", busiest.c_str());
  }
  // Anything still animating keeps the web process from going idle.
  if (auto animations = session->execute(
          "return document.getAnimations().map((a) => `${a.animationName ?? a.constructor.name} on "
          "${a.effect?.target?.className ?? '?'}`);")) {
    std::printf("animations running after the first paint: %s\n", animations->dump().c_str());
  }
  const SharedMemorySampler::Peak first_start_peak = shared_memory.end_phase();
  std::vector<double> paint, ui_busy, idle_after;
  std::vector<Load> loads;
  for (int run = 0; run < kLoads; ++run) {
    // The answer may be lost to the navigation itself.
    const double reload_at = now_ms();
    (void)session->execute("window.__oldDocument = true; location.reload();");
    const auto load = watch_load(*session, ++token);
    if (!load) return 1;
    if (load->late) {
      std::printf("(load %d: the library was already drawn when the watcher started; figure is an upper bound)\n",
                  run + 1);
    }
    // Let the page settle so that the idle time can be seen.
    const double until = load->painted_at + 4000;
    std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<long>(std::max(0.0, until - now_ms()) + 100)));
    paint.push_back(load->paint_ms);
    ui_busy.push_back(longest_ui_busy_ms(sampler.between(reload_at, load->painted_at + 1000)));
    idle_after.push_back(web_busy_after(sampler.between(load->painted_at, until), load->painted_at));
    loads.push_back(*load);
  }
  const Memory program_after_loads = memory_of(program), web_after_loads = memory_of(*web);
  std::printf("library: %d tracks\n", library_size);
  std::printf("process launch -> library painted:      %.0f ms (navigation start at +%.0f ms)%s\n",
              first->painted_at - launched_at, first->started_at - launched_at, first->late ? " (upper bound)" : "");
  std::printf("  page timings of the first load: %s\n", first->timings.dump().c_str());
  const Stats p = stats_of(paint);
  std::printf("navigation start -> library painted:    %sms; median %.0f ms (min %.0f, max %.0f, %zu loads)\n",
              joined(paint).c_str(), p.median, p.min, p.max, paint.size());
  const Stats u = stats_of(ui_busy);
  std::printf("longest UI-thread busy stretch per load: %sms; median %.0f ms, max %.0f ms\n", joined(ui_busy).c_str(),
              u.median, u.max);
  const Stats w = stats_of(idle_after);
  std::printf(
      "web process busy after the paint:       %sms; median %.0f ms, max %.0f ms (idle = under 10%% of a core)\n",
      joined(idle_after).c_str(), w.median, w.max);
  // Where a load's time goes, from the shim's timings of the start-up answer.
  const std::string answer = "bootstrap_cached_app_state";
  std::vector<double> before_request, native, transfer, parse, render;
  for (const Load& load : loads) {
    const json& t = load.timings;
    const auto span = [&](const char* step, const char* edge) {
      const auto found = t.find(answer + " " + step);
      return found != t.end() && found->is_object() ? found->value(edge, 0.0) : 0.0;
    };
    if (!t.contains(answer + " native")) continue;
    before_request.push_back(span("native", "start"));
    native.push_back(span("native", "end") - span("native", "start"));
    transfer.push_back(span("transfer", "end") - span("transfer", "start"));
    parse.push_back(span("parse", "end") - span("parse", "start"));
    render.push_back(load.paint_ms - span("parse", "end"));
  }
  if (!native.empty()) {
    std::printf(
        "  where it goes (medians): page start -> request %.0f ms, native answer %.0f ms, transfer %.0f ms, "
        "parse %.0f ms, parsed -> painted %.0f ms\n",
        stats_of(before_request).median, stats_of(native).median, stats_of(transfer).median, stats_of(parse).median,
        stats_of(render).median);
  } else {
    std::printf("  (the page kept no timings of the start-up answer)\n");
  }
  std::printf("  page timings of the last load: %s\n", loads.back().timings.dump().c_str());
  std::printf("peak memory after the loads:            program %lld MiB + web process %lld MiB = %lld MiB\n",
              program_after_loads.peak_kib / 1024, web_after_loads.peak_kib / 1024,
              (program_after_loads.peak_kib + web_after_loads.peak_kib) / 1024);
  std::fflush(stdout);

  const SharedMemorySampler::Peak reloads_peak = shared_memory.end_phase();
  if (!session->execute("Array.from(document.querySelectorAll('.nav-item'))"
                        ".find((e) => e.textContent.includes('Tracks')).click();")) {
    std::fprintf(stderr, "open Tracks failed\n");
    return 1;
  }
  if (!poll(*session, "return document.querySelectorAll('.track-list .track-row').length > 0;")) return 1;
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));

  std::vector<double> keystrokes, first_keystrokes, keystroke_changes;
  const double typing_from = now_ms();
  for (const char* text : kSearches) {
    const auto typed = session->execute_async(bench::kTypeSearch, json::array({text}));
    if (!typed || !typed->is_array() || typed->empty()) {
      std::fprintf(stderr, "search failed: %s\n", typed ? typed->dump().c_str() : typed.error().full_text().c_str());
      return 1;
    }
    for (const auto& keystroke : *typed) {
      keystrokes.push_back(keystroke.at("painted").get<double>());
      keystroke_changes.push_back(keystroke.at("changed").get<double>());
    }
    first_keystrokes.push_back(typed->front().at("painted").get<double>());
  }
  const double typing_ui_busy = longest_ui_busy_ms(sampler.between(typing_from, now_ms()));
  const Stats k = stats_of(keystrokes);
  std::printf("search keystroke -> list repainted:     %sms; median %.0f ms, max %.0f ms; first keystrokes %sms\n",
              joined(keystrokes).c_str(), k.median, k.max, joined(first_keystrokes).c_str());
  const Stats changes = stats_of(keystroke_changes);
  std::printf("  of which keystroke -> list changed:   %sms; median %.0f ms, max %.0f ms\n",
              joined(keystroke_changes).c_str(), changes.median, changes.max);
  std::printf("longest UI-thread busy stretch typing:  %.0f ms\n", typing_ui_busy);
  std::fflush(stdout);

  const SharedMemorySampler::Peak searching_peak = shared_memory.end_phase();
  // Edits on the first row of an unfiltered list.
  (void)session->execute_async(bench::kTypeSearch, json::array({""}));
  std::vector<double> rating_painted, rating_settled, favourite_painted, favourite_settled;
  const double edits_from = now_ms();
  for (int click = 0; click < 2 * kEditClicks; ++click) {
    const bool rating = click % 2 == 0;
    const auto edited = session->execute_async(bench::kEditRow, json::array({rating ? "rating" : "favourite", 20000}));
    if (!edited || !edited->is_object() || !edited->value("shown", false)) {
      std::fprintf(stderr, "row edit failed: %s\n",
                   edited ? edited->dump().c_str() : edited.error().full_text().c_str());
      return 1;
    }
    (rating ? rating_painted : favourite_painted).push_back(edited->at("painted").get<double>());
    (rating ? rating_settled : favourite_settled).push_back(edited->at("settled").get<double>());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  const double edits_ui_busy = longest_ui_busy_ms(sampler.between(edits_from, now_ms()));
  const Memory program_memory = memory_of(program), web_memory = memory_of(*web);
  const SharedMemorySampler::Peak editing_peak = shared_memory.end_phase();
  const SharedMemorySampler::Peak shared_peak = std::max(
      {first_start_peak, reloads_peak, searching_peak, editing_peak});
  (void)session->close_window();

  const Stats rp = stats_of(rating_painted), rs = stats_of(rating_settled);
  std::printf(
      "rating click -> row repainted:          %sms; median %.0f ms, max %.0f ms (answer applied: median %.0f ms, max %.0f ms)\n",
      joined(rating_painted).c_str(), rp.median, rp.max, rs.median, rs.max);
  const Stats fp = stats_of(favourite_painted), fs_ = stats_of(favourite_settled);
  std::printf(
      "favourite click -> row repainted:       %sms; median %.0f ms, max %.0f ms (answer applied: median %.0f ms, max %.0f ms)\n",
      joined(favourite_painted).c_str(), fp.median, fp.max, fs_.median, fs_.max);
  std::printf("longest UI-thread busy stretch editing: %.0f ms\n", edits_ui_busy);
  std::printf(
      "peak memory at the end:                 program %lld MiB + web process %lld MiB = %lld MiB (resident now %lld + %lld MiB)\n",
      program_memory.peak_kib / 1024, web_memory.peak_kib / 1024,
      (program_memory.peak_kib + web_memory.peak_kib) / 1024, program_memory.now_kib / 1024, web_memory.now_kib / 1024);
  std::printf("  of the resident memory now, mapped files (libraries): program %lld MiB, web process %lld MiB\n",
              program_memory.files_now_kib / 1024, web_memory.files_now_kib / 1024);
  std::printf(
      "peak proportional memory of the two:    program %lld MiB + web process %lld MiB = %lld MiB (shared pages counted once)\n",
      shared_peak.program_kib / 1024, shared_peak.web_kib / 1024, shared_peak.total() / 1024);
  const auto phase = [](const char* name, const SharedMemorySampler::Peak& peak) {
    std::printf("  peak of the two %-34s %lld + %lld = %lld MiB\n", name, peak.program_kib / 1024, peak.web_kib / 1024,
                peak.total() / 1024);
  };
  phase("from launch to 5 s after the paint:", first_start_peak);
  phase("over the reloads:", reloads_peak);
  phase("searching:", searching_peak);
  phase("editing:", editing_peak);
  print_load_average("at end");
  return 0;
}

}  // namespace
}  // namespace dusklane

// Times this build's program, or the one named, so that two builds can be
// compared side by side in the same minutes.
int main(int argc, char** argv) {
  dusklane::library_size = dusklane::bench::take_track_count(argc, argv);
  return dusklane::run(argc > 1 ? argv[1] : DUSKLANE_BINARY);
}
