#pragma once

// Counts the rows this process changes in the tables the library is read
// from (tracks, their overrides, album genres, playlists), so that a library
// kept in memory can tell whether the store still holds what it loaded, and
// whether a change was its own edit or somebody else's.

#include <cstdint>

struct sqlite3;

namespace dusklane::db {

struct LibraryRowChanges {
  std::uint64_t in_process = 0;      // by every thread
  std::uint64_t on_this_thread = 0;  // by the calling thread

  // The changes made by other threads since `before` on this thread.
  std::uint64_t by_others_since(const LibraryRowChanges& before) const {
    return (in_process - before.in_process) - (on_this_thread - before.on_this_thread);
  }
};

LibraryRowChanges library_row_changes();

// Makes `db` count its changes to the library's tables; every connection
// the store opens does.
void count_library_row_changes(sqlite3* db);

}  // namespace dusklane::db
