#include "db/playlists.hpp"

#include <cstdio>
#include <string>
#include <unordered_set>

#include "db/playlist_rules.hpp"
#include "db/playlists_internal.hpp"
#include "db/prune.hpp"
#include "db/track_rows.hpp"
#include "db/try.hpp"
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
  std::optional<std::string> rule_json;
};

Status check_playlist_exists(Connection& connection, std::int64_t playlist_id) {
  DL_TRY(statement, connection.prepare(kPlaylistExists));
  statement.bind_all(playlist_id);
  DL_TRY(found, statement.step());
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
  entries.reset();
  entries.bind_all(playlist_id);
  return entries.collect([](ColumnReader& row) { return row.text(0); });
}

Status prune_before_load(Connection& connection) {
  DL_TRY(found, orphans_may_exist(connection));
  if (!found) return {};
  DL_TRY(transaction, Transaction::begin(connection));
  DL_CHECK(prune_all_orphans_tx(connection));
  return transaction.commit();
}

// Opens a transaction for a track edit of one playlist, runs
// `edit(connection, id)`, commits and answers with all playlists.
template <class Edit>
Result<std::vector<SavedPlaylist>> edit_playlist_tracks(const std::filesystem::path& db_path,
                                                        std::string_view playlist_id, Edit edit) {
  DL_TRY(id, parse_local_playlist_id(playlist_id));
  DL_CHECK(in_transaction(db_path, [&](Connection& connection) -> Status {
    DL_CHECK(ensure_playlist_is_track_editable_tx(connection, id));
    return edit(connection, id);
  }));
  return load_playlists(db_path);
}

Status check_index(std::uint64_t index, std::size_t size) {
  if (index >= size) return fail("Track is out of range for this playlist");
  return {};
}

}  // namespace

Result<std::vector<SavedPlaylist>> load_playlists_over(const std::filesystem::path& db_path,
                                                       const std::vector<Track>* library,
                                                       OrphanPrune prune) {
  DL_TRY(connection, Connection::open(db_path));
  if (prune == OrphanPrune::first) DL_CHECK(prune_before_load(connection));

  DL_TRY(rows_statement, connection.prepare(
      "SELECT p.id, p.name, p.created_at, p.updated_at, r.rule_json FROM playlists p "
      "LEFT JOIN playlist_rules r ON r.playlist_id = p.id ORDER BY lower(p.name), p.id"));
  DL_TRY(rows, rows_statement.collect([](ColumnReader& row) {
    return PlaylistRow{row.integer(0), row.text(1), row.text(2), row.text(3), row.optional_text(4)};
  }));

  DL_TRY(entries, connection.prepare(kManualEntries));
  // The library is read once, when the first rule needs it.
  std::optional<std::vector<Track>> read_library;
  RuleTextCache rule_texts;
  std::vector<RuleTrack> rule_tracks;
  std::vector<SavedPlaylist> playlists;
  playlists.reserve(rows.size());
  for (PlaylistRow& row : rows) {
    SavedPlaylist playlist;
    playlist.id = number_text::format_integer(row.id);
    playlist.name = std::move(row.name);
    playlist.created_at = std::move(row.created_at);
    playlist.updated_at = std::move(row.updated_at);
    if (row.rule_json) {
      auto rule = json::from_json_text<SavedPlaylistRule>(*row.rule_json);
      if (!rule) {
        std::fprintf(stderr, "Skipping playlist %s: its rule cannot be read: %s\n",
                     playlist.id.c_str(), error_text(rule.error()).c_str());
        continue;
      }
      if (!library) {
        DL_TRY(tracks, read_library_tracks(connection));
        library = &read_library.emplace(std::move(tracks));
      }
      if (rule_tracks.empty()) {
        rule_tracks.reserve(library->size());
        for (const Track& track : *library) rule_tracks.emplace_back(track, rule_texts);
      }
      const RuleFilter filter(*rule);
      for (RuleTrack& track : rule_tracks) {
        if (filter.matches(track)) playlist.track_paths.push_back(track.track().path);
      }
      playlist.rule = std::move(*rule);
    } else {
      DL_TRY(paths, manual_track_paths(entries, row.id));
      playlist.track_paths = std::move(paths);
    }
    playlists.push_back(std::move(playlist));
  }
  return playlists;
}

