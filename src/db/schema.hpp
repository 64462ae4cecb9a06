#pragma once

// The schema with its migrations, and the small helpers other store modules
// share.

#include <cstdint>
#include <filesystem>
#include <string>

#include "db/sqlite.hpp"
#include "platform/error.hpp"
#include "platform/secret/secret_store.hpp"

namespace dusklane::db {

// Creates the database at `db_path` or brings an older one up to date:
// tables, seeded settings, column migrations and data fix-ups, the steps of
// a schema version upgrade (one transaction, with the version stamp), then
// moves a clear-text server password and the shared entry of older versions
// into the saved server's entry in `secrets`, and scrubs the password from
// the cached server library. Runs statement by statement otherwise. A file of a newer schema is refused untouched
// (see open_database).
Status init_database(const std::filesystem::path& db_path,
                     secret::SecretStore& secrets = secret::session_secret_store());

// The first column of the first row of `sql` as an integer.
Result<std::int64_t> query_count(Connection& connection, Sql sql);

// The current UTC time from SQLite, as YYYY-MM-DDTHH:MM:SSZ.
Result<std::string> current_timestamp(const std::filesystem::path& db_path);

}  // namespace dusklane::db
