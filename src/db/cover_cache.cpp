/*
 * Answers whether a path is in the tracks table by probing for one row on a connection opened for
 * the call.
 */
#include "db/cover_cache.hpp"

#include "db/database.hpp"

namespace dusklane::db {

Result<bool> is_library_track(const std::filesystem::path& db_path, std::string_view path) {
  auto row = TRY(query_optional_row(
      db_path, "SELECT 1 FROM tracks WHERE path = ?1 LIMIT 1", [](ColumnReader&) { return true; }, path));
  return row.has_value();
}

}  // namespace dusklane::db
