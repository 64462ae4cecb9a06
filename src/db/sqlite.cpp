/*
 * Wraps the SQLite C API in owning types. A Connection owns the handle and the change counter, and
 * the Statements it prepares borrow both, so they must be gone before it closes. A Transaction
 * sends its BEGIN, COMMIT and ROLLBACK through the connection's batch call, and a ColumnReader
 * turns the columns of the current row into checked values. Bind and column errors are kept when
 * they happen and surface later, so calls can be chained. Batches, steps, resets and finalizes
 * also notify the counter.
 */
#include "db/sqlite.hpp"

#include <sqlite3.h>

#include <cstring>

#include "db/library_changes.hpp"
#include "platform/text.hpp"


namespace dusklane::db {
namespace {

// NOMUTEX turns off SQLite's own locking of the handle, so a connection and its statements must
// not be used by two threads at once. With URI, a name that starts with "file:" is read as a URI.
constexpr int kOpenFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
// A statement that meets another connection's lock keeps retrying for up to 5 seconds before it
// fails as busy.
constexpr int kBusyTimeoutMs = 5000;

Error error_of(sqlite3* db) { return Error(db ? sqlite3_errmsg(db) : "out of memory"); }

const char* storage_class_name(int type) {
  switch (type) {
    case SQLITE_INTEGER: return "Integer";
    case SQLITE_FLOAT: return "Real";
    case SQLITE_TEXT: return "Text";
    case SQLITE_BLOB: return "Blob";
    default: return "Null";
  }
}

// Most stored text is ASCII, which is valid UTF-8 and is checked eight
// bytes at a time.
bool is_ascii(std::string_view text) {
  // The top bit of each of the eight bytes, which is set only in non-ASCII bytes. A text of 11
  // bytes is checked as one word and then three single bytes.
  constexpr std::uint64_t kHighBits = 0x8080808080808080u;
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + i, 8);
    if (word & kHighBits) return false;
  }
  for (; i < text.size(); ++i) {
    if (static_cast<unsigned char>(text[i]) >= 0x80) return false;
  }
  return true;
}

}  // namespace

Error no_rows_error() { return Error("Query returned no rows", ErrorCause::no_rows); }

// ---- Connection ------------------------------------------------------------

Result<Connection> Connection::open(const std::filesystem::path& path) {
  const std::string& name = path.native();
  // c_str() would end at the NUL, and SQLite would open a file with a shorter name.
  if (name.find('\0') != std::string::npos) {
    return fail("Database path contains a NUL byte");
  }
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(name.c_str(), &db, kOpenFlags, nullptr);
  if (rc != SQLITE_OK) {
    // A failed open usually still returns a handle. The message belongs to it, so it is copied
    // before the close.
    Error error = error_of(db);
    sqlite3_close(db);
    return fail(std::move(error));
  }
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  return Connection(db);
}

// The counter lives on the heap, so the pointer held by statements stays valid when the Connection
// object is moved.
Connection::Connection(sqlite3* db) : db_(db), changes_(std::make_unique<LibraryChangeCounter>(db)) {}

Connection::Connection(Connection&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)), changes_(std::move(other.changes_)) {}

// The old handle is closed while its counter still exists. Statements prepared on the old
// connection must already be finalized, as an open one makes sqlite3_close refuse.
Connection& Connection::operator=(Connection&& other) noexcept {
  if (this != &other) {
    if (db_) sqlite3_close(db_);
    db_ = std::exchange(other.db_, nullptr);
    changes_ = std::move(other.changes_);
  }
  return *this;
}

Connection::~Connection() {
  // Every statement is finalized by its own destructor first, so a plain
  // close always succeeds.
  if (db_) sqlite3_close(db_);
}

Result<Statement> Connection::prepare(Sql sql) {
  sqlite3_stmt* stmt = nullptr;
  // Only the first statement in the text is compiled; several at once need execute_batch().
  if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
    return fail(last_error());
  }
  return Statement(db_, stmt, changes_.get());
}

Status Connection::execute_batch(Sql sql) {
  const int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr);
  // Notified even on failure, because statements earlier in the batch may already have taken
  // effect.
  changes_->after_statement();
  if (rc != SQLITE_OK) return fail(last_error());
  return {};
}

