/*
 * Loads, creates and edits the local playlists. A manual playlist has ordered rows in
 * playlist_tracks; a ruled one has a JSON rule in playlist_rules, and its tracks are worked out
 * anew at each load. Loading fills manual playlists row by row and matches all rules together at
 * the end. Track edits refuse ruled playlists and write the whole list again inside one
 * transaction, which also drops blanks and duplicates and renumbers the positions.
 */
#include "db/playlists.hpp"

#include <cstdio>
#include <string>
#include <unordered_set>

#include "db/database.hpp"
#include "db/playlist_rules.hpp"
#include "db/playlists_internal.hpp"
#include "db/prune.hpp"
#include "db/track_rows.hpp"
#include "json/json.hpp"
#include "platform/number_text.hpp"
#include "platform/text.hpp"

namespace dusklane::db {
namespace {

constexpr Sql kPlaylistExists = "SELECT 1 FROM playlists WHERE id = ?1 LIMIT 1";

struct PlaylistRow {
  std::int64_t id = 0;
  std::string name;
  std::string created_at;
  std::string updated_at;
  // Empty when the LEFT JOIN found no rule, which is what marks a playlist as manual.
  std::optional<std::string> rule_json;
};

// Reading or deleting entries for an unknown id succeeds with no rows, so a missing playlist has
// to be asked for explicitly.
Status check_playlist_exists(Connection& connection, std::int64_t playlist_id) {
  auto statement = TRY(connection.prepare(kPlaylistExists));
  statement.bind_all(playlist_id);
  auto found = TRY(statement.step());
  if (!found) return fail("Playlist not found");
  return {};
}

Result<std::string> checked_name(std::string_view name) {
  const std::string_view trimmed = text::trim(name);
  if (trimmed.empty()) return fail("Playlist name cannot be empty");
  return std::string(trimmed);
}

// The entries of a manual playlist that are in the library, in order; one
// statement serves every playlist of a load.
constexpr Sql kManualEntries =
    "SELECT pt.track_path FROM playlist_tracks pt JOIN tracks t ON t.path = pt.track_path "
    "WHERE pt.playlist_id = ?1 ORDER BY pt.position ASC";

Result<std::vector<std::string>> manual_track_paths(Statement& entries, std::int64_t playlist_id) {
  // The statement is shared by the whole load and still stands at the end of the previous
  // playlist's rows; it has to be reset before another id can be bound.
  entries.reset();
  entries.bind_all(playlist_id);
  return entries.collect([](ColumnReader& row) { return row.text(0); });
}

Status prune_before_load(Connection& connection) {
  // Looking first spares a load with nothing to prune the transaction.
  auto found = TRY(orphans_may_exist(connection));
  if (!found) return {};
  auto transaction = TRY(Transaction::begin(connection));
  TRY(prune_all_orphans_tx(connection));
  return transaction.commit();
}

// Opens a transaction for a track edit of one playlist, runs
// `edit(connection, id)` and commits.
template <class Edit>
Status edit_playlist_tracks(const std::filesystem::path& db_path, std::string_view playlist_id, Edit edit) {
  // The id is parsed before the store is opened, so an id of another form fails without touching
  // the database.
  auto id = TRY(parse_local_playlist_id(playlist_id));
  return in_transaction(db_path, [&](Connection& connection) -> Status {
    // Checked in the same transaction as the edit, so that the check and the write see the same
    // state of the playlist.
    TRY(ensure_playlist_is_track_editable_tx(connection, id));
    return edit(connection, id);
  });
}

Status check_index(std::uint64_t index, std::size_t size) {
  // The index is unsigned, so the upper end is the one to test. An empty playlist refuses even
  // index 0.
  if (index >= size) return fail("Track is out of range for this playlist");
  return {};
}

}  // namespace

// `library` may be null; the tracks are then read from the store, and only if some playlist has a
// rule. A caller that already holds the tracks passes them to save that read.
Result<std::vector<SavedPlaylist>> load_playlists_over(const std::filesystem::path& db_path, const TrackList* library,
                                                       OrphanPrune prune) {
  auto connection = TRY(open_database(db_path));
  if (prune == OrphanPrune::first) TRY(prune_before_load(connection));

  // Names that differ only in ASCII case sort as equal, and the id then fixes their order.
  auto rows_statement = TRY(
      connection.prepare("SELECT p.id, p.name, p.created_at, p.updated_at, r.rule_json FROM playlists p "
                         "LEFT JOIN playlist_rules r ON r.playlist_id = p.id ORDER BY lower(p.name), p.id"));
  auto rows = TRY(rows_statement.collect([](ColumnReader& row) {
    return PlaylistRow{row.integer(0), row.text(1), row.text(2), row.text(3), row.optional_text(4)};
  }));

  auto entries = TRY(connection.prepare(kManualEntries));
  std::vector<SavedPlaylist> playlists;
  playlists.reserve(rows.size());
  // The rules are matched together once they are all read.
  std::vector<RuleFilter> filters;
  // Filter f belongs to playlists[ruled[f]]. For the rows manual, ruled, unreadable, ruled,
  // `playlists` gets three entries and `ruled` holds 1 and 2: the position is taken from the
  // result, not from the row, so skipped rows leave no gap.
  std::vector<std::size_t> ruled;  // the playlist of each filter
  for (PlaylistRow& row : rows) {
    SavedPlaylist playlist;
    playlist.id = number_text::format_integer(row.id);
    playlist.name = std::move(row.name);
    playlist.created_at = std::move(row.created_at);
    playlist.updated_at = std::move(row.updated_at);
    if (row.rule_json) {
      auto rule = json::from_json_text<SavedPlaylistRule>(*row.rule_json);
      // One unreadable rule costs that playlist its place in the result, not the whole load. Its
      // rows stay in the store.
      if (!rule) {
        std::fprintf(stderr, "Skipping playlist %s: its rule cannot be read: %s\n", playlist.id.c_str(),
                     error_text(rule.error()).c_str());
        continue;
      }
      // The filter has to be built before the rule is moved into the playlist below.
      filters.emplace_back(*rule);
      ruled.push_back(playlists.size());
      playlist.rule = std::move(*rule);
    } else {
      auto paths = TRY(manual_track_paths(entries, row.id));
      playlist.track_paths = std::move(paths);
    }
    playlists.push_back(std::move(playlist));
  }
  if (filters.empty()) return playlists;

  std::optional<TrackList> read_library;
  // `read_library` is declared outside the condition because the matching below keeps pointers to
  // its tracks. emplace returns the stored list, whose address `library` then takes.
  if (!library) library = &read_library.emplace(TRY(read_library_tracks(connection)));
  auto matched = RuleLibrary(*library).paths_matching(filters);
  for (std::size_t f = 0; f < filters.size(); ++f) playlists[ruled[f]].track_paths = std::move(matched[f]);
  return playlists;
}

Result<std::vector<SavedPlaylist>> load_playlists(const std::filesystem::path& db_path) {
  return load_playlists_over(db_path, nullptr);
}

Status create_playlist(const std::filesystem::path& db_path, std::string_view name,
                       const std::vector<std::string>& track_paths, const std::optional<SavedPlaylistRule>& rule) {
  // The name is checked before a transaction is opened.
  auto trimmed_name = TRY(checked_name(name));
  return in_transaction(db_path, [&](Connection& connection) -> Status {
    TRY(
        connection.execute("INSERT INTO playlists (name, created_at, updated_at) "
                           "VALUES (?1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP)",
                           trimmed_name));
    // Read at once, since the next insert into a rowid table on this connection would change it.
    const std::int64_t id = connection.last_insert_rowid();
    // A playlist with a rule ignores `track_paths`; the two kinds are not mixed.
    if (!rule) return replace_playlist_tracks_tx(connection, id, track_paths);
    // The playlist row is already inserted at this point, so refusing the rule relies on
    // in_transaction not committing after an error.
    TRY(check_new_rule(*rule));
    TRY(connection.execute("INSERT INTO playlist_rules (playlist_id, rule_json) VALUES (?1, ?2)", id,
                           json::to_json(*rule)));
    return {};
  });
}

Status delete_playlist(const std::filesystem::path& db_path, std::string_view playlist_id) {
  auto id = TRY(parse_local_playlist_id(playlist_id));
  return in_transaction(db_path, [&](Connection& connection) -> Status {
    // Rows that refer to the playlist go before the playlist itself. The count of the last
    // deletion then tells whether the id existed, without a query beforehand.
    TRY(connection.execute("DELETE FROM playlist_rules WHERE playlist_id = ?1", id));
    TRY(connection.execute("DELETE FROM playlist_tracks WHERE playlist_id = ?1", id));
    auto deleted = TRY(connection.execute("DELETE FROM playlists WHERE id = ?1", id));
    if (deleted == 0) return fail("Playlist not found");
    return {};
  });
}

Status rename_playlist(const std::filesystem::path& db_path, std::string_view playlist_id, std::string_view name) {
  auto trimmed_name = TRY(checked_name(name));
  auto id = TRY(parse_local_playlist_id(playlist_id));
  {
    auto connection = TRY(open_database(db_path));
    auto renamed = TRY(connection.execute(
        "UPDATE playlists SET name = ?1, updated_at = CURRENT_TIMESTAMP WHERE id = ?2", trimmed_name, id));
    // SQLite counts a matched row even if the name stays the same, so 0 means that the id is
    // unknown. Ruled playlists can be renamed too, as nothing here asks for a rule.
    if (renamed == 0) return fail("Playlist not found");
  }
  return {};
}

Status move_playlist_track(const std::filesystem::path& db_path, std::string_view playlist_id, std::uint64_t from_index,
                           std::uint64_t to_index) {
  return edit_playlist_tracks(db_path, playlist_id, [&](Connection& connection, std::int64_t id) -> Status {
    auto paths = TRY(load_playlist_track_paths_tx(connection, id));
    TRY(check_index(from_index, paths.size()));
    TRY(check_index(to_index, paths.size()));
    // `to_index` is the track's place in the finished list. Moving 0 to 2 in A B C D leaves B C D
    // after the erase and gives B C A D after the insert. The last valid index equals the size of
    // the shortened list, so the insert then appends.
    std::string moved = std::move(paths[from_index]);
    paths.erase(paths.begin() + static_cast<std::ptrdiff_t>(from_index));
    paths.insert(paths.begin() + static_cast<std::ptrdiff_t>(to_index), std::move(moved));
    return replace_playlist_tracks_tx(connection, id, paths);
  });
}

Status remove_playlist_track(const std::filesystem::path& db_path, std::string_view playlist_id, std::uint64_t index) {
  return edit_playlist_tracks(db_path, playlist_id, [&](Connection& connection, std::int64_t id) -> Status {
    auto paths = TRY(load_playlist_track_paths_tx(connection, id));
    TRY(check_index(index, paths.size()));
    paths.erase(paths.begin() + static_cast<std::ptrdiff_t>(index));
    return replace_playlist_tracks_tx(connection, id, paths);
  });
}

Status replace_playlist_tracks(const std::filesystem::path& db_path, std::string_view playlist_id,
                               const std::vector<std::string>& track_paths) {
  // The list given takes the place of the old one entirely; an empty list empties the playlist.
  return edit_playlist_tracks(db_path, playlist_id, [&](Connection& connection, std::int64_t id) {
    return replace_playlist_tracks_tx(connection, id, track_paths);
  });
}

Status append_tracks_to_playlist(const std::filesystem::path& db_path, std::string_view playlist_id,
                                 const std::vector<std::string>& track_paths) {
  return edit_playlist_tracks(db_path, playlist_id, [&](Connection& connection, std::int64_t id) -> Status {
    auto paths = TRY(load_playlist_track_paths_tx(connection, id));
    // Starts with the paths already in the playlist, so adding B C C to A B gives A B C.
    std::unordered_set<std::string> held(paths.begin(), paths.end());
    for (std::string& path : dedupe_paths(track_paths)) {
      // The set takes a copy of the path, which leaves the original free to be moved into the
      // list.
      if (held.insert(path).second) paths.push_back(std::move(path));
    }
    return replace_playlist_tracks_tx(connection, id, paths);
  });
}

Result<std::int64_t> parse_local_playlist_id(std::string_view id) {
  // Surrounding white space is allowed, so " 12 " is playlist 12. Text that is not an integer is
  // refused as not being a local playlist.
  if (auto parsed = number_text::parse_integer<std::int64_t>(text::trim(id))) return *parsed;
  return fail("Playlist is not available in local-library mode");
}

// The first occurrence wins: A, blank, B, A becomes A, B. The views in `seen` point into the
// argument rather than into `kept`, whose strings move when it grows.
std::vector<std::string> dedupe_paths(const std::vector<std::string>& paths) {
  std::vector<std::string> kept;
  std::unordered_set<std::string_view> seen;
  for (const std::string& path : paths) {
    if (text::is_blank(path) || !seen.insert(path).second) continue;
    kept.push_back(path);
  }
  return kept;
}

Status ensure_playlist_is_track_editable_tx(Connection& connection, std::int64_t playlist_id) {
  auto statement = TRY(connection.prepare("SELECT rule_json FROM playlist_rules WHERE playlist_id = ?1"));
  statement.bind_all(playlist_id);
  auto rule_json = TRY(statement.optional_row([](ColumnReader& row) { return row.optional_text(0); }));
  // The outer optional is empty when there is no rule row, the inner one when its text is NULL.
  // Both leave the playlist manual and so editable.
  if (!rule_json || !*rule_json) return {};
  // A rule that cannot be read answers with its reading error.
  TRY(json::from_json_text<SavedPlaylistRule>(**rule_json));
  return fail("Auto-updating playlists can't be edited manually");
}

Result<std::vector<std::string>> load_playlist_track_paths_tx(Connection& connection, std::int64_t playlist_id) {
  // Without this an unknown playlist would read as an empty one.
  TRY(check_playlist_exists(connection, playlist_id));
  auto statement = TRY(
      connection.prepare("SELECT track_path FROM playlist_tracks WHERE playlist_id = ?1 ORDER BY position ASC"));
  statement.bind_all(playlist_id);
  return statement.collect([](ColumnReader& row) { return row.text(0); });
}

Status replace_playlist_tracks_tx(Connection& connection, std::int64_t playlist_id,
                                  const std::vector<std::string>& track_paths) {
  const std::vector<std::string> paths = dedupe_paths(track_paths);
  TRY(check_playlist_exists(connection, playlist_id));
  // Runs after the existence check, so an unknown id fails before anything is changed.
  TRY(connection.execute("DELETE FROM playlist_tracks WHERE playlist_id = ?1", playlist_id));

  auto in_library = TRY(connection.prepare("SELECT 1 FROM tracks WHERE path = ?1 LIMIT 1"));
  auto insert = TRY(
      connection.prepare("INSERT INTO playlist_tracks (playlist_id, track_path, position) VALUES (?1, ?2, ?3)"));
  std::int64_t position = 0;
  for (const std::string& path : paths) {
    in_library.reset();
    auto found = TRY(in_library.bind_all(path).step());
    if (found) {
      insert.reset();
      TRY(insert.bind_all(playlist_id, path, position).run());
    }
    // Raised even for a path that is not in the library and gets no row: A, X, B with X unknown
    // stores the positions 0 and 2. Readers sort by position, so gaps do no harm, but nobody may
    // take a position for an index.
    ++position;
  }
  // The time changes with each rewrite, even if the list stays the same.
  TRY(connection.execute("UPDATE playlists SET updated_at = CURRENT_TIMESTAMP WHERE id = ?1", playlist_id));
  return {};
}

}  // namespace dusklane::db
