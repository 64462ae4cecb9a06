#pragma once

// A fresh database in a temporary folder, with an in-memory secret store and
// a raw connection for arranging and checking rows directly.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "db/database.hpp"
#include "db/scans.hpp"
#include "db/schema.hpp"
#include "db/sqlite.hpp"
#include "platform/secret/memory_secret_store.hpp"

namespace dusklane::db::testing {

class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "dusklane-db-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

class StoreTest : public ::testing::Test {
 protected:
  // A database path with no file yet.
  std::filesystem::path db() const { return folder_.path() / kDatabaseFileName; }

  void init() {
    auto done = init_database(db(), secrets_);
    ASSERT_TRUE(done) << done.error().full_text();
  }

  // Runs SQL that arranges or breaks the database for a test.
  void sql(Sql statements) {
    auto connection = Connection::open(db());
    ASSERT_TRUE(connection);
    auto done = connection->execute_batch(statements);
    ASSERT_TRUE(done) << done.error().full_text();
  }

  // The single text (or NULL) a one-row query yields.
  std::optional<std::string> text_of(Sql query) {
    auto connection = Connection::open(db());
    EXPECT_TRUE(connection);
    auto statement = connection->prepare(query);
    EXPECT_TRUE(statement) << statement.error().full_text();
    auto value = statement->first_row([](ColumnReader& row) { return row.optional_text(0); });
    EXPECT_TRUE(value) << value.error().full_text();
    return value ? *value : std::nullopt;
  }

  std::int64_t count_of(Sql query) {
    auto connection = Connection::open(db());
    EXPECT_TRUE(connection);
    auto count = query_count(*connection, query);
    EXPECT_TRUE(count) << count.error().full_text();
    return count.value_or(-1);
  }

  // Column 0 of every row as text (queries build it with || and quote()).
  std::vector<std::string> rows_of(Sql query) {
    auto connection = Connection::open(db());
    EXPECT_TRUE(connection);
    auto statement = connection->prepare(query);
    EXPECT_TRUE(statement) << statement.error().full_text();
    auto rows = statement->collect([](ColumnReader& row) { return row.text(0); });
    EXPECT_TRUE(rows) << rows.error().full_text();
    return rows.value_or(std::vector<std::string>());
  }

  // A scanned file with the few tags most tests need.
  static Track file(std::string path, std::string title = "Title", std::optional<std::string> artist = "Artist",
                    std::optional<std::string> album = "Album") {
    Track track;
    track.path = std::move(path);
    track.title = std::move(title);
    track.artist = std::move(artist);
    track.album = std::move(album);
    return track;
  }

  void scan(std::string_view root, const std::vector<Track>& tracks) {
    auto done = replace_tracks(db(), root, tracks);
    ASSERT_TRUE(done) << done.error().full_text();
  }

  TempFolder folder_;
  secret::MemorySecretStore secrets_;
};

}  // namespace dusklane::db::testing
