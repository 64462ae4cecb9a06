// The real program over a library file it cannot use: the window says why,
// names the file and offers what can be done; nothing is changed until the
// user chooses, and the chosen way leads into the program.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <thread>

#include "e2e/program_under_webdriver.hpp"
#include "platform/process.hpp"

namespace dusklane::e2e {
namespace {
namespace fs = std::filesystem;
using nlohmann::json;

constexpr const char* kKeepAside = "Keep it aside and start a new library";

struct ProblemCase {
  const char* name;
  std::function<void(const fs::path& db)> damage;
  const char* heading;
  const char* reason;  // part of the reason shown; "" when none is
  const char* choice;
  // Runs before the choice is made (e.g. the user clearing the way).
  std::function<void(const fs::path& db)> before_choice = {};
};

void PrintTo(const ProblemCase& c, std::ostream* out) { *out << c.name; }

void write_file(const fs::path& file, const std::string& bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << bytes;
}

std::string random_bytes(std::size_t size) {
  std::mt19937 generator(36);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(generator() & 0xff);
  return bytes;
}

void run_sqlite(const fs::path& db, const std::string& sql) {
  fs::create_directories(db.parent_path());
  process::Command command;
  command.argv = {"sqlite3", db.string(), sql};
  auto output = process::run(std::move(command));
  ASSERT_TRUE(output && output->status.success()) << (output ? output->stderr_bytes : output.error().full_text());
}

const ProblemCase kCases[] = {
    {"RandomBytes", [](const fs::path& db) { write_file(db, random_bytes(64 * 1024)); }, "The library cannot be opened",
     "file is not a database", kKeepAside},
    {"NewerSchema",
     [](const fs::path& db) {
       run_sqlite(db, "CREATE TABLE settings (key TEXT, value TEXT); PRAGMA user_version = 99;");
     },
     "The library cannot be opened", "written by a newer version", kKeepAside},
    {"EmptyFile", [](const fs::path& db) { write_file(db, ""); }, "The library file is empty", "",
     "Start a new library"},
    {"FolderInItsPlace", [](const fs::path& db) { fs::create_directories(db / "inside"); },
     "The library cannot be opened", "Unable to initialize SQLite database", "Try again",
     [](const fs::path& db) { fs::remove_all(db); }},
    {"DataFolderCannotBeMade",
     [](const fs::path& db) { write_file(db.parent_path(), "a file where the program's folder goes"); },
     "The library cannot be opened", "Unable to create app data directory", "Try again",
     [](const fs::path& db) { fs::remove(db.parent_path()); }},
};

class LibraryFileProblem : public ProgramUnderWebDriver, public ::testing::WithParamInterface<ProblemCase> {
 protected:
  void prepare() override {
    ASSERT_NO_FATAL_FAILURE(GetParam().damage(db()));
    before_ = snapshot();
  }

  fs::path db() const { return root_ / "home/.local/share/org.dusklane.audiolibrary/library.sqlite"; }

  // The window starts on the program's page and is sent to the notice when
  // the library cannot be used. A script that runs across that navigation
  // can take the driver's session down with it on a busy machine, so the
  // notice is waited for by the window's address, which runs no script.
  void wait_for_notice_page() {
    constexpr const char* kNoticeAddress = "dusklane://localhost/__notice/index.html";
    std::string last;  // what the window showed last, or why it could not say
    for (int attempt = 0; attempt < 900; ++attempt) {
      auto url = session_->current_url();
      if (url && *url == kNoticeAddress) return;
      last = url ? *url : url.error().full_text();
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    FAIL() << "the window never went to " << kNoticeAddress << "; last: " << last;
  }

  // What is at the library's place: its bytes, or a mark for a non-file.
  std::string snapshot() const {
    if (fs::is_directory(db())) return "<folder>";
    if (!fs::exists(db())) return "<nothing>";
    return read_text(db());
  }

  std::string before_;
};

TEST_P(LibraryFileProblem, TheWindowSaysWhyAndTheUsersChoiceLeadsIntoTheProgram) {
  const ProblemCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(wait_for_notice_page());
  wait_for_text(".notice-heading", c.heading);
  wait_for_text(".notice-text", "Library file: " + db().string());
  if (*c.reason) wait_for_text(".notice-text", c.reason);
  save_screenshot(std::string("startup-problem-") + c.name + ".png");
  EXPECT_TRUE(snapshot() == before_) << "changed before the user chose";

  if (c.before_choice) c.before_choice(db());
  ASSERT_TRUE(click(".notice-action", c.choice));
  wait_for_text(".brand-title", "Dusklane Audio Library");
  const json state = invoke("bootstrap_app_state");
  ASSERT_TRUE(state.contains("ok")) << state.dump();
  EXPECT_EQ(state["ok"]["bootstrap"]["library"]["track_count"], 0);
  EXPECT_TRUE(fs::is_regular_file(db()));

  if (std::string(c.choice) == kKeepAside) {
    // The old file sits beside the new one, as it was, and the note names it.
    fs::path kept;
    for (const auto& entry : fs::directory_iterator(db().parent_path())) {
      if (entry.path().filename().string().starts_with("library.sqlite.kept-")) kept = entry.path();
    }
    ASSERT_FALSE(kept.empty()) << "nothing was kept";
    EXPECT_TRUE(read_text(kept) == before_) << kept << " differs from the file it was";
    wait_for_text(".shell-note", "The old library file was kept as " + kept.filename().string() + ".");
    save_screenshot(std::string("startup-problem-") + c.name + "-after.png");
  }

  ASSERT_TRUE(session_->close_window());
  EXPECT_EQ(wait_for_exit_status(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, LibraryFileProblem, ::testing::ValuesIn(kCases),
                         [](const auto& test) { return std::string(test.param.name); });

using ProgramWithLibrary = ProgramUnderWebDriver;

// A library cut short: the file the program itself wrote, truncated.
TEST_F(ProgramWithLibrary, ATruncatedLibraryIsShownAndQuittingLeavesItAsItWas) {
  const fs::path db = root_ / "home/.local/share/org.dusklane.audiolibrary/library.sqlite";
  std::string before;
  ASSERT_NO_FATAL_FAILURE(restart([&] {
    fs::resize_file(db, fs::file_size(db) / 2);
    before = read_text(db);
  }));
  wait_for_text(".notice-heading", "The library cannot be opened");
  wait_for_text(".notice-text", "The file is damaged");
  save_screenshot("startup-problem-truncated.png");
  // Pressed once the script has returned: the window goes with it (and
  // the driver may report the script as failed).
  (void)session_->execute(R"JS(
    const quit = Array.from(document.querySelectorAll('.notice-action')).find((b) => b.textContent === 'Quit');
    setTimeout(() => quit.click(), 0);
  )JS");
  EXPECT_EQ(wait_for_exit_status(), 1);
  EXPECT_EQ(read_text(db), before);
}

// The window carries the program's icon.
TEST_F(ProgramUnderWebDriver, TheWindowHasTheProgramsIcon) {
  wait_for_text(".brand-title", "Dusklane Audio Library");
  process::Command command;
  command.argv = {"xprop", "-name", "Dusklane Audio Library", "_NET_WM_ICON"};
  auto output = process::run(std::move(command));
  ASSERT_TRUE(output) << output.error().full_text();
  // 32 x 32 pixels follow the size.
  EXPECT_NE(output->stdout_bytes.find("_NET_WM_ICON(CARDINAL) = \tIcon (32 x 32):"), std::string::npos)
      << output->stdout_bytes << output->stderr_bytes;
}

}  // namespace
}  // namespace dusklane::e2e
