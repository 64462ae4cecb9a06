#include "db/change_watch.hpp"

#include "db/database.hpp"

namespace dusklane::db {
namespace {

// SQLite changes this number for a connection whenever another connection
// commits to the same database.
Result<std::int64_t> data_version(Connection& connection) {
  auto statement = TRY(connection.prepare("PRAGMA data_version"));
  return statement.first_row([](ColumnReader& row) { return row.integer(0); });
}

}  // namespace

Result<ChangeWatch> ChangeWatch::open(const std::filesystem::path& db_path) {
  auto connection = TRY(open_database(db_path));
  const std::int64_t version = TRY(data_version(connection));
  return ChangeWatch(std::move(connection), version);
}

Result<bool> ChangeWatch::changed() { return TRY(data_version(connection_)) != version_; }

}  // namespace dusklane::db
