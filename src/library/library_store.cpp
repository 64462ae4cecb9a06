#include "library/library_store.hpp"

#include <cstdio>

#include "db/library_roots.hpp"
#include "db/scans.hpp"
#include "db/sqlite.hpp"
#include "db/track_text.hpp"
#include "db/try.hpp"
#include "platform/text.hpp"

namespace dusklane::library {
namespace {

// The stored file columns of every track at or below `folder`.
Status append_stored_tracks_under(db::Connection& connection, const std::string& folder, std::vector<Track>& out) {
  const db::RootMembership membership(folder);
  DL_TRY(select, connection.prepare(
      "SELECT path, title, artist, album, album_artist, duration_seconds, format, sample_rate, bit_depth, "
      "disc_number, track_number, bpm, genre, source_tags, is_vinyl_rip, year FROM tracks "
      "WHERE path = ?1 OR (path >= ?2 AND path < ?3)"));
  select.bind_all(membership.exact, membership.prefix, membership.prefix_bound);
  auto as_unsigned = [](std::optional<std::int64_t> value) -> std::optional<std::uint64_t> {
    if (!value || *value < 0) return std::nullopt;
    return static_cast<std::uint64_t>(*value);
  };
  DL_TRY(rows, select.collect([&](db::ColumnReader& row) {
    Track track;
    track.id = "0";
    track.path = row.text(0);
    track.title = row.text(1);
    track.artist = row.optional_text(2);
    track.album = row.optional_text(3);
    track.album_artist = row.optional_text(4);
    track.duration_seconds = as_unsigned(row.optional_integer(5));
    track.format = row.optional_text(6);
    if (auto rate = as_unsigned(row.optional_integer(7))) track.sample_rate = static_cast<std::uint32_t>(*rate);
    if (auto bits = as_unsigned(row.optional_integer(8))) track.bit_depth = static_cast<std::uint8_t>(*bits);
    track.disc_number = row.optional_integer(9);
    track.track_number = row.optional_integer(10);
    track.bpm = row.optional_integer(11);
    track.genre = row.optional_text(12);
    track.source_tags = db::track_source_tags_from_db(row.optional_text(13));
    track.is_vinyl_rip = row.optional_integer(14).value_or(0) != 0;
    track.year = row.optional_integer(15);
    return track;
  }));
  for (Track& track : rows) out.push_back(std::move(track));
  return {};
}

}  // namespace

Track to_track(FileTrack file) {
  Track track;
  track.id = "0";
  track.path = std::move(file.path);
  track.title = std::move(file.title);
  track.artist = std::move(file.artist);
  track.album = std::move(file.album);
  track.album_artist = std::move(file.album_artist);
  track.duration_seconds = file.duration_seconds;
  track.format = std::move(file.format);
  track.sample_rate = file.sample_rate;
  track.bit_depth = file.bit_depth;
  track.disc_number = file.disc_number;
  track.track_number = file.track_number;
  track.bpm = file.bpm;
  track.genre = std::move(file.genre);
  track.source_tags = std::move(file.source_tags);
  track.is_vinyl_rip = file.is_vinyl_rip;
  track.year = file.year;
  return track;
}

std::vector<Track> to_tracks(std::vector<FileTrack> files) {
  std::vector<Track> tracks;
  tracks.reserve(files.size());
  for (FileTrack& file : files) tracks.push_back(to_track(std::move(file)));
  return tracks;
}

void report_scan_problems(const std::string& root, const FolderScan& scan) {
  if (scan.skipped_entries + scan.unreadable_files == 0) return;
  std::fprintf(stderr, "Scanning %s: skipped %zu unreadable entries; %zu audio files could not be read\n",
               text::from_utf8_lossy(root).c_str(), scan.skipped_entries, scan.unreadable_files);
}

Status apply_folder_scan(const std::filesystem::path& db_path, const std::string& root, FolderScan scan) {
  if (!scan.root_readable) return {};
  std::vector<Track> tracks = to_tracks(std::move(scan.tracks));
  if (!scan.unreadable_folders.empty()) {
    DL_TRY(connection, db::Connection::open(db_path));
    for (const std::string& folder : scan.unreadable_folders) {
      DL_CHECK(append_stored_tracks_under(connection, folder, tracks));
    }
  }
  return db::replace_tracks(db_path, root, tracks);
}

}  // namespace dusklane::library
