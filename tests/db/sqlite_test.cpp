/*
 * Runs the SQLite wrapper against real database files: which storage classes a column read
 * accepts, how errors are worded, when a transaction takes effect and when a change watch reports.
 * Connections opened in one test share the fixture's file, while separate tests get separate
 * folders. A failed column read is kept in the ColumnReader, so the tests read first and then ask
 * ok() or take_error().
 */
#include "db/sqlite.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "db/change_watch.hpp"
#include "store_fixture.hpp"

namespace dusklane::db {
namespace {

using testing::StoreTest;

class SqliteTest : public StoreTest {
 protected:
  // Moves the connection out of the result, so the caller owns it. Tests that need only plain SQL
  // skip init() and create their own table.
  Connection open() {
    auto connection = Connection::open(db());
    EXPECT_TRUE(connection) << connection.error().full_text();
    return std::move(*connection);
  }
};

// Each storage class against each way of reading a column.
TEST_F(SqliteTest, ColumnReadingRules) {
  Connection connection = open();
  // In the last column, c3 opens a two-byte UTF-8 sequence that 28 cannot continue; the cast keeps
  // the bytes and changes only the storage class.
  auto statement = connection.prepare("SELECT 'text', 7, 2.5, NULL, x'00ff', CAST(x'c328' AS TEXT)");
  ASSERT_TRUE(statement);
  ASSERT_TRUE(statement->step().value());

  // Each flag is the ok() expected after that read. NULL passes only the optional reads, and an
  // integer may be read as a float but a real not as an integer.
  struct Case {
    int column;
    bool text_ok, optional_text_ok, integer_ok, optional_integer_ok, f32_ok, optional_f64_ok;
  };
  const Case cases[] = {
      {0, true, true, false, false, false, false},    // TEXT
      {1, false, false, true, true, true, true},      // INTEGER
      {2, false, false, false, false, true, true},    // REAL
      {3, false, true, false, true, false, true},     // NULL
      {4, false, false, false, false, false, false},  // BLOB
      {5, false, false, false, false, false, false},  // TEXT that is not UTF-8
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.column);
    // A reader keeps its first error, so every check takes a new one; a shared reader would stay
    // failed after the first refusal.
    auto check = [&](bool expected, auto read) {
      ColumnReader row = statement->columns();
      read(row);
      EXPECT_EQ(row.ok(), expected);
    };
    check(c.text_ok, [&](ColumnReader& row) { row.text(c.column); });
    check(c.optional_text_ok, [&](ColumnReader& row) { row.optional_text(c.column); });
    check(c.integer_ok, [&](ColumnReader& row) { row.integer(c.column); });
    check(c.optional_integer_ok, [&](ColumnReader& row) { row.optional_integer(c.column); });
    check(c.f32_ok, [&](ColumnReader& row) { row.real_f32(c.column); });
    check(c.optional_f64_ok, [&](ColumnReader& row) { row.optional_f64(c.column); });
  }

