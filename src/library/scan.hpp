#pragma once

// Scanning a library folder: the walk, the filter of audio files, reading
// them (in parallel when asked) and the scan order.

#include <cstddef>
#include <string>
#include <vector>

#include "media/track_reader.hpp"

namespace dusklane::library {

struct ScanOptions {
  // Threads that read tags; 0 means one per available core.
  std::size_t reader_threads = 0;
  // Remove the temporary copies that writes killed mid-way left behind
  // (see tag_writer.hpp); off for callers that must not change the folder.
  bool remove_abandoned_write_copies = true;
};

struct FolderScan {
  std::vector<media::FileTrack> tracks;  // in scan order
  // Folders below the root that could not be opened or read to their end;
  // what lies under them is unknown, not gone.
  std::vector<std::string> unreadable_folders;
  // Entries that could not be examined, plus files whose name is not valid
  // UTF-8 (a lossy path would not name them, and two could collide).
  std::size_t skipped_entries = 0;
  // Audio files the tag library could not read; listed with path-derived fields.
  std::size_t unreadable_files = 0;
  // False when the root itself could not be examined or opened.
  bool root_readable = true;
};

// Walks `root` and reads every audio file below it. Never fails.
FolderScan scan_folder(const std::string& root, const ScanOptions& options = {});

// Whether a file name's extension is one the scan picks up.
bool is_scanned_extension(std::string_view name);

// The scan order: artist, album, disc, track, title, path; absent first.
bool scan_order_less(const media::FileTrack& a, const media::FileTrack& b);

}  // namespace dusklane::library
