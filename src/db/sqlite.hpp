#pragma once

// A thin RAII layer over libsqlite3: one class per C resource (connection,
// prepared statement, open transaction). Errors are SQLite's own messages,
// plus a few checks of our own when reading columns.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/error.hpp"

struct sqlite3;
struct sqlite3_stmt;

namespace dusklane::db {

// A fixed SQL text. The constructor is consteval, so only string literals
// (never text assembled at run time) can become a statement.
class Sql {
 public:
  consteval Sql(const char* text) : text_(text) {}  // NOLINT: implicit on purpose
  const char* c_str() const { return text_; }

 private:
  const char* text_;
};

// The error of a query that had to return a row and returned none.
Error no_rows_error();

class LibraryChangeCounter;
class Statement;

// One open database connection, closed by the destructor.
class Connection {
 public:
  // Opens read-write, creating the file when missing, with URI names
  // accepted and without SQLite's own mutex (a connection stays on the
  // thread that opened it), and a 5-second busy timeout.
  static Result<Connection> open(const std::filesystem::path& path);

  Connection(Connection&& other) noexcept;
  Connection& operator=(Connection&& other) noexcept;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection();

  Result<Statement> prepare(Sql sql);
  // Runs one or more statements without parameters or results.
  Status execute_batch(Sql sql);
  // Prepares, binds the arguments to ?1, ?2, ... and runs the statement to
  // its end; returns the number of rows it changed.
  template <class... Args>
  Result<std::int64_t> execute(Sql sql, const Args&... args);

  std::int64_t changes() const;
  std::int64_t last_insert_rowid() const;

  // The connection's last error message as an Error.
  Error last_error() const;
  sqlite3* handle() const { return db_; }

 private:
  explicit Connection(sqlite3* db);
  sqlite3* db_ = nullptr;
  std::unique_ptr<LibraryChangeCounter> changes_;
};

// The columns of the current row of a statement, read by fixed rules. The
// first failing read is kept; later reads return defaults, so a row mapper
// can read every column and check error() once at the end.
class ColumnReader {
 public:
  explicit ColumnReader(sqlite3_stmt* stmt) : stmt_(stmt) {}

  // TEXT that is valid UTF-8; NULL and any other storage class fail.
  std::string text(int column);
  // As text(), with NULL read as absent.
  std::optional<std::string> optional_text(int column);
  // The bytes of a TEXT value as stored (no UTF-8 check), valid until the
  // statement moves on; none for any other storage class. Never an error.
  std::optional<std::string_view> text_view(int column) const;
  // INTEGER only (REAL fails).
  std::int64_t integer(int column);
  std::optional<std::int64_t> optional_integer(int column);
  // REAL or INTEGER, converted to the nearest float.
  float real_f32(int column);
  // REAL, or INTEGER converted to double; NULL absent.
  std::optional<double> optional_f64(int column);

  bool ok() const { return !error_.has_value(); }
  // The first failing read's error, if any.
  std::optional<Error> take_error() { return std::move(error_); }

 private:
  // Records a wrong-storage-class error for `column` unless one is kept.
  void type_error(int column);
  // The value of a column of storage class `type`, or none with the error
  // recorded when the class is not the one asked for.
  std::optional<std::string> read_text(int column, int type);
  std::optional<std::int64_t> read_integer(int column, int type);

  sqlite3_stmt* stmt_;
  std::optional<Error> error_;
};

// One prepared statement, finalized by the destructor.
class Statement {
 public:
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();

  // Parameters are numbered from 1.
  Statement& bind(int index, std::int64_t value);
  Statement& bind(int index, int value) { return bind(index, std::int64_t{value}); }
  Statement& bind(int index, bool value) { return bind(index, std::int64_t{value ? 1 : 0}); }
  Statement& bind(int index, double value);
  Statement& bind(int index, std::string_view value);
  Statement& bind(int index, const std::string& value) { return bind(index, std::string_view(value)); }
  Statement& bind(int index, const char* value) { return bind(index, std::string_view(value)); }
  Statement& bind(int index, std::nullopt_t);
  template <class T>
  Statement& bind(int index, const std::optional<T>& value) {
    return value ? bind(index, *value) : bind(index, std::nullopt);
  }
  template <class... Args>
  Statement& bind_all(const Args&... args) {
    int index = 0;
    (bind(++index, args), ...);
    return *this;
  }

