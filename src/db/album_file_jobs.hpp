#pragma once

// Album edits still to be written into the audio files ("write_to_files"
// mode). A job is recorded together with its override edit, before the edit
// is answered, and removed once its files were written and the store brought
// up to date; a job that an interrupted program left behind is therefore
// still here at the next start, which finishes it.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "db/sqlite.hpp"
#include "platform/error.hpp"

namespace dusklane::db {

enum class AlbumFileJobKind { genre, source_tags };

struct AlbumFileJob {
  std::int64_t id = 0;  // given when recorded
  AlbumFileJobKind kind = AlbumFileJobKind::genre;
  std::string album;
  std::optional<std::string> album_artist;
  std::optional<std::string> genre;      // genre jobs: written, or removed when none
  std::vector<std::string> source_tags;  // source-tag jobs: written (none removes them)
  std::vector<std::string> track_paths;  // in the order they are written

  bool operator==(const AlbumFileJob&) const = default;
};

// Records `job` on the caller's connection (inside its transaction) and
// sets its id.
Status record_album_file_job(Connection& connection, AlbumFileJob& job);

// Every recorded job, oldest first.
Result<std::vector<AlbumFileJob>> load_album_file_jobs(const std::filesystem::path& db_path);

Status remove_album_file_job(const std::filesystem::path& db_path, std::int64_t id);

}  // namespace dusklane::db
