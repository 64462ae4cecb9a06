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
std::atomic<std::uint64_t> unfinished_transactions{0};
thread_local std::uint64_t changes_on_this_thread = 0;

void count_change() {
  changes_in_process.fetch_add(1);
  ++changes_on_this_thread;
}

}  // namespace

LibraryRowChanges library_row_changes() {
  // The unfinished count is read first: a transaction that ends between the
  // two reads has raised the change count by then.
  const std::uint64_t unfinished = unfinished_transactions.load();
  return {changes_in_process.load(), changes_on_this_thread, unfinished};
}

LibraryChangeCounter::LibraryChangeCounter(sqlite3* db) : db_(db) { sqlite3_update_hook(db, on_row_change, this); }

// Called for every row a statement inserts, updates or deletes, before its
// transaction ends: one rolled back afterwards is counted too, which only
// ever makes a kept library load again.
void LibraryChangeCounter::on_row_change(void* counter, int, const char*, const char* table, long long) {
  auto& self = *static_cast<LibraryChangeCounter*>(counter);
  if (self.changed_in_transaction_) return;
  if (std::ranges::find(kLibraryTables, std::string_view(table)) == std::end(kLibraryTables)) return;
  self.changed_in_transaction_ = true;
  unfinished_transactions.fetch_add(1);
  count_change();
}

void LibraryChangeCounter::after_statement() {
  if (changed_in_transaction_ && sqlite3_get_autocommit(db_)) transaction_ended();
}

void LibraryChangeCounter::transaction_ended() {
  if (!changed_in_transaction_) return;
  changed_in_transaction_ = false;
  count_change();
  unfinished_transactions.fetch_sub(1);
}

}  // namespace dusklane::db
