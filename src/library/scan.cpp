/*
 * Turns a folder into a sorted list of tracks plus counts of what could not be read. The walk runs
 * first and collects candidate paths on the calling thread, then read_all reads their tags, in
 * parallel if allowed, and the result is sorted. Because the sort comes last, the order in which
 * threads finish has no effect on the outcome. Problems are recorded in the FolderScan instead of
 * ending the scan.
 */
#include "library/scan.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <thread>

#include "media/audio_file.hpp"
#include "media/tag_writer.hpp"
#include "library/walk.hpp"
#include "platform/text.hpp"

namespace dusklane::library {
namespace {

constexpr std::array<std::string_view, 10> kScannedExtensions{"mp3", "flac", "wav", "aif",  "aiff",
                                                              "m4a", "aac",  "ogg", "opus", "alac"};

// A name that is not valid UTF-8 is not called hidden even if it starts with a dot, so it goes on
// to be counted as skipped.
bool is_hidden(std::string_view name) { return text::is_valid_utf8(name) && name.starts_with('.'); }

// The stat follows links, so a link to a regular file counts, while a dangling link or one to a
// folder does not.
bool is_regular_file_following_links(const WalkEntry& entry) {
  if (entry.type == EntryType::file) return true;
  if (entry.type != EntryType::symlink) return false;
  struct stat info {};
  return ::fstatat(entry.dir_fd, std::string(entry.name).c_str(), &info, 0) == 0 && S_ISREG(info.st_mode);
}

// Threads draw indexes from one atomic counter and each index is handed out once, so no two write
// the same element. The vector gets its full size beforehand because growing it during the reads
// would move the elements.
void read_all(const std::vector<std::string>& paths, std::vector<media::FileTrack>& tracks, std::size_t threads) {
  tracks.resize(paths.size());
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t i = next++; i < paths.size(); i = next++) tracks[i] = media::read_track(paths[i]);
  };
  if (threads <= 1 || paths.size() < 2) {
    work();
    return;
  }
  std::vector<std::jthread> pool;
  // Three paths with eight threads allowed start three workers. The pool is declared after the
  // counter and the lambda, so its jthreads join before either is destroyed.
  for (std::size_t t = 0; t < std::min(threads, paths.size()); ++t) pool.emplace_back(work);
}

template <class T>
int compare_optional(const std::optional<T>& a, const std::optional<T>& b) {
  if (!a || !b) return a ? 1 : (b ? -1 : 0);
  if (*a < *b) return -1;
  return *b < *a ? 1 : 0;
}

}  // namespace

// The extension is lowered in ASCII before the lookup, so "Song.MP3" matches "mp3". A name without
// an extension is refused.
bool is_scanned_extension(std::string_view name) {
  std::optional<std::string_view> extension = media::path_extension(name);
  if (!extension || !text::is_valid_utf8(*extension)) return false;
  const std::string lower = text::ascii_lower(*extension);
  return std::find(kScannedExtensions.begin(), kScannedExtensions.end(), lower) != kScannedExtensions.end();
}

// Later fields count only while the earlier ones tie, and the path settles what is left. Numbers
// compare as numbers, so track 2 comes before track 10.
bool scan_order_less(const media::FileTrack& a, const media::FileTrack& b) {
  int order = compare_optional(a.artist, b.artist);
  if (order == 0) order = compare_optional(a.album, b.album);
  if (order == 0) order = compare_optional(a.disc_number, b.disc_number);
  if (order == 0) order = compare_optional(a.track_number, b.track_number);
  if (order == 0) order = a.title.compare(b.title);
  if (order == 0) order = a.path.compare(b.path);
  return order < 0;
}

FolderScan scan_folder(const std::string& root, const ScanOptions& options) {
  FolderScan scan;
  std::vector<std::string> candidates;
  WalkCallbacks callbacks;
  callbacks.on_entry = [&](const WalkEntry& entry) {
    // This must come before the hidden-name test, since the writer's temporary copies start with a
    // dot and would be skipped there. Depth 0 is the root, which is exempt from both steps, so a
    // root with a dotted name is still scanned.
    if (options.remove_abandoned_write_copies && entry.depth > 0 && entry.type == EntryType::file) {
      media::remove_abandoned_write_copy(entry.dir_fd, entry.name);
    }
    if (entry.depth > 0 && is_hidden(entry.name)) return WalkStep::skip_subtree;
    if (!text::is_valid_utf8(entry.name)) {
      ++scan.skipped_entries;
      return WalkStep::skip_subtree;
    }
    if (entry.type == EntryType::directory) return WalkStep::enter;
    if (is_scanned_extension(entry.name) && is_regular_file_following_links(entry)) {
      candidates.emplace_back(entry.path);
    }
    return WalkStep::enter;
  };
  callbacks.on_error = [&](const WalkError& error) {
    // A failure at the root sets a flag and is not counted as a skipped entry.
    if (error.path == root) {
      scan.root_readable = false;
      return;
    }
    ++scan.skipped_entries;
    struct stat info {};
    const std::string path(error.path);
    // lstat does not follow links, so a link to a folder is counted as skipped but not listed as
    // an unreadable folder.
    if (::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) scan.unreadable_folders.push_back(path);
  };
  walk(root, callbacks);

  // hardware_concurrency may return 0 when the count is unknown, hence the floor of one.
  const std::size_t threads = options.reader_threads != 0 ? options.reader_threads
                                                          : std::max(1u, std::thread::hardware_concurrency());
  read_all(candidates, scan.tracks, threads);
  for (const media::FileTrack& track : scan.tracks) {
    if (!track.readable) ++scan.unreadable_files;
  }
  std::stable_sort(scan.tracks.begin(), scan.tracks.end(), scan_order_less);
  return scan;
}

}  // namespace dusklane::library
