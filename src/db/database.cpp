#include "db/database.hpp"

namespace dusklane::db {

Result<std::int64_t> read_schema_version(Connection& connection) {
  auto statement = TRY(connection.prepare("PRAGMA user_version"));
  return statement.first_row([](ColumnReader& row) { return row.integer(0); });
}

Result<Connection> open_database(const std::filesystem::path& db_path) {
  auto connection = TRY(Connection::open(db_path));
  const std::int64_t version = TRY(read_schema_version(connection));
  if (version > kSchemaVersion) {
    return fail("The library database was written by a newer version of Dusklane Audio Library "
                "(schema " + std::to_string(version) + "; this version reads up to " +
                std::to_string(kSchemaVersion) + ")");
  }
  return connection;
}

}  // namespace dusklane::db
