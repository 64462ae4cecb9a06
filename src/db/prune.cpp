#include "db/prune.hpp"

#include "db/try.hpp"

namespace dusklane::db {

Status prune_orphaned_playlist_tracks_tx(Connection& connection) {
  return connection.execute_batch(
      "DELETE FROM playlist_tracks WHERE NOT EXISTS (SELECT 1 FROM tracks WHERE path = track_path) "
      "AND substr(track_path, 1, 13) <> 'tessan-track:'");
}

Status prune_orphaned_track_metadata_overrides_tx(Connection& connection) {
  return connection.execute_batch(
      "DELETE FROM track_metadata_overrides WHERE NOT EXISTS (SELECT 1 FROM tracks WHERE path = track_path) "
      "AND substr(track_path, 1, 13) <> 'tessan-track:'");
}

Status prune_orphaned_track_loudness_tx(Connection& connection) {
  return connection.execute_batch(
      "DELETE FROM track_loudness WHERE NOT EXISTS (SELECT 1 FROM tracks WHERE path = track_path) "
      "AND substr(track_path, 1, 13) <> 'tessan-track:'");
}

Status prune_orphaned_track_bpm_analysis_tx(Connection& connection) {
  return connection.execute_batch(
      "DELETE FROM track_bpm_analysis WHERE NOT EXISTS (SELECT 1 FROM tracks WHERE path = track_path) "
      "AND substr(track_path, 1, 13) <> 'tessan-track:'");
}

Status prune_all_orphans_tx(Connection& connection) {
  DL_CHECK(prune_orphaned_playlist_tracks_tx(connection));
  DL_CHECK(prune_orphaned_track_metadata_overrides_tx(connection));
  DL_CHECK(prune_orphaned_track_loudness_tx(connection));
  return prune_orphaned_track_bpm_analysis_tx(connection);
}

Status prune_all_orphans_after_removal_tx(Connection& connection) {
  DL_CHECK(prune_orphaned_track_metadata_overrides_tx(connection));
  DL_CHECK(prune_orphaned_playlist_tracks_tx(connection));
  DL_CHECK(prune_orphaned_track_loudness_tx(connection));
  return prune_orphaned_track_bpm_analysis_tx(connection);
}

}  // namespace dusklane::db
