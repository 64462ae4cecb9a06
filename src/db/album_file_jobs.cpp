/*
 * Stores album file jobs in SQLite so that they outlast the process: one row for the job and one
 * for each of its tracks, joined by the job's id. Recording works on the caller's connection and
 * fills in the id, which is later used to remove the job; loading rebuilds the jobs in id order.
 */
#include "db/album_file_jobs.hpp"

#include <map>

#include "db/database.hpp"
#include "db/track_text.hpp"

namespace dusklane::db {
namespace {

constexpr std::string_view kGenreKind = "genre";
constexpr std::string_view kSourceTagsKind = "source_tags";

}  // namespace

// Begins no transaction itself, so the caller needs one if the job and its tracks are to be stored
// together or not at all.
Status record_album_file_job(Connection& connection, AlbumFileJob& job) {
  const bool genre = job.kind == AlbumFileJobKind::genre;
  TRY(connection.execute(
      "INSERT INTO album_file_jobs (kind, album, album_artist, genre, source_tags) VALUES (?1, ?2, ?3, ?4, ?5)",
      genre ? kGenreKind : kSourceTagsKind, job.album, job.album_artist, genre ? job.genre : std::nullopt,
      genre ? std::nullopt : std::optional<std::string>(track_source_tags_to_db(job.source_tags))));
  // Read before the track inserts, which can change the connection's last row id.
  job.id = connection.last_insert_rowid();
  auto insert = TRY(
      connection.prepare("INSERT INTO album_file_job_tracks (job_id, position, track_path) VALUES (?1, ?2, ?3)"));
  for (std::size_t position = 0; position < job.track_paths.size(); ++position) {
    // SQLite refuses new bindings on a statement that has run until it is reset.
    insert.reset();
    TRY(insert.bind_all(job.id, static_cast<std::int64_t>(position), job.track_paths[position]).run());
  }
  return {};
}

Result<std::vector<AlbumFileJob>> load_album_file_jobs(const std::filesystem::path& db_path) {
  auto connection = TRY(open_database(db_path));
  auto jobs_query = TRY(
      connection.prepare("SELECT id, kind, album, album_artist, genre, source_tags FROM album_file_jobs ORDER BY id"));
  auto jobs = TRY(jobs_query.collect([](ColumnReader& row) {
    AlbumFileJob job;
    job.id = row.integer(0);
    // Any text other than "genre" is read as source_tags.
    job.kind = row.text(1) == kGenreKind ? AlbumFileJobKind::genre : AlbumFileJobKind::source_tags;
    job.album = row.text(2);
    job.album_artist = row.optional_text(3);
    job.genre = row.optional_text(4);
    job.source_tags = track_source_tags_from_db(row.optional_text(5));
    return job;
  }));
  std::map<std::int64_t, AlbumFileJob*> by_id;
  // These pointers stay valid only while the vector is not resized.
  for (AlbumFileJob& job : jobs) by_id[job.id] = &job;
  auto tracks_query = TRY(
      connection.prepare("SELECT job_id, track_path FROM album_file_job_tracks ORDER BY job_id, position"));
  auto tracks = TRY(tracks_query.collect(
      [](ColumnReader& row) { return std::pair<std::int64_t, std::string>(row.integer(0), row.text(1)); }));
  // Rows arrive by position, so appending restores the recorded track order; rows without a job
  // are skipped.
  for (auto& [job_id, path] : tracks) {
    if (auto job = by_id.find(job_id); job != by_id.end()) job->second->track_paths.push_back(std::move(path));
  }
  return jobs;
}

Status remove_album_file_job(const std::filesystem::path& db_path, std::int64_t id) {
  return in_transaction(db_path, [id](Connection& connection) -> Status {
    // Both deletes share one transaction, so a failure cannot leave a job without its tracks.
    TRY(connection.execute("DELETE FROM album_file_job_tracks WHERE job_id = ?1", id));
    TRY(connection.execute("DELETE FROM album_file_jobs WHERE id = ?1", id));
    return {};
  });
}

}  // namespace dusklane::db
