/*
 * Lays out a current data directory and legacy ones as siblings under a temporary root, runs the
 * migration and compares everything the current directory then holds. migrate_legacy_app_data is
 * given only the current path and the identifiers, so it has to find the legacy directories beside
 * the current one. Whether library.sqlite exists decides what happens: it makes a legacy directory
 * a source, and in the current directory it stops the copying.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "app/legacy_migration.hpp"

namespace dusklane {
namespace {
namespace fs = std::filesystem;

// Order counts: when both directories hold a database, the earlier identifier is the one copied
// from.
constexpr std::string_view kLegacy[] = {"org.example.first", "org.example.second"};

// Folder contents as name -> bytes.
using Files = std::map<std::string, std::string>;

struct Case {
  const char* name;
  Files current;  // the current app data directory before the migration
  Files first;    // the first legacy directory (absent when empty)
  Files second;
  Files expected;  // the current directory afterwards
};

void write_files(const fs::path& dir, const Files& files) {
  // Runs for an empty map too, which is how a case gets a current directory that exists but holds
  // nothing.
  fs::create_directories(dir);
  for (const auto& [name, bytes] : files) std::ofstream(dir / name, std::ios::binary) << bytes;
}

Files read_files(const fs::path& dir) {
  Files files;
  for (const auto& entry : fs::directory_iterator(dir)) {
    std::ifstream in(entry.path(), std::ios::binary);
    files[entry.path().filename().string()] = {std::istreambuf_iterator<char>(in), {}};
  }
  return files;
}

class LegacyMigration : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("dusklane-legacy-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
  }
  void TearDown() override { fs::remove_all(root_); }
  fs::path root_;
};

TEST_F(LegacyMigration, CopiesTheFirstLegacyDatabaseOnlyWhileNoneExists) {
  const Files full{{"library.sqlite", "db1"}, {"library.sqlite-wal", "wal1"}, {"library.sqlite-shm", "shm1"}};
  // In the stray log case two rules meet: no library.sqlite is present, so the copy goes ahead,
  // yet the -wal already there keeps its bytes and only the main file and the -shm arrive.
  const Case cases[] = {
      {"first legacy database copied whole", {}, full, {}, full},
      {"only the second holds one", {}, {}, {{"library.sqlite", "db2"}}, {{"library.sqlite", "db2"}}},
      {"both hold one: the first wins",
       {},
       {{"library.sqlite", "db1"}},
       {{"library.sqlite", "db2"}},
       {{"library.sqlite", "db1"}}},
      {"a database already here: nothing copied", {{"library.sqlite", "mine"}}, full, {}, {{"library.sqlite", "mine"}}},
      {"no log files: only the main file", {}, {{"library.sqlite", "db1"}}, {}, {{"library.sqlite", "db1"}}},
      {"a stray log stays, the rest is copied",
       {{"library.sqlite-wal", "stray"}},
       full,
       {},
       {{"library.sqlite", "db1"}, {"library.sqlite-wal", "stray"}, {"library.sqlite-shm", "shm1"}}},
      {"log files without a database are no source", {}, {{"library.sqlite-wal", "wal1"}}, {}, {}},
  };
  for (const auto& c : cases) {
    // SetUp runs once for the whole test, not per case, so files of the case before are cleared
    // here.
    fs::remove_all(root_);
    const fs::path current = root_ / "org.example.current";
    write_files(current, c.current);
    // Skipped when empty, since write_files would create the directory and the case is meant to
    // have none.
    if (!c.first.empty()) write_files(root_ / kLegacy[0], c.first);
    if (!c.second.empty()) write_files(root_ / kLegacy[1], c.second);

    migrate_legacy_app_data(current, kLegacy);
    EXPECT_EQ(read_files(current), c.expected) << c.name;
  }
}

TEST_F(LegacyMigration, AnIdentifierThatIsTheCurrentDirectoryIsSkipped) {
  const fs::path current = root_ / std::string(kLegacy[0]);
  write_files(current, {});
  write_files(root_ / kLegacy[1], {{"library.sqlite", "db2"}});
  migrate_legacy_app_data(current, kLegacy);
  EXPECT_EQ(read_files(current), (Files{{"library.sqlite", "db2"}}));
}

TEST_F(LegacyMigration, AFailedCopyCostsOnlyThatFile) {
  const fs::path current = root_ / "org.example.current";
  write_files(current, {});
  write_files(root_ / kLegacy[0], {{"library.sqlite", "db1"}, {"library.sqlite-wal", "wal1"}});
  // A directory where a log file should be cannot be copied.
  fs::create_directories(root_ / kLegacy[0] / "library.sqlite-shm");

  ::testing::internal::CaptureStderr();
  migrate_legacy_app_data(current, kLegacy);
  const std::string diagnostics = ::testing::internal::GetCapturedStderr();

  EXPECT_EQ(read_files(current), (Files{{"library.sqlite", "db1"}, {"library.sqlite-wal", "wal1"}}));
  // Only the start is compared, because what follows this prefix is the reason for the failure,
  // whose wording depends on the system.
  EXPECT_TRUE(diagnostics.starts_with("Failed to migrate legacy app data from " +
                                      (root_ / kLegacy[0] / "library.sqlite-shm").string() + " to " +
                                      (current / "library.sqlite-shm").string() + ": "))
      << diagnostics;
}

}  // namespace
}  // namespace dusklane
