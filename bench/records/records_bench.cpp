// Throughput and peak heap of reading and writing a large BootstrapPayload,
// side by side with nlohmann::json::parse and dump of the same text.
//
//   records_bench [tracks=50000] [rounds=5]

#include <malloc.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>

#include <nlohmann/json.hpp>

#include "models/models.hpp"

// --- heap accounting: bytes in use now and the high-water mark -----------------
namespace {
// Bytes are counted as malloc_usable_size reports them, on allocation and on release alike, so the
// two sides cancel out exactly even where malloc rounds a request up.
std::atomic<long long> g_in_use{0};
// Raised by note_alloc, and set back to the current use by measure before each round.
std::atomic<long long> g_peak{0};

void note_alloc(void* p) {
  if (p == nullptr) return;
  const long long now = g_in_use += static_cast<long long>(malloc_usable_size(p));
  long long peak = g_peak.load();
  // A failed exchange reloads peak with the value another thread stored, so the loop ends once the
  // mark is at least now. With now at 120 and peak at 100 it tries to store 120; if another thread
  // got 130 in first, it stops and leaves that.
  while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
  }
}
}  // namespace

// Replaces the global operator for the whole program, so the allocations of both JSON libraries
// are counted the same way. malloc(0) may return null, which would look like exhausted memory
// here, so an empty request asks for one byte.
void* operator new(std::size_t n) {
  void* p = std::malloc(n == 0 ? 1 : n);
  if (p == nullptr) throw std::bad_alloc();
  note_alloc(p);
  return p;
}
void operator delete(void* p) noexcept {
  if (p == nullptr) return;
  // The size has to be read before free, since the block may not be inspected afterwards.
  g_in_use -= static_cast<long long>(malloc_usable_size(p));
  std::free(p);
}
// The size passed in is the requested one, not the usable one that was added, so it is ignored and
// the form above does the counting.
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

namespace {

using namespace dusklane;

// Builds the same payload for the same count, so runs can be compared. tracks must be at least 1,
// because the playlists and the queue pick their paths modulo tracks.
BootstrapPayload make_payload(std::size_t tracks) {
  BootstrapPayload p;
  p.settings.library_roots = {"/home/listener/Music", "/mnt/archive/Music"};
  p.settings.equalizer_bands = {1.5f, 0.5f, 0.0f, -1.0f, -2.5f, 0.0f, 0.75f, 1.0f, 2.0f, 3.0f};
  p.library.tracks.reserve(tracks);
  for (std::size_t i = 0; i < tracks; ++i) {
    // Twelve tracks make an album and four albums an artist: track index 100 falls in album 8 of
    // artist 2.
    const std::size_t album = i / 12;
    const std::size_t artist = album / 4;
    Track t;
    t.id = std::to_string(i + 1);
    // The quotation marks in the file name must be escaped in JSON, so each path exercises the
    // escaping on writing and the unescaping on reading.
    t.path = "/home/listener/Music/Artist " + std::to_string(artist) + "/Album " + std::to_string(album) + "/" +
             std::to_string(i % 12 + 1) + " - Track \"" + std::to_string(i) + "\".flac";
    // The dash and the accented letters put multi-byte characters into each title.
    t.title = "Track " + std::to_string(i) + " \u2014 d\u00e9j\u00e0 vu";
    t.artist = "Artist " + std::to_string(artist);
    t.album = "Album " + std::to_string(album);
    t.album_artist = t.artist;
    t.duration_seconds = 180 + i % 240;
    t.format = "FLAC";
    t.sample_rate = i % 3 == 0 ? 96000 : 44100;
    t.bit_depth = i % 3 == 0 ? 24 : 16;
    t.disc_number = 1;
    t.track_number = static_cast<std::int64_t>(i % 12 + 1);
    // bpm, source_tags, last_played_at and rating are set on only some tracks, at different
    // intervals, so the records differ in which members are filled.
    if (i % 2 == 0) t.bpm = 90 + static_cast<std::int64_t>(i % 80);
    t.genre = i % 5 == 0 ? "Jazz" : "Electronic";
    if (i % 7 == 0) t.source_tags = {"vinyl-rip", "live"};
    t.is_vinyl_rip = i % 7 == 0;
    t.year = 1960 + static_cast<std::int64_t>(i % 60);
    t.added_at = "2024-03-01 12:00:00";
    t.play_count = static_cast<std::int64_t>(i % 50);
    if (i % 3 == 0) t.last_played_at = "2024-05-02 18:30:00";
    t.is_favorite = i % 11 == 0;
    if (i % 4 == 0) t.rating = static_cast<std::int64_t>(i % 5 + 1);
    p.library.tracks.push_back(std::move(t));
  }
  p.library.track_count = tracks;
  // Both counts round up to include a last, partly filled album or artist: 50,000 tracks give
  // 4,167 albums and 1,042 artists.
  p.library.album_count = (tracks + 11) / 12;
  p.library.artist_count = (tracks + 47) / 48;
  for (int i = 0; i < 20; ++i) {
    SavedPlaylist pl{std::to_string(i + 1), "Playlist " + std::to_string(i), {},
                     std::nullopt,          "2024-01-01 00:00:00",           "2024-01-02 00:00:00"};
    // Steps of 37 spread a playlist over the library: playlist 3 takes the tracks at 3, 40, 77 and
    // so on up to 3,666. In a smaller library the index wraps around and paths may repeat.
    for (std::size_t k = 0; k < 100; ++k) pl.track_paths.push_back(p.library.tracks[(k * 37 + i) % tracks].path);
    // Five of the twenty playlists (0, 4, 8, 12 and 16) carry a rule as well as their paths.
    if (i % 4 == 0)
      pl.rule = SavedPlaylistRule{
          SavedPlaylistRule::Kind::filtered_library, std::nullopt, std::nullopt, "Jazz", "chill", 1970, 1979};
    p.playlists.push_back(std::move(pl));
  }
  // With fewer than 500 tracks the queue starts over from the first one.
  for (std::size_t k = 0; k < 500; ++k) p.playback_session.queue_paths.push_back(p.library.tracks[k % tracks].path);
  p.playback_session.base_queue_paths = p.playback_session.queue_paths;
  p.playback_session.position_seconds = 73.25;
  return p;
}

struct Figure {
  // Counted in units of 1024 * 1024 bytes of JSON text.
  double mb_per_s;
  double peak_mib;  // heap in use above what was in use before, at its highest
};

// Runs `op` `rounds` times; the best round counts (least disturbed by the machine).
Figure measure(std::size_t bytes, int rounds, const std::function<void()>& op) {
  double best = 1e300;
  long long peak = 0;
  for (int r = 0; r < rounds; ++r) {
    // Taken anew each round, so the payload, the text and any tree already on the heap stay out of
    // the peak.
    const long long base = g_in_use.load();
    g_peak = base;
    const auto start = std::chrono::steady_clock::now();
    op();
    // Whatever op creates locally is destroyed before it returns, so the time includes freeing the
    // result.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    best = std::min(best, seconds);
    // The time keeps the lowest round but the peak keeps the highest.
    peak = std::max(peak, g_peak.load() - base);
  }
  return {static_cast<double>(bytes) / (1024.0 * 1024.0) / best, static_cast<double>(peak) / (1024.0 * 1024.0)};
}

void print(const char* what, const Figure& f) {
  std::printf("  %-44s %9.1f MB/s   peak heap %8.1f MiB\n", what, f.mb_per_s, f.peak_mib);
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t tracks = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 50000;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;

  // Keep large blocks on the heap and freed memory in the process, so that
  // every contender runs on warm memory instead of paying for fresh pages in
  // whatever order the allocator happens to hand them out.
  mallopt(M_MMAP_THRESHOLD, 1 << 30);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);

