// Scan throughput on a library of 10,000 small tagged files in nested
// folders: files per second for a first and a second scan, and peak memory,
// with one tag-reading thread and with one per core. Each scan is measured
// alone and together with applying it to a store (the first into an empty
// database, the second over the rows the first left).
//
//   library_scan_bench                 generates the library in a fresh
//                                      temporary folder, and removes it after
//   library_scan_bench --generate DIR  generates it into DIR, which must not
//                                      exist yet, and keeps it for later runs
//   library_scan_bench DIR             measures the library in DIR
//
// A folder given to measure is only read, never changed: the scans leave
// even leftover write copies alone. The benchmark only ever deletes what it
// created itself.

#include <sys/resource.h>
#include <sys/wait.h>
#include <taglib/fileref.h>
#include <taglib/tag.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "db/schema.hpp"
#include "library/library_store.hpp"
#include "library/scan.hpp"
#include "platform/secret/memory_secret_store.hpp"

namespace fs = std::filesystem;
using dusklane::library::scan_folder;
using dusklane::library::ScanOptions;

struct Rates {
  double scan_first = 0, scan_second = 0, stored_first = 0, stored_second = 0;
};

namespace {

constexpr int kFiles = 10'000;
constexpr int kArtists = 200;
constexpr int kAlbumsPerArtist = 5;
constexpr int kTracksPerAlbum = kFiles / (kArtists * kAlbumsPerArtist);

struct Seed {
  const char* extension;
  const char* codec_args;
};
constexpr Seed kSeeds[] = {
    {"mp3", "-c:a libmp3lame -b:a 32k -f mp3"}, {"flac", "-c:a flac -f flac"},    {"ogg", "-c:a libvorbis -f ogg"},
    {"m4a", "-c:a aac -b:a 32k -f ipod"},       {"opus", "-c:a libopus -f opus"},
};
constexpr const char* kGenres[] = {"Rock", "Jazz", "Ambient", "Techno", "Folk", "Hip-Hop", "Classical"};

bool generate(const fs::path& root) {
  const fs::path seeds = root / ".seeds";
  fs::create_directories(seeds);
  for (const Seed& seed : kSeeds) {
    const std::string command = "ffmpeg -nostdin -loglevel error -y -f lavfi -i sine=frequency=440:duration=0.5 " +
                                std::string(seed.codec_args) + " '" +
                                (seeds / ("seed." + std::string(seed.extension))).string() + "'";
    if (std::system(command.c_str()) != 0) return false;
  }
  int made = 0;
  for (int artist = 0; artist < kArtists; ++artist) {
    for (int album = 0; album < kAlbumsPerArtist; ++album) {
      const std::string artist_name = "Artist " + std::to_string(artist);
      const std::string album_name = "Album " + std::to_string(album);
      for (int track = 1; track <= kTracksPerAlbum; ++track, ++made) {
        const Seed& seed = kSeeds[made % std::size(kSeeds)];
        const bool two_discs = album % 2 == 1;
        const int disc = two_discs && track > kTracksPerAlbum / 2 ? 2 : 1;
        fs::path folder = root / artist_name / album_name;
        if (two_discs) folder /= "Disc " + std::to_string(disc);
        fs::create_directories(folder);
        const fs::path file = folder / (std::to_string(track) + " Song " + std::to_string(made) + "." + seed.extension);
        fs::copy_file(seeds / ("seed." + std::string(seed.extension)), file, fs::copy_options::overwrite_existing);
        TagLib::FileRef ref(file.c_str());
        if (ref.isNull()) return false;
        ref.tag()->setTitle("Song " + std::to_string(made));
        ref.tag()->setArtist(artist_name);
        ref.tag()->setAlbum(album_name);
        ref.tag()->setTrack(static_cast<unsigned>(track));
        ref.tag()->setGenre(kGenres[made % std::size(kGenres)]);
        ref.tag()->setYear(static_cast<unsigned>(1960 + made % 60));
        if (!ref.save()) return false;
      }
    }
  }
  return true;
}

double files_per_second(std::size_t files, std::chrono::steady_clock::duration elapsed) {
  return static_cast<double>(files) / std::chrono::duration<double>(elapsed).count();
}

// The scans leave the folder as they found it.
ScanOptions reading_only(std::size_t threads) {
  ScanOptions options;
  options.reader_threads = threads;
  options.remove_abandoned_write_copies = false;
  return options;
}

// Scans alone, then scans applied to a fresh store in `work`, twice each.
Rates run_scans(const fs::path& root, const fs::path& work, std::size_t threads) {
  Rates rates;
  for (double* rate : {&rates.scan_first, &rates.scan_second}) {
    const auto started = std::chrono::steady_clock::now();
    auto scan = scan_folder(root.string(), reading_only(threads));
    *rate = files_per_second(scan.tracks.size(), std::chrono::steady_clock::now() - started);
  }
  const fs::path db = work / ("store-" + std::to_string(threads) + ".sqlite");
  dusklane::secret::MemorySecretStore secrets;
  if (!dusklane::db::init_database(db, secrets)) return rates;
  for (double* rate : {&rates.stored_first, &rates.stored_second}) {
    const auto started = std::chrono::steady_clock::now();
    auto scan = scan_folder(root.string(), reading_only(threads));
    const std::size_t files = scan.tracks.size();
    if (!dusklane::library::apply_folder_scan(db, root.string(), std::move(scan))) return rates;
    *rate = files_per_second(files, std::chrono::steady_clock::now() - started);
  }
  return rates;
}

// Runs the scans in a child process so each configuration has its own peak memory.
void measure(const fs::path& root, const fs::path& work, std::size_t threads) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return;
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe_fds[0]);
    const Rates rates = run_scans(root, work, threads);
    if (::write(pipe_fds[1], &rates, sizeof rates) != sizeof rates) std::_Exit(1);
    std::_Exit(0);
  }
  ::close(pipe_fds[1]);
  Rates rates;
  const ssize_t got = ::read(pipe_fds[0], &rates, sizeof rates);
  ::close(pipe_fds[0]);
  int status = 0;
  rusage usage{};
  ::wait4(child, &status, 0, &usage);
  if (got != sizeof rates) {
    std::printf("threads=%zu: run failed\n", threads);
    return;
  }
  std::printf("threads=%-2zu scan only:       first %8.0f files/s   second %8.0f files/s\n", threads, rates.scan_first,
              rates.scan_second);
  std::printf("threads=%-2zu scan into store: first %8.0f files/s   second %8.0f files/s   peak RSS %.1f MiB\n",
              threads, rates.stored_first, rates.stored_second, static_cast<double>(usage.ru_maxrss) / 1024.0);
}

