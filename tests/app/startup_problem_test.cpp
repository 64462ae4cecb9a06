// An unusable library file at start-up: what the window offers for each kind
// of fault, and keeping a file aside without ever replacing another.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>

#include "app/startup_problem.hpp"

namespace dusklane {
namespace {
namespace fs = std::filesystem;

// Gives each test an empty folder. `db()` only names the library file and does not create it, so a
// test begins with the file missing and arranges the fault itself.
class StartupProblemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("dusklane-startup-problem-" + std::to_string(::getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  fs::path db() const { return folder_ / "library.sqlite"; }
  static void write(const fs::path& file, const std::string& bytes) { std::ofstream(file, std::ios::binary) << bytes; }
  static std::string read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  std::set<std::string> names() const {
    std::set<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder_)) found.insert(entry.path().filename().string());
    return found;
  }

  fs::path folder_;
};

// Gives the ids in the order of the page's actions, so comparing them also checks which choice
// comes first.
std::vector<std::string> action_ids(const StartupProblem& problem) {
  std::vector<std::string> ids;
  for (const auto& action : startup_notice_page(problem).actions) ids.push_back(action.id);
  return ids;
}

TEST_F(StartupProblemTest, EachFaultOffersItsWayOnAndQuitting) {
  // Every row passes this same error, so the differing kinds can only come from what lies at the
  // path: 3000 bytes of 'x' are `damaged`, a missing file is `unwritable`.
  const Error failure("Unable to initialize SQLite database");
  const struct {
    const char* name;
    std::function<void(const fs::path&)> arrange;
    StartupProblemKind kind;
    std::string choice;
  } cases[] = {
      {"damaged", [](const fs::path& db) { write(db, std::string(3000, 'x')); }, StartupProblemKind::damaged, "aside"},
      {"folder", [](const fs::path& db) { fs::create_directory(db); }, StartupProblemKind::not_a_file, "retry"},
      {"missing: writing failed", [](const fs::path&) {}, StartupProblemKind::unwritable, "retry"},
      {"empty", [](const fs::path& db) { write(db, ""); }, StartupProblemKind::empty, "start"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The row before may have left a file or a folder here, and `remove_all` clears either one or
    // does nothing.
    fs::remove_all(db());
    c.arrange(db());
    const StartupProblem problem = diagnose_setup_failure(db(), failure);
    EXPECT_EQ(problem.kind, c.kind);
    EXPECT_EQ(action_ids(problem), (std::vector<std::string>{c.choice, "quit"}));
    const auto page = startup_notice_page(problem);
    // Fatal, because the checks below index the first two paragraphs.
    ASSERT_GE(page.paragraphs.size(), 2u);
    EXPECT_EQ(page.paragraphs[0], "Unable to initialize SQLite database");
    EXPECT_EQ(page.paragraphs[1], "Library file: " + db().string());
  }
}

TEST_F(StartupProblemTest, OnlyAnEmptyFileStopsTheStartBeforeTheSetUp) {
  // A missing file is no problem at this point, so a first start can go on and create it.
  EXPECT_FALSE(library_file_problem(db()));
  write(db(), "");
  const auto problem = library_file_problem(db());
  ASSERT_TRUE(problem);
  EXPECT_EQ(problem->kind, StartupProblemKind::empty);
  EXPECT_EQ(action_ids(*problem), (std::vector<std::string>{"start", "quit"}));
  // One byte is enough to pass, although "x" is no database. This check does not judge the
  // content; such a file is left for the set-up to reject.
  write(db(), "x");
  EXPECT_FALSE(library_file_problem(db()));
}

TEST_F(StartupProblemTest, KeepingAsideTakesTheSideFilesAlongAndNeverReplacesAFile) {
  write(db(), "first");
  write(folder_ / "library.sqlite-wal", "first log");
  const auto first = keep_library_aside(db());
  ASSERT_TRUE(first) << first.error().full_text();
  EXPECT_TRUE(first->filename().string().starts_with("library.sqlite.kept-"));
  EXPECT_EQ(read(*first), "first");
  // The side file keeps its ending after the new name, library.sqlite.kept-...-wal, so it still
  // belongs to the kept database.
  EXPECT_EQ(read(first->string() + "-wal"), "first log");
  EXPECT_FALSE(fs::exists(db()));

  // Kept again at once: most often within the same second as the first.
  write(db(), "second");
  const auto second = keep_library_aside(db());
  ASSERT_TRUE(second) << second.error().full_text();
  // Had both calls chosen the same name, the second would have replaced the first library.
  EXPECT_NE(*second, *first);
  EXPECT_EQ(read(*first), "first");
  EXPECT_EQ(read(*second), "second");
  // The three names are the first library, its log and the second library. Nothing is left under
  // the original name, and the second had no side file to bring along.
  EXPECT_EQ(names().size(), 3u);

  fs::remove(*second);
  // The second call already moved the library away, so nothing is at its path and the result is an
  // error, not an invented name.
  EXPECT_FALSE(keep_library_aside(db())) << "there was nothing to keep";
}

}  // namespace
}  // namespace dusklane
