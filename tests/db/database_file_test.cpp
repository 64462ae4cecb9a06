// A look at the library file before the program starts on it: every kind of
// unusable file is told apart, and looking changes nothing.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "store_fixture.hpp"

namespace dusklane::db {
namespace {
namespace fs = std::filesystem;

using testing::StoreTest;

class DatabaseFileTest : public StoreTest {
 protected:
  std::string bytes() {
    std::ifstream in(db(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // Replaces the whole file. The temporary stream is closed at the end of the statement, so the
  // bytes are written out before the file is inspected; an empty string still creates the file.
  void write(const std::string& bytes) { std::ofstream(db(), std::ios::binary) << bytes; }
};

TEST_F(DatabaseFileTest, TellsTheKindsOfFileApartWithoutChangingThem) {
  // The header-only case passes the length 16 because the header ends in a NUL byte, which a
  // string built without a length would lose.
  const struct {
    const char* name;
    std::function<void()> arrange;
    DatabaseFileState state;
  } cases[] = {
      {"missing", [] {}, DatabaseFileState::missing},
      {"folder", [this] { fs::create_directory(db()); }, DatabaseFileState::not_a_file},
      {"empty", [this] { write(""); }, DatabaseFileState::empty},
      {"text", [this] { write(std::string(5000, 'x')); }, DatabaseFileState::damaged},
      {"header only", [this] { write(std::string("SQLite format 3\0", 16)); }, DatabaseFileState::damaged},
      {"truncated",
       [this] {
         init();
         // 400 rows of 900 random bytes are about 360 kB, so cutting the file in half takes away
         // pages the database still refers to.
         sql("CREATE TABLE filler (x BLOB); "
             "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400) "
             "INSERT INTO filler SELECT randomblob(900) FROM n;");
         fs::resize_file(db(), fs::file_size(db()) / 2);
       },
       DatabaseFileState::damaged},
      {"newer",
       [this] {
         init();
         sql("PRAGMA user_version = 99");
       },
       DatabaseFileState::newer_schema},
      {"sound", [this] { init(); }, DatabaseFileState::sound},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one path, and one of them leaves a folder there, hence remove_all.
    fs::remove_all(db());
    c.arrange();
    // A missing file or a folder has no bytes to compare; for those only the state and the entry
    // count are checked.
    const bool file = fs::is_regular_file(db());
    const std::string before = file ? bytes() : "";
    const auto changed_at = file ? fs::last_write_time(db()) : fs::file_time_type();
    // Counts the entries of the parent folder, so a journal or WAL file left by the inspection
    // would show.
    const auto entries = std::distance(fs::directory_iterator(db().parent_path()), fs::directory_iterator());

    EXPECT_EQ(inspect_database_file(db()), c.state);
    if (file) {
      EXPECT_EQ(bytes(), before);
      EXPECT_EQ(fs::last_write_time(db()), changed_at);
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(db().parent_path()), fs::directory_iterator()), entries)
        << "a file was made beside it";
  }
}

}  // namespace
}  // namespace dusklane::db
