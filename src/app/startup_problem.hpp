#pragma once

// When the library database cannot be used at start-up: what is wrong with
// it, how the window tells the user, and the one change the user may ask
// for (keeping the file aside). Nothing here changes the file by itself.

#include <filesystem>
#include <optional>
#include <string>

#include "platform/error.hpp"
#include "shell/notice_page.hpp"

namespace dusklane {

enum class StartupProblemKind { empty, damaged, newer, not_a_file, unwritable };

struct StartupProblem {
  StartupProblemKind kind;
  std::filesystem::path db_path;
  std::string reason;  // the failure as text; empty when nothing failed yet
};

// The choices the notice offers, as the ids its buttons hand back.
inline constexpr std::string_view kChoiceQuit = "quit";
inline constexpr std::string_view kChoiceRetry = "retry";
inline constexpr std::string_view kChoiceStartNew = "start";
inline constexpr std::string_view kChoiceKeepAside = "aside";

// A library file the program must not start on without asking first: one
// of 0 bytes, which SQLite would silently turn into a new, empty library.
std::optional<StartupProblem> library_file_problem(const std::filesystem::path& db_path);

// Why the setup step failed, judged by a look at the library file.
StartupProblem diagnose_setup_failure(const std::filesystem::path& db_path, const Error& error);

// The window's notice: what happened, the file, and what the user can do.
shell::NoticePage startup_notice_page(const StartupProblem& problem);

// Renames the library file, and the files SQLite keeps beside it, to a new
// name in the same folder ("library.sqlite.kept-<UTC time>"); answers the
// new path of the library file. An existing file is never replaced.
Result<std::filesystem::path> keep_library_aside(const std::filesystem::path& db_path);

}  // namespace dusklane
