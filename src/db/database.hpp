#pragma once

// Opening the library database. Every store operation opens its connection
// here, so none of them reads or writes a file whose schema is newer than
// this program knows; plus the one-call forms most operations are made of.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "db/sqlite.hpp"
#include "platform/error.hpp"

namespace dusklane::db {

// The database's file name in the app data directory, and the files SQLite
// may keep beside it while it is open.
inline constexpr std::string_view kDatabaseFileName = "library.sqlite";
inline constexpr std::string_view kDatabaseSideFiles[] = {"library.sqlite-shm", "library.sqlite-wal"};

// The schema this program writes, kept in the file's `PRAGMA user_version`.
// Files from before the version was stamped hold 0.
inline constexpr std::int64_t kSchemaVersion = 3;

// The schema version stamped in the file (0 for a new or unstamped file).
Result<std::int64_t> read_schema_version(Connection& connection);

// Opens the database at `db_path` (see Connection::open) and refuses a file
// stamped with a schema newer than kSchemaVersion before anything is
// written, so a newer program's data survives running an older one.
Result<Connection> open_database(const std::filesystem::path& db_path);

// What a look at the database file finds. The file is only read (opened
// as immutable: no lock, no journal), never changed.
enum class DatabaseFileState {
  missing,
  not_a_file,    // a folder or another non-file is in its place
  unreadable,    // it cannot be looked at (permissions, an I/O error)
  empty,         // 0 bytes: SQLite would start a new database in it
  damaged,       // not an SQLite database, or one that fails its check
  newer_schema,  // sound, but written by a newer program
  sound,
};
DatabaseFileState inspect_database_file(const std::filesystem::path& db_path);

// Operations that run on a connection of their own, opened for the call and
// closed before it returns.

template <class... Args>
Status execute_single(const std::filesystem::path& db_path, Sql sql, const Args&... args) {
  auto connection = TRY(open_database(db_path));
  TRY(connection.execute(sql, args...));
  return {};
}

// Runs `body(Connection&)` (which returns a Status) in one deferred
// transaction and commits; a failing body is rolled back.
template <class Body>
Status in_transaction(const std::filesystem::path& db_path, Body body) {
  auto connection = TRY(open_database(db_path));
  auto transaction = TRY(Transaction::begin(connection));
  TRY(body(connection));
  return transaction.commit();
}

template <class Map, class... Args>
auto query_optional_row(const std::filesystem::path& db_path, Sql sql, Map map, const Args&... args)
    -> Result<std::optional<decltype(map(std::declval<ColumnReader&>()))>> {
  auto connection = TRY(open_database(db_path));
  auto statement = TRY(connection.prepare(sql));
  statement.bind_all(args...);
  return statement.optional_row(std::move(map));
}

template <class Map, class... Args>
auto query_rows(const std::filesystem::path& db_path, Sql sql, Map map, const Args&... args)
    -> Result<std::vector<decltype(map(std::declval<ColumnReader&>()))>> {
  auto connection = TRY(open_database(db_path));
  auto statement = TRY(connection.prepare(sql));
  statement.bind_all(args...);
  return statement.collect(std::move(map));
}

}  // namespace dusklane::db