std::int64_t Connection::changes() const { return sqlite3_changes64(db_); }

std::int64_t Connection::last_insert_rowid() const { return sqlite3_last_insert_rowid(db_); }

Error Connection::last_error() const { return error_of(db_); }

// ---- Statement -------------------------------------------------------------

Statement::Statement(Statement&& other) noexcept
    : db_(other.db_),
      stmt_(std::exchange(other.stmt_, nullptr)),
      changes_(other.changes_),
      bind_error_(std::move(other.bind_error_)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    // The old statement is finalized while db_ and changes_ still belong to it; overwriting stmt_
    // first would leak it.
    finalize();
    db_ = other.db_;
    stmt_ = std::exchange(other.stmt_, nullptr);
    changes_ = other.changes_;
    bind_error_ = std::move(other.bind_error_);
  }
  return *this;
}

Statement::~Statement() { finalize(); }

// A statement that returns rows from a write commits when it is reset or
// finalized, not at its last row.
void Statement::finalize() {
  // A moved-from statement holds null and must not notify the counter a second time.
  if (!stmt_) return;
  sqlite3_finalize(std::exchange(stmt_, nullptr));
  changes_->after_statement();
}

namespace {
// Keeps the first failure and copies its message at once, since a later bind on the same handle
// would replace it. step() reports it.
template <class Bind>
void checked_bind(sqlite3* db, std::optional<Error>& slot, Bind bind) {
  if (bind() != SQLITE_OK && !slot) slot = error_of(db);
}
}  // namespace

Statement& Statement::bind(int index, std::int64_t value) {
  checked_bind(db_, bind_error_, [&] { return sqlite3_bind_int64(stmt_, index, value); });
  return *this;
}

Statement& Statement::bind(int index, double value) {
  checked_bind(db_, bind_error_, [&] { return sqlite3_bind_double(stmt_, index, value); });
  return *this;
}

// SQLITE_TRANSIENT makes SQLite copy the text during the call, so the view may die right after it.
Statement& Statement::bind(int index, std::string_view value) {
  checked_bind(db_, bind_error_, [&] {
    // An empty view may have no data pointer, which SQLite would bind as NULL.
    return sqlite3_bind_text64(stmt_, index, value.data() ? value.data() : "", value.size(), SQLITE_TRANSIENT,
                               SQLITE_UTF8);
  });
  return *this;
}

Statement& Statement::bind(int index, std::nullopt_t) {
  checked_bind(db_, bind_error_, [&] { return sqlite3_bind_null(stmt_, index); });
  return *this;
}

Result<bool> Statement::step() {
  // A statement with a failed bind is not run: SQLite would treat the unset parameter as NULL.
  if (bind_error_) return fail(*bind_error_);
  const int rc = sqlite3_step(stmt_);
  changes_->after_statement();
  switch (rc) {
    case SQLITE_ROW: return true;
    case SQLITE_DONE: return false;
    default: return fail(error_of(db_));
  }
}

// Rows are dropped. The statement is not reset at the end, so call reset() before binding it
// again, as a loop of inserts must.
Status Statement::run() {
  while (TRY(step())) {
  }
  return {};
}

void Statement::reset() {
  sqlite3_reset(stmt_);
  changes_->after_statement();
  // Without this, a parameter left unbound in the next round would keep its previous value.
  sqlite3_clear_bindings(stmt_);
  bind_error_.reset();
}

// ---- Transaction -----------------------------------------------------------

Result<Transaction> Transaction::begin(Connection& connection) {
  // DEFERRED takes no lock yet, so a busy database shows up at the first read or write instead.
  // The transaction keeps a pointer to the connection object, which must stay in place until it
  // ends.
  TRY(connection.execute_batch("BEGIN DEFERRED"));
  return Transaction(connection);
}

Transaction::Transaction(Transaction&& other) noexcept : connection_(std::exchange(other.connection_, nullptr)) {}

Transaction::~Transaction() {
  // Autocommit is back on when SQLite has already rolled back by itself, as it can on a full disk;
  // another ROLLBACK would then fail.
  if (connection_ && !sqlite3_get_autocommit(connection_->handle())) {
    (void)connection_->execute_batch("ROLLBACK");
  }
}