  ColumnReader row = statement->columns();
  // A refused read still returns a value, here 0, so only the reader's error tells it from a
  // stored 0.
  EXPECT_EQ(row.integer(2), 0);
  auto error = row.take_error();
  ASSERT_TRUE(error);
  // The column has no alias, so SQLite names it after its expression, 2.5.
  EXPECT_EQ(error_text(*error), "Invalid column type Real at index: 2, name: 2.5");
  EXPECT_EQ(statement->columns().real_f32(1), 7.0f);
}

// Text is checked for UTF-8 eight bytes at a time while it is ASCII; a
// bad byte anywhere, in a full word or in the tail, still fails the read.
// text_view() gives the stored bytes unchecked.
TEST_F(SqliteTest, TextIsCheckedForUtf8Everywhere) {
  Connection connection = open();
  // Column 2 has eight ASCII bytes and then a stray 80, column 3 has ff at offset 11, and column 4
  // ends in the middle of a two-byte sequence. Column 1 shows that valid non-ASCII text passes.
  auto statement = connection.prepare(
      "SELECT 'plain ascii text, long enough for words', 'ascii then café and more', "
      "CAST(x'616263646566676880' AS TEXT), CAST(x'6162636465666768696a6bff6c' AS TEXT), "
      "CAST(x'61c3' AS TEXT), 7");
  ASSERT_TRUE(statement);
  ASSERT_TRUE(statement->step().value());
  const bool valid[] = {true, true, false, false, false};
  for (int column = 0; column < 5; ++column) {
    ColumnReader row = statement->columns();
    row.text(column);
    EXPECT_EQ(row.ok(), valid[column]) << column;
  }
  ColumnReader row = statement->columns();
  EXPECT_EQ(row.text_view(2), std::string_view("abcdefgh\x80"));
  // An integer gives nullopt from text_view() without recording an error, which is why ok() still
  // holds below.
  EXPECT_EQ(row.text_view(5), std::nullopt);
  EXPECT_TRUE(row.ok());
}

TEST_F(SqliteTest, FirstFailingColumnIsTheRowsError) {
  Connection connection = open();
  auto statement = connection.prepare("SELECT NULL AS a, 'x' AS b");
  ASSERT_TRUE(statement);
  // Both reads fail, and the later failure must not replace the first. The 0 returned for the row
  // is dropped, since collect() reports the error instead.
  auto rows = statement->collect([](ColumnReader& row) {
    row.text(0);
    row.integer(1);
    return 0;
  });
  ASSERT_FALSE(rows);
  EXPECT_EQ(error_text(rows.error()), "Invalid column type Null at index: 0, name: a");
}

TEST_F(SqliteTest, FirstRowOfAnEmptyResultIsTheNoRowsError) {
  Connection connection = open();
  auto statement = connection.prepare("SELECT 1 WHERE 0");
  ASSERT_TRUE(statement);
  auto row = statement->first_row([](ColumnReader& columns) { return columns.integer(0); });
  ASSERT_FALSE(row);
  EXPECT_EQ(error_text(row.error()), "Query returned no rows");
  EXPECT_TRUE(row.error().is_no_rows());
}

TEST_F(SqliteTest, UncommittedTransactionIsRolledBack) {
  Connection connection = open();
  ASSERT_TRUE(connection.execute_batch("CREATE TABLE t (v INTEGER)"));
  {
    // Leaves the scope without commit(), so the destructor must roll back; SQLite does not nest
    // BEGIN, and the next block starts a transaction on the same connection.
    auto transaction = Transaction::begin(connection);
    ASSERT_TRUE(transaction);
    ASSERT_TRUE(connection.execute("INSERT INTO t (v) VALUES (?1)", 1));
  }
  {
    auto transaction = Transaction::begin(connection);
    ASSERT_TRUE(transaction);
    ASSERT_TRUE(connection.execute("INSERT INTO t (v) VALUES (?1)", 2));
    ASSERT_TRUE(transaction->commit());
  }
  // Had the first insert survived, the result would hold both values instead of only 2.
  auto values = connection.prepare("SELECT group_concat(v) FROM t");
  ASSERT_TRUE(values);
  EXPECT_EQ(values->first_row([](ColumnReader& row) { return row.text(0); }).value(), "2");
}

TEST_F(SqliteTest, StatementErrorsAreSqlitesMessages) {
  Connection connection = open();
  // SQLite resolves table names while preparing, so this error comes before any step.
  auto missing = connection.prepare("SELECT * FROM nowhere");
  ASSERT_FALSE(missing);
  EXPECT_EQ(error_text(missing.error()), "no such table: nowhere");

  ASSERT_TRUE(connection.execute_batch("CREATE TABLE t (v INTEGER NOT NULL)"));
  // nullopt is bound as NULL, so the statement prepares and the constraint fails only when it
  // runs.
  auto refused = connection.execute("INSERT INTO t (v) VALUES (?1)", std::nullopt);
  ASSERT_FALSE(refused);
  EXPECT_EQ(error_text(refused.error()), "NOT NULL constraint failed: t.v");
}

TEST_F(SqliteTest, OpeningFailures) {
  // SQLite can create a missing file but not the folders above it.
  auto missing_folder = Connection::open(folder_.path() / "no" / "such" / "library.sqlite");
  ASSERT_FALSE(missing_folder);
  EXPECT_EQ(error_text(missing_folder.error()), "unable to open database file");

  // The explicit length, 7 + 1 + 7 = 15, keeps the NUL inside the string; without it the string
  // would end at "library".
  auto nul = Connection::open(std::string("library\0.sqlite", 15));
  ASSERT_FALSE(nul);
  EXPECT_EQ(error_text(nul.error()), "Database path contains a NUL byte");
}

// A watch sees commits of other connections, and only those.
TEST_F(SqliteTest, ChangeWatchSeesCommitsOfOtherConnections) {
  init();
  // The watch is opened after init(), so the schema's own commits do not count as changes.
  auto watch = ChangeWatch::open(db());
  ASSERT_TRUE(watch) << watch.error().full_text();
  Connection other = open();
  ASSERT_TRUE(other.execute_batch("SELECT count(*) FROM tracks"));
  EXPECT_FALSE(watch->changed().value());
  {
    auto transaction = Transaction::begin(other);
    ASSERT_TRUE(transaction);
    ASSERT_TRUE(other.execute_batch("CREATE TABLE scratch (x)"));
    EXPECT_FALSE(watch->changed().value()) << "not committed yet";
    ASSERT_TRUE(transaction->commit());
  }
  EXPECT_TRUE(watch->changed().value());
  EXPECT_TRUE(watch->changed().value()) << "stays changed";
}

}  // namespace
}  // namespace dusklane::db