Result<std::vector<SavedPlaylist>> load_playlists(const std::filesystem::path& db_path) {
  return load_playlists_over(db_path, nullptr);
}

Result<std::vector<SavedPlaylist>> create_playlist(const std::filesystem::path& db_path,
                                                   std::string_view name,
                                                   const std::vector<std::string>& track_paths,
                                                   const std::optional<SavedPlaylistRule>& rule) {
  DL_TRY(trimmed_name, checked_name(name));
  DL_CHECK(in_transaction(db_path, [&](Connection& connection) -> Status {
    DL_CHECK(connection.execute(
        "INSERT INTO playlists (name, created_at, updated_at) "
        "VALUES (?1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP)",
        trimmed_name));
    const std::int64_t id = connection.last_insert_rowid();
    if (!rule) return replace_playlist_tracks_tx(connection, id, track_paths);
    DL_CHECK(check_new_rule(*rule));
    DL_CHECK(connection.execute("INSERT INTO playlist_rules (playlist_id, rule_json) VALUES (?1, ?2)",
                                id, json::to_json(*rule)));
    return {};
  }));
  return load_playlists(db_path);
}

Result<std::vector<SavedPlaylist>> delete_playlist(const std::filesystem::path& db_path,
                                                   std::string_view playlist_id) {
  DL_TRY(id, parse_local_playlist_id(playlist_id));
  DL_CHECK(in_transaction(db_path, [&](Connection& connection) -> Status {
    DL_CHECK(connection.execute("DELETE FROM playlist_rules WHERE playlist_id = ?1", id));
    DL_CHECK(connection.execute("DELETE FROM playlist_tracks WHERE playlist_id = ?1", id));
    DL_TRY(deleted, connection.execute("DELETE FROM playlists WHERE id = ?1", id));
    if (deleted == 0) return fail("Playlist not found");
    return {};
  }));
  return load_playlists(db_path);
}

Result<std::vector<SavedPlaylist>> rename_playlist(const std::filesystem::path& db_path,
                                                   std::string_view playlist_id,
                                                   std::string_view name) {
  DL_TRY(trimmed_name, checked_name(name));
  DL_TRY(id, parse_local_playlist_id(playlist_id));
  {
    DL_TRY(connection, Connection::open(db_path));
    DL_TRY(renamed, connection.execute(
        "UPDATE playlists SET name = ?1, updated_at = CURRENT_TIMESTAMP WHERE id = ?2",
        trimmed_name, id));
    if (renamed == 0) return fail("Playlist not found");
  }
  return load_playlists(db_path);
}

Result<std::vector<SavedPlaylist>> move_playlist_track(const std::filesystem::path& db_path,
                                                       std::string_view playlist_id,
                                                       std::uint64_t from_index,
                                                       std::uint64_t to_index) {
  return edit_playlist_tracks(db_path, playlist_id, [&](Connection& connection, std::int64_t id) -> Status {
    DL_TRY(paths, load_playlist_track_paths_tx(connection, id));
    DL_CHECK(check_index(from_index, paths.size()));
    DL_CHECK(check_index(to_index, paths.size()));
    std::string moved = std::move(paths[from_index]);
    paths.erase(paths.begin() + static_cast<std::ptrdiff_t>(from_index));
    paths.insert(paths.begin() + static_cast<std::ptrdiff_t>(to_index), std::move(moved));
    return replace_playlist_tracks_tx(connection, id, paths);
  });
}