// Success clears connection_, so this must not be called again after it, nor on a moved-from
// transaction.
Status Transaction::commit() {
  Connection* connection = connection_;
  auto committed = connection->execute_batch("COMMIT");
  // A failed COMMIT leaves the transaction open; the destructor rolls it back.
  if (committed) connection_ = nullptr;
  return committed;
}

// ---- ColumnReader ----------------------------------------------------------

void ColumnReader::type_error(int column) {
  // The first error wins, and later reads return defaults. Reading a NULL as text in column 2,
  // "path", gives "Invalid column type Null at index: 2, name: path".
  if (error_) return;
  const char* name = sqlite3_column_name(stmt_, column);
  std::string message = "Invalid column type ";
  message += storage_class_name(sqlite3_column_type(stmt_, column));
  message += " at index: " + std::to_string(column) + ", name: " + (name ? name : "?");
  error_ = Error(std::move(message));
}

std::optional<std::string> ColumnReader::read_text(int column, int type) {
  if (type != SQLITE_TEXT) {
    type_error(column);
    return std::nullopt;
  }
  // The text is fetched before its length, so that the byte count belongs to the UTF-8 form.
  const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  std::string_view text(data ? data : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)));
  if (!is_ascii(text) && !text::is_valid_utf8(text)) {
    const char* name = sqlite3_column_name(stmt_, column);
    error_ = Error("Invalid UTF-8 text at index: " + std::to_string(column) + ", name: " + (name ? name : "?"));
    return std::nullopt;
  }
  return std::string(text);
}

// Borrows SQLite's buffer, so the view ends with the next step, reset or finalize. Unlike text(),
// it records no error and does not check the UTF-8.
std::optional<std::string_view> ColumnReader::text_view(int column) const {
  if (sqlite3_column_type(stmt_, column) != SQLITE_TEXT) return std::nullopt;
  const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  return std::string_view(data ? data : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)));
}

// An empty string can mean a stored empty text or a failed read; only error_ tells them apart.
std::string ColumnReader::text(int column) {
  if (error_) return std::string();
  return read_text(column, sqlite3_column_type(stmt_, column)).value_or(std::string());
}

std::optional<std::string> ColumnReader::optional_text(int column) {
  if (error_) return std::nullopt;
  const int type = sqlite3_column_type(stmt_, column);
  if (type == SQLITE_NULL) return std::nullopt;
  return read_text(column, type);
}

std::optional<std::int64_t> ColumnReader::read_integer(int column, int type) {
  // No conversion is made: a 3.0 stored as a real is an error, not 3.
  if (type != SQLITE_INTEGER) {
    type_error(column);
    return std::nullopt;
  }
  return sqlite3_column_int64(stmt_, column);
}

std::int64_t ColumnReader::integer(int column) {
  if (error_) return 0;
  return read_integer(column, sqlite3_column_type(stmt_, column)).value_or(0);
}

std::optional<std::int64_t> ColumnReader::optional_integer(int column) {
  if (error_) return std::nullopt;
  const int type = sqlite3_column_type(stmt_, column);
  if (type == SQLITE_NULL) return std::nullopt;
  return read_integer(column, type);
}

float ColumnReader::real_f32(int column) {
  if (error_) return 0.0f;
  const int type = sqlite3_column_type(stmt_, column);
  if (type == SQLITE_FLOAT) return static_cast<float>(sqlite3_column_double(stmt_, column));
  // Whole numbers may be stored as integers, so both classes are accepted. Above 2^24 a float
  // rounds: 16777217 becomes 16777216.
  if (type == SQLITE_INTEGER) return static_cast<float>(sqlite3_column_int64(stmt_, column));
  type_error(column);
  return 0.0f;
}

std::optional<double> ColumnReader::optional_f64(int column) {
  if (error_) return std::nullopt;
  const int type = sqlite3_column_type(stmt_, column);
  // NULL is a valid absence and sets no error, while text or a blob does.
  if (type == SQLITE_NULL) return std::nullopt;
  if (type == SQLITE_FLOAT) return sqlite3_column_double(stmt_, column);
  if (type == SQLITE_INTEGER) return static_cast<double>(sqlite3_column_int64(stmt_, column));
  type_error(column);
  return std::nullopt;
}

}  // namespace dusklane::db