  // Advances to the next row: true when a row is ready, false at the end.
  Result<bool> step();
  // Steps to the end, ignoring any rows.
  Status run();
  // Makes the statement ready to run again with new bindings.
  void reset();

  ColumnReader columns() const { return ColumnReader(stmt_); }

  // Steps through every row and maps each with `map(ColumnReader&)`, which
  // returns the row's value; the first failing row ends the read.
  // `expected_rows` only sizes the list up front.
  template <class Map>
  auto collect(Map map, std::size_t expected_rows = 0)
      -> Result<std::vector<decltype(map(std::declval<ColumnReader&>()))>>;
  // Maps the first row, or gives none when there is no row.
  template <class Map>
  auto optional_row(Map map) -> Result<std::optional<decltype(map(std::declval<ColumnReader&>()))>>;
  // Maps the first row; no row fails with no_rows_error().
  template <class Map>
  auto first_row(Map map) -> Result<decltype(map(std::declval<ColumnReader&>()))>;

 private:
  friend class Connection;
  Statement(sqlite3* db, sqlite3_stmt* stmt, LibraryChangeCounter* changes) : db_(db), stmt_(stmt), changes_(changes) {}
  Error bind_error_or(Error fallback) const;
  void finalize();

  sqlite3* db_ = nullptr;
  sqlite3_stmt* stmt_ = nullptr;
  LibraryChangeCounter* changes_ = nullptr;  // the connection's
  // A failed bind is reported by the next step.
  std::optional<Error> bind_error_;
};

// A deferred transaction on a connection. It must be committed explicitly;
// if it is still open when destroyed (an early return on error), it is
// rolled back.
class Transaction {
 public:
  static Result<Transaction> begin(Connection& connection);

  Transaction(Transaction&& other) noexcept;
  Transaction& operator=(Transaction&&) = delete;
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  ~Transaction();

  Status commit();

 private:
  explicit Transaction(Connection& connection) : connection_(&connection) {}
  Connection* connection_;
};

template <class... Args>
Result<std::int64_t> Connection::execute(Sql sql, const Args&... args) {
  auto statement = TRY(prepare(sql));
  statement.bind_all(args...);
  TRY(statement.run());
  return changes();
}

template <class Map>
auto Statement::collect(Map map, std::size_t expected_rows)
    -> Result<std::vector<decltype(map(std::declval<ColumnReader&>()))>> {
  using Row = decltype(map(std::declval<ColumnReader&>()));
  std::vector<Row> rows;
  rows.reserve(expected_rows);
  while (TRY(step())) {
    ColumnReader reader = columns();
    Row row = map(reader);
    if (auto error = reader.take_error()) return fail(std::move(*error));
    rows.push_back(std::move(row));
  }
  return rows;
}

template <class Map>
auto Statement::optional_row(Map map) -> Result<std::optional<decltype(map(std::declval<ColumnReader&>()))>> {
  using Row = decltype(map(std::declval<ColumnReader&>()));
  if (!TRY(step())) return std::optional<Row>();
  ColumnReader reader = columns();
  Row row = map(reader);
  if (auto error = reader.take_error()) return fail(std::move(*error));
  return std::optional<Row>(std::move(row));
}

template <class Map>
auto Statement::first_row(Map map) -> Result<decltype(map(std::declval<ColumnReader&>()))> {
  auto row = TRY(optional_row(std::move(map)));
  if (!row) return fail(no_rows_error());
  return std::move(*row);
}

// Prepares `sql` once and runs it for each path, bound as ?1 with `extra`
// as ?2, ?3, ...
template <class... Extra>
Status run_per_path(Connection& connection, Sql sql, const std::vector<std::string>& paths, const Extra&... extra) {
  auto statement = TRY(connection.prepare(sql));
  for (const std::string& path : paths) {
    statement.reset();
    TRY(statement.bind_all(path, extra...).run());
  }
  return {};
}

}  // namespace dusklane::db