// A fresh folder of our own under the temporary directory, removed with
// everything in it when this goes out of scope.
class OwnTempDir {
 public:
  OwnTempDir() {
    std::string pattern = (fs::temp_directory_path() / "library-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data())) path_ = pattern;
  }
  ~OwnTempDir() {
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  OwnTempDir(const OwnTempDir&) = delete;
  OwnTempDir& operator=(const OwnTempDir&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Makes `root`, which must not exist yet, and generates the library in it.
// On failure it removes what it made.
bool generate_new(const fs::path& root) {
  std::error_code error;
  if (!fs::create_directory(root, error)) {
    std::fprintf(stderr, "%s: %s\n", root.c_str(), error ? error.message().c_str() : "already exists");
    return false;
  }
  std::printf("Generating %d files under %s ...\n", kFiles, root.c_str());
  if (generate(root)) return true;
  std::fprintf(stderr, "generation failed\n");
  fs::remove_all(root, error);
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  OwnTempDir work;
  if (work.path().empty()) {
    std::fprintf(stderr, "cannot make a temporary folder\n");
    return 1;
  }
  fs::path root;
  if (argc == 1) {
    root = work.path() / "library";
    if (!generate_new(root)) return 1;
  } else if (argc == 3 && std::strcmp(argv[1], "--generate") == 0) {
    root = argv[2];
    if (!generate_new(root)) return 1;
  } else if (argc == 2 && argv[1][0] != '-') {
    root = argv[1];
    if (!fs::is_directory(root)) {
      std::fprintf(stderr, "%s: not a folder\n", root.c_str());
      return 1;
    }
  } else {
    std::fprintf(stderr, "usage: %s [--generate DIR | DIR]\n", argv[0]);
    return 2;
  }
  // Warm the disk cache once so every configuration reads from memory.
  scan_folder(root.string(), reading_only(std::thread::hardware_concurrency()));
  measure(root, work.path(), 1);
  measure(root, work.path(), std::thread::hardware_concurrency());
  return 0;
}
