#pragma once

// Library roots and the rule that decides which tracks lie under a root.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "db/sqlite.hpp"
#include "platform/error.hpp"

namespace dusklane::db {

// A root's tracks: the path equal to the root as given, or below the root
// with its trailing "/" removed. Bytes compare exactly; no character of the
// root is special.
struct RootMembership {
  std::string exact;         // the root as given
  std::string prefix;        // the root without trailing "/", plus one "/"
  std::string prefix_bound;  // `prefix` with its final "/" raised to "0"

  explicit RootMembership(std::string_view root);
  bool contains(std::string_view path) const;
};

// A root that is empty or only white space would match every path; the
// store refuses it.
Status check_library_root(std::string_view root);

// Registers a root; a root already registered stays as it is.
Status insert_or_update_library_root(const std::filesystem::path& db_path, std::string_view root);

// The registered roots in ascending byte order.
Result<std::vector<std::string>> list_library_roots(const std::filesystem::path& db_path);

// Forgets a root and every track under it, with the tracks' per-track rows.
Status remove_library_root(const std::filesystem::path& db_path, std::string_view root);

// Deletes the tracks whose path below their root passes through a hidden
// file or folder; returns how many.
Result<std::uint64_t> purge_dotfile_tracks(const std::filesystem::path& db_path);

// On the caller's connection: the registered roots, and the deletion of
// every track under one root.
Result<std::vector<std::string>> read_library_roots(Connection& connection);
Status delete_tracks_under_root_tx(Connection& connection, const RootMembership& root);

// Whether `path` is a dotfile track given the registered roots (the
// innermost root holding the path decides).
bool is_dotfile_track(std::string_view path, const std::vector<RootMembership>& roots);

}  // namespace dusklane::db
