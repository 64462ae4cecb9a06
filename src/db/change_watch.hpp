#pragma once

#include <cstdint>
#include <filesystem>

#include "db/sqlite.hpp"
#include "platform/error.hpp"

namespace dusklane::db {

// Tells whether anything was committed to the store since the watch was
// opened, through a connection of its own that never writes. Use it from one
// thread at a time.
class ChangeWatch {
 public:
  static Result<ChangeWatch> open(const std::filesystem::path& db_path);

  // True once another connection has committed since open().
  Result<bool> changed();

 private:
  ChangeWatch(Connection connection, std::int64_t version) : connection_(std::move(connection)), version_(version) {}

  Connection connection_;
  std::int64_t version_;
};

}  // namespace dusklane::db
