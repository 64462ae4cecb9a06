/*
 * Opens the library database for the store and classifies a database file without changing it.
 * Both paths read the stamped schema version through the same helper and compare it with
 * kSchemaVersion. The inspection goes from cheap file-system tests to the header bytes and only
 * then to SQLite, and the first test that fails decides the state.
 */
#include "db/database.hpp"

#include <cstring>
#include <fstream>

namespace dusklane::db {
namespace {

// A read-only, immutable SQLite URI of `path`: nothing is locked, no journal
// or side file is made, and the file is left as it is.
std::string immutable_uri(const std::filesystem::path& path) {
  std::string uri = "file:";
  const std::filesystem::path absolute = std::filesystem::absolute(path);
  for (const char c : absolute.native()) {
    // In a URI, '?' would start the parameters, '#' would end the path and '%' would start an
    // escape, so these three are written as hex: '#' is 0x23 and becomes "%23".
    if (c == '%' || c == '?' || c == '#') {
      static constexpr char kHex[] = "0123456789ABCDEF";
      uri += {'%', kHex[(c >> 4) & 0xf], kHex[c & 0xf]};
    } else {
      uri += c;
    }
  }
  return uri + "?mode=ro&immutable=1";
}

bool has_sqlite_header(const std::filesystem::path& path) {
  static constexpr char kHeader[] = "SQLite format 3";  // with its NUL: 16 bytes
  char header[sizeof kHeader] = {};
  std::ifstream in(path, std::ios::binary);
  in.read(header, sizeof header);
  // A file shorter than 16 bytes fails on the count, before its bytes are compared.
  return in.gcount() == sizeof header && std::memcmp(header, kHeader, sizeof header) == 0;
}

}  // namespace

Result<std::int64_t> read_schema_version(Connection& connection) {
  auto statement = TRY(connection.prepare("PRAGMA user_version"));
  return statement.first_row([](ColumnReader& row) { return row.integer(0); });
}

DatabaseFileState inspect_database_file(const std::filesystem::path& db_path) {
  namespace fs = std::filesystem;
  std::error_code error;
  const auto status = fs::status(db_path, error);
  // Tested before the error code, which may also be set when the path does not exist; the other
  // order could report a missing file as unreadable.
  if (status.type() == fs::file_type::not_found) return DatabaseFileState::missing;
  if (error) return DatabaseFileState::unreadable;
  if (status.type() != fs::file_type::regular) return DatabaseFileState::not_a_file;
  const auto size = fs::file_size(db_path, error);
  if (error || !std::ifstream(db_path, std::ios::binary)) return DatabaseFileState::unreadable;
  if (size == 0) return DatabaseFileState::empty;
  if (!has_sqlite_header(db_path)) return DatabaseFileState::damaged;

  auto connection = Connection::open(immutable_uri(db_path));
  if (!connection) return DatabaseFileState::damaged;
  const auto version = read_schema_version(*connection);
  if (!version) return DatabaseFileState::damaged;
  // Decided before the content check, so a file stamped 4 gives newer_schema without quick_check
  // being run.
  if (*version > kSchemaVersion) return DatabaseFileState::newer_schema;
  auto check = connection->prepare("PRAGMA quick_check(1)");
  if (!check) return DatabaseFileState::damaged;
  const auto verdict = check->first_row([](ColumnReader& row) { return row.text(0); });
  // quick_check gives a single row "ok" when it finds nothing; otherwise its first row describes a
  // problem.
  return verdict && *verdict == "ok" ? DatabaseFileState::sound : DatabaseFileState::damaged;
}

Result<Connection> open_database(const std::filesystem::path& db_path) {
  auto connection = TRY(Connection::open(db_path));
  const std::int64_t version = TRY(read_schema_version(connection));
  if (version > kSchemaVersion) {
    return fail(
        "The library database was written by a newer version of Dusklane Audio Library "
        "(schema " +
        std::to_string(version) + "; this version reads up to " + std::to_string(kSchemaVersion) + ")");
  }
  return connection;
}

}  // namespace dusklane::db
