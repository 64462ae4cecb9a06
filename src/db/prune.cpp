#include "db/prune.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/track_reference.hpp"

namespace dusklane::db {
namespace {

// A table of per-track rows keyed by track_path.
struct PerTrackTable {
  Sql delete_orphans;  // ?1 is the server track prefix: those rows are never orphans
  Sql keys_in_order;   // the track_path keys, byte-wise ascending
};

constexpr PerTrackTable kPlaylistTracks{
    "DELETE FROM playlist_tracks WHERE NOT EXISTS (SELECT 1 FROM tracks WHERE path = track_path) "
    "AND substr(track_path, 1, length(?1)) <> ?1",
    "SELECT track_path FROM playlist_tracks ORDER BY track_path"};
constexpr PerTrackTable kOverrides{
    "DELETE FROM track_metadata_overrides WHERE NOT EXISTS (SELECT 1 FROM tracks WHERE path = track_path) "
    "AND substr(track_path, 1, length(?1)) <> ?1",
    "SELECT track_path FROM track_metadata_overrides ORDER BY track_path"};
constexpr PerTrackTable kLoudness{
    "DELETE FROM track_loudness WHERE NOT EXISTS (SELECT 1 FROM tracks WHERE path = track_path) "
    "AND substr(track_path, 1, length(?1)) <> ?1",
    "SELECT track_path FROM track_loudness ORDER BY track_path"};
constexpr PerTrackTable kTempo{
    "DELETE FROM track_bpm_analysis WHERE NOT EXISTS (SELECT 1 FROM tracks WHERE path = track_path) "
    "AND substr(track_path, 1, length(?1)) <> ?1",
    "SELECT track_path FROM track_bpm_analysis ORDER BY track_path"};

// The library's text paths in byte order, read on first use. A path of
// another storage class never equals a text key, so it is left out.
class LibraryPaths {
 public:
  explicit LibraryPaths(Connection& connection) : connection_(connection) {}

  Result<const std::vector<std::string>*> get() {
    if (!paths_) {
      auto statement = TRY(connection_.prepare("SELECT path FROM tracks ORDER BY path"));
      std::vector<std::string>& paths = paths_.emplace();
      while (true) {
        auto has_row = TRY(statement.step());
        if (!has_row) break;
        if (auto path = statement.columns().text_view(0)) paths.emplace_back(*path);
      }
    }
    return &*paths_;
  }

 private:
  Connection& connection_;
  std::optional<std::vector<std::string>> paths_;
};

// Whether the table's DELETE of orphans could remove a row: walks its keys
// and the library's paths side by side. A key that is not text is left to
// SQLite's own comparison (the answer is yes). A yes may be wrong, a no
// never is: it needs every key found among the library's paths.
Result<bool> may_hold_orphans(Connection& connection, const PerTrackTable& table, LibraryPaths& library) {
  auto statement = TRY(connection.prepare(table.keys_in_order));
  const std::vector<std::string>* paths = nullptr;
  std::vector<std::string>::const_iterator next;
  while (true) {
    auto has_row = TRY(statement.step());
    if (!has_row) return false;
    const std::optional<std::string_view> key = statement.columns().text_view(0);
    if (!key) return true;
    if (key->starts_with(kBackendTrackPrefix)) continue;
    if (!paths) {
      auto read = TRY(library.get());
      paths = read;
      next = paths->begin();
    }
    // Keys and paths ascend alike: the walk through the paths only moves on.
    while (next != paths->end() && *next < *key) ++next;
    if (next == paths->end() || *next != *key) return true;
  }
}

Status delete_orphans(Connection& connection, const PerTrackTable& table) {
  TRY(connection.execute(table.delete_orphans, kBackendTrackPrefix));
  return {};
}

}  // namespace

Status prune_orphaned_playlist_tracks_tx(Connection& connection) { return delete_orphans(connection, kPlaylistTracks); }

Status prune_orphaned_track_metadata_overrides_tx(Connection& connection) {
  return delete_orphans(connection, kOverrides);
}

Status prune_orphaned_track_loudness_tx(Connection& connection) { return delete_orphans(connection, kLoudness); }

Status prune_orphaned_track_bpm_analysis_tx(Connection& connection) { return delete_orphans(connection, kTempo); }

Status prune_all_orphans_tx(Connection& connection) {
  TRY(prune_orphaned_playlist_tracks_tx(connection));
  TRY(prune_orphaned_track_metadata_overrides_tx(connection));
  TRY(prune_orphaned_track_loudness_tx(connection));
  return prune_orphaned_track_bpm_analysis_tx(connection);
}

Result<bool> orphans_may_exist(Connection& connection) {
  auto reading = TRY(Transaction::begin(connection));
  LibraryPaths library(connection);
  for (const PerTrackTable* table : {&kPlaylistTracks, &kOverrides, &kLoudness, &kTempo}) {
    auto found = TRY(may_hold_orphans(connection, *table, library));
    if (found) return true;
  }
  TRY(reading.commit());
  return false;
}

Status prune_all_orphans_after_removal_tx(Connection& connection) {
  TRY(prune_orphaned_track_metadata_overrides_tx(connection));
  TRY(prune_orphaned_playlist_tracks_tx(connection));
  TRY(prune_orphaned_track_loudness_tx(connection));
  return prune_orphaned_track_bpm_analysis_tx(connection);
}

}  // namespace dusklane::db
