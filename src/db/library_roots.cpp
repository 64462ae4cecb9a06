/*
 * Keeps the registered library folders and removes the tracks that belong to them. A root's text
 * becomes a RootMembership, whose fields feed both the range in the SQL deletion and the in-memory
 * test, so the two must keep agreeing. Functions that take a database path open the store
 * themselves; those that take a Connection work inside whatever transaction the caller has open.
 * Both removals prune orphaned rows after deleting tracks and before committing.
 */
#include "db/library_roots.hpp"

#include "db/database.hpp"
#include "db/prune.hpp"
#include "db/sqlite.hpp"
#include "platform/text.hpp"

namespace dusklane::db {

RootMembership::RootMembership(std::string_view root) : exact(root) {
  std::string_view base = root;
  while (base.ends_with('/')) base.remove_suffix(1);
  // "/music/" and "/music" both give the prefix "/music/" and the bound "/music0". For "/" the
  // base is empty, which gives "/" and "0".
  prefix = std::string(base) + "/";
  prefix_bound = std::string(base) + "0";  // the byte after "/"
}

// The slash that ends `prefix` keeps siblings out: the root "/music" does not hold
// "/music2/a.flac".
bool RootMembership::contains(std::string_view path) const { return path == exact || path.starts_with(prefix); }

Status check_library_root(std::string_view root) {
  if (text::is_blank(root)) return fail("Library folder path cannot be empty");
  return {};
}

// Paths below the root are the range [prefix, prefix_bound) in byte order,
// which also lets SQLite use the unique index on `path`.
constexpr Sql kDeleteTracksUnderRoot = "DELETE FROM tracks WHERE path = ?1 OR (path >= ?2 AND path < ?3)";

Status delete_tracks_under_root_tx(Connection& connection, const RootMembership& root) {
  TRY(connection.execute(kDeleteTracksUnderRoot, root.exact, root.prefix, root.prefix_bound));
  return {};
}

Status insert_or_update_library_root(const std::filesystem::path& db_path, std::string_view root) {
  TRY(check_library_root(root));
  auto connection = TRY(open_database(db_path));
  TRY(connection.execute("INSERT OR IGNORE INTO library_roots (path) VALUES (?1)", root));
  return {};
}

Result<std::vector<std::string>> read_library_roots(Connection& connection) {
  auto statement = TRY(connection.prepare("SELECT path FROM library_roots ORDER BY path ASC"));
  return statement.collect([](ColumnReader& row) { return row.text(0); });
}

Result<std::vector<std::string>> list_library_roots(const std::filesystem::path& db_path) {
  auto connection = TRY(open_database(db_path));
  return read_library_roots(connection);
}

Status remove_library_root(const std::filesystem::path& db_path, std::string_view root) {
  TRY(check_library_root(root));
  return in_transaction(db_path, [&](Connection& connection) -> Status {
    TRY(delete_tracks_under_root_tx(connection, RootMembership(root)));
    TRY(connection.execute("DELETE FROM library_roots WHERE path = ?1", root));
    return prune_all_orphans_after_removal_tx(connection);
  });
}

bool is_dotfile_track(std::string_view path, const std::vector<RootMembership>& roots) {
  const RootMembership* innermost = nullptr;
  for (const RootMembership& root : roots) {
    if (!root.contains(path)) continue;
    // With the roots "/m" and "/m/.x", the path "/m/.x/a.flac" lies in both; the longer prefix
    // wins and leaves "a.flac", which is not hidden. With "/m" alone, ".x/a.flac" is left, which
    // is.
    if (!innermost || root.prefix.size() > innermost->prefix.size()) innermost = &root;
  }
  if (!innermost) return path.find("/.") != std::string_view::npos;
  // Such a path can be one byte shorter than `prefix` ("/m" against "/m/"), and substr would then
  // throw.
  if (path == innermost->exact) return false;
  const std::string_view below = path.substr(innermost->prefix.size());
  return below.starts_with('.') || below.find("/.") != std::string_view::npos;
}

Result<std::uint64_t> purge_dotfile_tracks(const std::filesystem::path& db_path) {
  auto connection = TRY(open_database(db_path));
  auto transaction = TRY(Transaction::begin(connection));

  auto root_texts = TRY(read_library_roots(connection));
  std::vector<RootMembership> roots;
  for (const std::string& root : root_texts) {
    // An empty root would get the prefix "/" and claim every absolute path.
    if (!text::is_blank(root)) roots.emplace_back(root);
  }

  auto paths_statement = TRY(connection.prepare("SELECT path FROM tracks"));
  // All paths are collected first, so no row is deleted under a running SELECT.
  auto paths = TRY(paths_statement.collect([](ColumnReader& row) { return row.text(0); }));

  auto delete_track = TRY(connection.prepare("DELETE FROM tracks WHERE path = ?1"));
  std::uint64_t deleted = 0;
  for (const std::string& path : paths) {
    if (!is_dotfile_track(path, roots)) continue;
    delete_track.reset();
    TRY(delete_track.bind_all(path).run());
    ++deleted;
  }
  TRY(prune_all_orphans_after_removal_tx(connection));
  TRY(transaction.commit());
  return deleted;
}

}  // namespace dusklane::db
