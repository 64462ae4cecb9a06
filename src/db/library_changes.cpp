#include "db/library_changes.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <string_view>

namespace dusklane::db {
namespace {

// The tables the library load reads. None is a WITHOUT ROWID table and none
// is emptied by a DELETE without WHERE, the two changes SQLite does not
// report to an update hook.
constexpr std::string_view kLibraryTables[] = {"tracks",    "track_metadata_overrides", "album_primary_genres",
                                               "playlists", "playlist_tracks",          "playlist_rules"};

std::atomic<std::uint64_t> changes_in_process{0};
thread_local std::uint64_t changes_on_this_thread = 0;

// Called for every row a statement inserts, updates or deletes, before its
// transaction ends: a change rolled back afterwards is counted too, which
// only ever makes a kept library load again.
void on_row_change(void*, int, const char*, const char* table, sqlite3_int64) {
  if (std::ranges::find(kLibraryTables, std::string_view(table)) == std::end(kLibraryTables)) return;
  changes_in_process.fetch_add(1, std::memory_order_relaxed);
  ++changes_on_this_thread;
}

}  // namespace

LibraryRowChanges library_row_changes() {
  return {changes_in_process.load(std::memory_order_relaxed), changes_on_this_thread};
}

void count_library_row_changes(sqlite3* db) { sqlite3_update_hook(db, on_row_change, nullptr); }

}  // namespace dusklane::db