Result<std::vector<SavedPlaylist>> remove_playlist_track(const std::filesystem::path& db_path,
                                                         std::string_view playlist_id,
                                                         std::uint64_t index) {
  return edit_playlist_tracks(db_path, playlist_id, [&](Connection& connection, std::int64_t id) -> Status {
    DL_TRY(paths, load_playlist_track_paths_tx(connection, id));
    DL_CHECK(check_index(index, paths.size()));
    paths.erase(paths.begin() + static_cast<std::ptrdiff_t>(index));
    return replace_playlist_tracks_tx(connection, id, paths);
  });
}

Result<std::vector<SavedPlaylist>> replace_playlist_tracks(const std::filesystem::path& db_path,
                                                           std::string_view playlist_id,
                                                           const std::vector<std::string>& track_paths) {
  return edit_playlist_tracks(db_path, playlist_id, [&](Connection& connection, std::int64_t id) {
    return replace_playlist_tracks_tx(connection, id, track_paths);
  });
}

Result<std::vector<SavedPlaylist>> append_tracks_to_playlist(
    const std::filesystem::path& db_path, std::string_view playlist_id,
    const std::vector<std::string>& track_paths) {
  return edit_playlist_tracks(db_path, playlist_id, [&](Connection& connection, std::int64_t id) -> Status {
    DL_TRY(paths, load_playlist_track_paths_tx(connection, id));
    std::unordered_set<std::string> held(paths.begin(), paths.end());
    for (std::string& path : dedupe_paths(track_paths)) {
      if (held.insert(path).second) paths.push_back(std::move(path));
    }
    return replace_playlist_tracks_tx(connection, id, paths);
  });
}

Result<std::int64_t> parse_local_playlist_id(std::string_view id) {
  if (auto parsed = number_text::parse_integer<std::int64_t>(text::trim(id))) return *parsed;
  return fail("Playlist is not available in local-library mode");
}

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
  DL_TRY(statement,
         connection.prepare("SELECT rule_json FROM playlist_rules WHERE playlist_id = ?1"));
  statement.bind_all(playlist_id);
  DL_TRY(rule_json, statement.optional_row([](ColumnReader& row) { return row.optional_text(0); }));
  if (!rule_json || !*rule_json) return {};
  auto rule = json::from_json_text<SavedPlaylistRule>(**rule_json);
  if (!rule) return fail(std::move(rule.error()));
  return fail("Auto-updating playlists can't be edited manually");
}

Result<std::vector<std::string>> load_playlist_track_paths_tx(Connection& connection,
                                                              std::int64_t playlist_id) {
  DL_CHECK(check_playlist_exists(connection, playlist_id));
  DL_TRY(statement, connection.prepare(
      "SELECT track_path FROM playlist_tracks WHERE playlist_id = ?1 ORDER BY position ASC"));
  statement.bind_all(playlist_id);
  return statement.collect([](ColumnReader& row) { return row.text(0); });
}

Status replace_playlist_tracks_tx(Connection& connection, std::int64_t playlist_id,
                                  const std::vector<std::string>& track_paths) {
  const std::vector<std::string> paths = dedupe_paths(track_paths);
  DL_CHECK(check_playlist_exists(connection, playlist_id));
  DL_CHECK(connection.execute("DELETE FROM playlist_tracks WHERE playlist_id = ?1", playlist_id));

  DL_TRY(in_library, connection.prepare("SELECT 1 FROM tracks WHERE path = ?1 LIMIT 1"));
  DL_TRY(insert, connection.prepare(
      "INSERT INTO playlist_tracks (playlist_id, track_path, position) VALUES (?1, ?2, ?3)"));
  std::int64_t position = 0;
  for (const std::string& path : paths) {
    in_library.reset();
    DL_TRY(found, in_library.bind_all(path).step());
    if (found) {
      insert.reset();
      DL_CHECK(insert.bind_all(playlist_id, path, position).run());
    }
    ++position;
  }
  DL_CHECK(connection.execute(
      "UPDATE playlists SET updated_at = CURRENT_TIMESTAMP WHERE id = ?1", playlist_id));
  return {};
}

}  // namespace dusklane::db
