#pragma once

// Counts the changes this process makes to the tables the library is read
// from (tracks, their overrides, album genres, playlists), so that a library
// kept in memory can tell whether the store still holds what it loaded, and
// whether a change was its own edit or somebody else's.
//
// A transaction that changes those tables counts twice: when it writes its
// first such row, and again once it has ended. A reader sees a commit only
// after it happened, so a library read before the commit is older than the
// count taken after it, however the two threads interleave.

#include <cstdint>

struct sqlite3;

namespace dusklane::db {

struct LibraryRowChanges {
  std::uint64_t in_process = 0;      // by every thread
  std::uint64_t on_this_thread = 0;  // by the calling thread
  std::uint64_t unfinished = 0;      // transactions that changed library rows and have not ended yet

  // The changes made by other threads since `before` on this thread.
  std::uint64_t by_others_since(const LibraryRowChanges& before) const {
    return (in_process - before.in_process) - (on_this_thread - before.on_this_thread);
  }
};

LibraryRowChanges library_row_changes();

// Counts one connection's changes; every connection the store opens has one.
// It lives at a fixed address for as long as the connection is open, since
// SQLite keeps a pointer to it.
class LibraryChangeCounter {
 public:
  explicit LibraryChangeCounter(sqlite3* db);
  LibraryChangeCounter(const LibraryChangeCounter&) = delete;
  LibraryChangeCounter& operator=(const LibraryChangeCounter&) = delete;
  // Closing the connection ends (rolls back) a transaction left open.
  ~LibraryChangeCounter() { transaction_ended(); }

  // Called after every statement the connection ran, whichever way it went:
  // once SQLite is back in autocommit mode, a transaction that changed
  // library rows has committed or rolled back.
  void after_statement();

 private:
  static void on_row_change(void* counter, int, const char*, const char* table, long long);
  void transaction_ended();

  sqlite3* db_;
  bool changed_in_transaction_ = false;
};

}  // namespace dusklane::db
