#pragma once

// A recursive directory walk that never follows a symbolic link below its
// root and lets the caller prune the subtree of a directory it was just shown.
// Entries come in directory-read order; the walk imposes no order of its own.

#include <cerrno>
#include <functional>
#include <string>
#include <string_view>

namespace dusklane::library {

enum class EntryType { file, directory, symlink, other };

struct WalkEntry {
  int depth = 0;                      // 0 for the root itself
  std::string_view path;              // the root text, then "/" and the names below it
  std::string_view name;              // the last component (the whole root text at depth 0)
  EntryType type = EntryType::other;  // of the entry itself, links not followed
  int dir_fd = -1;                    // an open descriptor of the folder holding the entry (-1 for the root)
};

enum class WalkStep { enter, skip_subtree };

struct WalkError {
  std::string_view path;
  int error = 0;  // errno
};

struct WalkCallbacks {
  // Called for every entry; for a directory, skip_subtree prunes it.
  std::function<WalkStep(const WalkEntry&)> on_entry;
  // Called for an entry that could not be examined or a folder that could
  // not be opened or read to its end.
  std::function<void(const WalkError&)> on_error;
};

// Walks `root`. A root that is a symbolic link is followed; nothing below it is.
void walk(const std::string& root, const WalkCallbacks& callbacks);

}  // namespace dusklane::library
