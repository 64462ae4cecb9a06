/*
 * Turns a library file that cannot be used into a StartupProblem, words it as a notice page, and
 * can move the file out of the way. A problem comes either from the check for an empty file or
 * from the diagnosis of a failed set-up, and both kinds go through startup_notice_page(). Its
 * buttons carry choice ids; acting on them is left to the caller, which calls keep_library_aside()
 * for the one that renames.
 */
#include "app/startup_problem.hpp"

#include <fcntl.h>
#include <stdio.h>

#include <algorithm>
#include <cerrno>

#include "db/database.hpp"
#include "platform/time_text.hpp"

namespace dusklane {
namespace fs = std::filesystem;

std::optional<StartupProblem> library_file_problem(const fs::path& db_path) {
  std::error_code error;
  // A missing file is no problem here, as the set-up creates it. When the size cannot be read,
  // file_size() answers the largest value rather than 0, so that case yields no problem either.
  if (!fs::is_regular_file(db_path, error) || fs::file_size(db_path, error) != 0 || error) return std::nullopt;
  return StartupProblem{StartupProblemKind::empty, db_path, {}};
}

StartupProblem diagnose_setup_failure(const fs::path& db_path, const Error& error) {
  // The kind comes from the file as it is now, not from the error, which only supplies the text
  // shown.
  const auto kind = [&] {
    switch (db::inspect_database_file(db_path)) {
      case db::DatabaseFileState::empty: return StartupProblemKind::empty;
      case db::DatabaseFileState::damaged: return StartupProblemKind::damaged;
      case db::DatabaseFileState::newer_schema: return StartupProblemKind::newer;
      case db::DatabaseFileState::not_a_file: return StartupProblemKind::not_a_file;
      case db::DatabaseFileState::missing:
      case db::DatabaseFileState::unreadable:
      case db::DatabaseFileState::sound: break;
    }
    // The file is sound or not there yet: writing it is what failed.
    return StartupProblemKind::unwritable;
  }();
  return {kind, db_path, error.full_text()};
}

shell::NoticePage startup_notice_page(const StartupProblem& problem) {
  struct Wording {
    const char* heading;
    const char* advice;
    std::string_view choice;
    const char* choice_label;
  };
  // The unwritable wording stands after the switch, so every path returns a value.
  const Wording wording = [&]() -> Wording {
    switch (problem.kind) {
      case StartupProblemKind::empty:
        return {"The library file is empty",
                "It is 0 bytes long: the tracks, playlists and settings it held are gone. If you have a copy of "
                "it, quit and put the copy in its place; otherwise start a new library in it.",
                kChoiceStartNew, "Start a new library"};
      case StartupProblemKind::damaged:
        return {"The library cannot be opened",
                "The file is damaged. You can keep it aside under a new name and start with a new library (your "
                "music files are not touched), or quit and put a copy of the file in its place.",
                kChoiceKeepAside, "Keep it aside and start a new library"};
      case StartupProblemKind::newer:
        return {"The library cannot be opened",
                "It was written by a newer version of Dusklane Audio Library. Start that version, or keep the "
                "file aside under a new name and start with a new library.",
                kChoiceKeepAside, "Keep it aside and start a new library"};
      case StartupProblemKind::not_a_file:
        return {"The library cannot be opened",
                "Something other than a file is in its place. Move it away, "
                "then try again.",
                kChoiceRetry, "Try again"};
      case StartupProblemKind::unwritable: break;
    }
    return {"The library cannot be opened",
            "The library cannot be written there. Make its folder writable (and check that the disk has free "
            "space), then try again.",
            kChoiceRetry, "Try again"};
  }();
  shell::NoticePage page{wording.heading, {}, {}};
  // An empty file found before set-up has no reason, so its page holds two paragraphs, the path
  // and the advice; a failure with text adds a third on top.
  if (!problem.reason.empty()) page.paragraphs.push_back(problem.reason);
  if (!problem.db_path.empty()) page.paragraphs.push_back("Library file: " + problem.db_path.string());
  page.paragraphs.emplace_back(wording.advice);
  page.actions = {{std::string(wording.choice), wording.choice_label}, {std::string(kChoiceQuit), "Quit"}};
  return page;
}

namespace {

// Renames without ever replacing what is at `to`. A file system that cannot
// refuse to replace gets a look first.
Status rename_new(const fs::path& from, const fs::path& to) {
  // With RENAME_NOREPLACE the kernel checks and renames in one step; EINVAL is its answer where
  // the file system lacks the flag.
  int result = ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
  if (result != 0 && errno == EINVAL) {
    std::error_code ignored;
    // symlink_status() looks at the link itself, so even a dangling link counts as taken. Setting
    // EEXIST gives the caller the same error as the kernel's own refusal.
    if (fs::exists(fs::symlink_status(to, ignored))) errno = EEXIST;
    else result = ::rename(from.c_str(), to.c_str());
  }
  if (result == 0) return {};
  return fail(Error::os(errno, "Unable to rename " + from.string() + " to " + to.filename().string()));
}

}  // namespace

Result<fs::path> keep_library_aside(const fs::path& db_path) {
  std::string stamp = time_text::now_utc_seconds();  // 2025-01-31T08:05:09Z
  // The example becomes 20250131T080509Z.
  std::erase_if(stamp, [](char c) { return c == '-' || c == ':'; });
  const std::string name = db_path.filename().string();
  // The first try has no suffix and later ones run from "-2" to "-99", so a second library kept
  // within the same second still gets its own name.
  for (int attempt = 1; attempt < 100; ++attempt) {
    const std::string kept = name + ".kept-" + stamp + (attempt == 1 ? std::string() : "-" + std::to_string(attempt));
    const fs::path aside = db_path.parent_path() / kept;
    auto renamed = rename_new(db_path, aside);
    // Only a taken name is worth another try; any other error ends the search.
    if (!renamed && renamed.error().is_os(std::errc::file_exists)) continue;
    if (!renamed) return fail(std::move(renamed.error()));
    // The side files go with it: the write-ahead log may hold part of it.
    for (const std::string_view side : db::kDatabaseSideFiles) {
      const fs::path from = db_path.parent_path() / side;
      std::error_code missing;
      if (!fs::exists(fs::symlink_status(from, missing))) continue;
      // Only the part after the library's name is carried over: beside library.sqlite,
      // "library.sqlite-wal" gives "-wal", added to the new name. SQLite looks for the log under
      // exactly that name when the kept file is opened. Each side name must therefore begin with
      // the library's file name.
      TRY(rename_new(from, aside.string() + std::string(side.substr(name.size()))));
    }
    return aside;
  }
  return fail("Unable to find a free name to keep " + db_path.string() + " aside");
}

}  // namespace dusklane