  const BootstrapPayload payload = make_payload(tracks);
  // The size of this text is the byte count behind each speed below, so the figures share one
  // scale, even for dump, whose own output may differ in length.
  const std::string text = json::to_json(payload);
  std::printf("BootstrapPayload with %zu tracks: %.1f MiB of JSON, best of %d rounds\n", tracks,
              static_cast<double>(text.size()) / (1024.0 * 1024.0), rounds);

  bool ok = true;
  const Figure read = measure(text.size(), rounds, [&] {
    auto r = json::from_json_text<BootstrapPayload>(text);
    // r is tested before it is dereferenced, and one bad round keeps ok false for the rest.
    ok = ok && r && r->library.tracks.size() == tracks;
  });
  const Figure read_tree = measure(text.size(), rounds, [&] {
    auto r = json::parse(text);
    ok = ok && r.has_value();
  });
  // Parsed once outside the timing, so the next figure covers only the step from tree to records.
  const auto tree = json::parse(text);
  const Figure read_value = measure(text.size(), rounds, [&] {
    auto r = json::from_value<BootstrapPayload>(*tree);
    ok = ok && r.has_value();
  });
  std::size_t written = 0;
  const Figure write = measure(text.size(), rounds, [&] { written = json::to_json(payload).size(); });

  const Figure nl_parse = measure(text.size(), rounds, [&] {
    // Malformed text throws here and ends the program instead of clearing ok.
    auto j = nlohmann::json::parse(text);
    ok = ok && j.is_object();
  });
  // Built before measure takes its base, so the tree itself is not part of dump's peak.
  const nlohmann::json dom = nlohmann::json::parse(text);
  const Figure nl_dump = measure(text.size(), rounds, [&] { written = dom.dump().size(); });

  std::printf("reading\n");
  print("records: from_json_text<BootstrapPayload>", read);
  print("tree: json::parse", read_tree);
  print("records from tree: from_value<BootstrapPayload>", read_value);
  print("nlohmann::json::parse", nl_parse);
  std::printf("writing\n");
  print("records: to_json(BootstrapPayload)", write);
  print("nlohmann::json::dump", nl_dump);

  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // Linux reports ru_maxrss in KiB. It covers the whole run, including the payload, the text and
  // both trees, so it is not comparable with a single peak above.
  std::printf("process peak resident set: %.1f MiB\n", static_cast<double>(usage.ru_maxrss) / 1024.0);
  // The figures are already printed by now; the exit status tells a script not to rely on them.
  if (!ok || written == 0) {
    std::printf("a round failed\n");
    return 1;
  }
  return 0;
}
