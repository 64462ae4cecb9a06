#pragma once

// Deleting per-track rows whose track has left the library. Each helper runs
// one statement on the caller's connection, inside the caller's transaction.
// Rows keyed by a server track reference ("tessan-track:...") are never
// library paths and are always kept.

#include "db/sqlite.hpp"
#include "platform/error.hpp"

namespace dusklane::db {

Status prune_orphaned_playlist_tracks_tx(Connection& connection);
Status prune_orphaned_track_metadata_overrides_tx(Connection& connection);
Status prune_orphaned_track_loudness_tx(Connection& connection);
Status prune_orphaned_track_bpm_analysis_tx(Connection& connection);

// The four in the order of a scan and of the playlist load: playlist
// entries, overrides, loudness, tempo.
Status prune_all_orphans_tx(Connection& connection);
// Whether prune_all_orphans_tx() may find rows to delete: each table's keys
// are matched against the library's paths in one ordered pass, in a read
// transaction of its own (not inside the caller's). A yes may be wrong, a
// no never is. Far cheaper than the deletes' lookup per row, and it takes no
// write lock, so a load with nothing to prune writes nothing.
Result<bool> orphans_may_exist(Connection& connection);
// The four in the order of a root removal and of the dotfile purge:
// overrides, playlist entries, loudness, tempo.
Status prune_all_orphans_after_removal_tx(Connection& connection);

}  // namespace dusklane::db
