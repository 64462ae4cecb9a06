#include "db/schema.hpp"

#include <array>
#include <span>
#include <utility>

#include "db/backend_password.hpp"
#include "db/database.hpp"
#include "db/settings.hpp"

namespace dusklane::db {
namespace {

// Every table, created when missing. Columns added by later versions are
// both here and in the migrations below, so new files get them at once and
// old files get them appended.
constexpr Sql kCreateTables = R"sql(
CREATE TABLE IF NOT EXISTS tracks (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  path TEXT NOT NULL UNIQUE,
  title TEXT NOT NULL,
  artist TEXT,
  album TEXT,
  album_artist TEXT,
  duration_seconds INTEGER,
  format TEXT,
  sample_rate INTEGER,
  bit_depth INTEGER,
  disc_number INTEGER,
  track_number INTEGER,
  bpm INTEGER,
  genre TEXT,
  source_tags TEXT NOT NULL DEFAULT '[]',
  is_vinyl_rip INTEGER NOT NULL DEFAULT 0,
  year INTEGER,
  added_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP,
  play_count INTEGER NOT NULL DEFAULT 0,
  last_played_at TEXT,
  is_favorite INTEGER NOT NULL DEFAULT 0,
  rating INTEGER
);
CREATE TABLE IF NOT EXISTS settings (
  key TEXT PRIMARY KEY,
  value TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS library_roots (
  path TEXT PRIMARY KEY
);
CREATE TABLE IF NOT EXISTS artist_images (
  name TEXT PRIMARY KEY,
  url TEXT,
  fetched_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP,
  from_server INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS artist_info (
  name TEXT PRIMARY KEY,
  description TEXT,
  source_url TEXT,
  gender TEXT,
  fetched_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP,
  from_server INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS album_info (
  key TEXT PRIMARY KEY,
  description TEXT,
  source_url TEXT,
  fetched_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP,
  from_server INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS playlists (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  name TEXT NOT NULL,
  created_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP,
  updated_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP
);
CREATE TABLE IF NOT EXISTS playlist_tracks (
  playlist_id INTEGER NOT NULL,
  track_path TEXT NOT NULL,
  position INTEGER NOT NULL,
  PRIMARY KEY (playlist_id, track_path),
  UNIQUE (playlist_id, position)
);
CREATE TABLE IF NOT EXISTS playlist_rules (
  playlist_id INTEGER PRIMARY KEY,
  rule_json TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS album_primary_genres (
  album TEXT NOT NULL,
  album_artist TEXT NOT NULL,
  primary_genre TEXT NOT NULL,
  updated_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP,
  PRIMARY KEY (album, album_artist)
);
CREATE TABLE IF NOT EXISTS track_metadata_overrides (
  track_path TEXT PRIMARY KEY,
  title TEXT,
  artist TEXT,
  album TEXT,
  album_artist TEXT,
  disc_number INTEGER,
  track_number INTEGER,
  bpm INTEGER,
  genre TEXT,
  source_tags TEXT,
  year INTEGER,
  recording_mbid TEXT,
  release_track_mbid TEXT,
  release_mbid TEXT,
  release_group_mbid TEXT,
  confidence REAL,
  source TEXT NOT NULL DEFAULT 'musicbrainz',
  updated_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP
);
CREATE TABLE IF NOT EXISTS track_loudness (
  track_path TEXT PRIMARY KEY,
  integrated_lufs REAL NOT NULL,
  true_peak_db REAL NOT NULL,
  target_gain_db REAL NOT NULL,
  file_size INTEGER NOT NULL,
  file_modified_at INTEGER NOT NULL,
  analysis_version INTEGER NOT NULL DEFAULT 1,
  analyzed_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP
);
CREATE TABLE IF NOT EXISTS track_bpm_analysis (
  track_path TEXT PRIMARY KEY,
  bpm INTEGER NOT NULL,
  confidence REAL NOT NULL,
  file_size INTEGER NOT NULL,
  file_modified_at INTEGER NOT NULL,
  analysis_version INTEGER NOT NULL DEFAULT 1,
  analyzed_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP
);
CREATE TABLE IF NOT EXISTS backend_track_loudness (
  track_path TEXT PRIMARY KEY,
  integrated_lufs REAL NOT NULL,
  true_peak_db REAL NOT NULL,
  target_gain_db REAL NOT NULL,
  source_fingerprint TEXT NOT NULL,
  analysis_version INTEGER NOT NULL DEFAULT 1,
  analyzed_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP
);
CREATE TABLE IF NOT EXISTS offline_downloads (
  track_path TEXT NOT NULL,
  local_path TEXT NOT NULL,
  content_type TEXT,
  quality TEXT NOT NULL DEFAULT 'original',
  file_size INTEGER,
  downloaded_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP,
  server TEXT NOT NULL,
  user_name TEXT NOT NULL,
  title TEXT,
  artist TEXT,
  album TEXT,
  PRIMARY KEY (server, user_name, track_path)
);
CREATE TABLE IF NOT EXISTS backend_bootstrap_cache (
  cache_key TEXT PRIMARY KEY,
  payload_json TEXT NOT NULL,
  updated_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP
);
CREATE TABLE IF NOT EXISTS cover_art_cache (
  track_path TEXT PRIMARY KEY,
  data_url TEXT,
  file_path TEXT,
  content_type TEXT,
  source TEXT NOT NULL DEFAULT 'cache',
  fetched_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP
);
CREATE TABLE IF NOT EXISTS album_file_jobs (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  kind TEXT NOT NULL,
  album TEXT NOT NULL,
  album_artist TEXT,
  genre TEXT,
  source_tags TEXT
);
CREATE TABLE IF NOT EXISTS album_file_job_tracks (
  job_id INTEGER NOT NULL,
  position INTEGER NOT NULL,
  track_path TEXT NOT NULL,
  PRIMARY KEY (job_id, position)
);
)sql";

// Columns that older databases lack. Each fails with "duplicate column
// name" where the column exists already; every failure is ignored.
constexpr std::array<Sql, 25> kMigrations = {
    "ALTER TABLE tracks ADD COLUMN genre TEXT",
    "ALTER TABLE tracks ADD COLUMN source_tags TEXT NOT NULL DEFAULT '[]'",
    "ALTER TABLE tracks ADD COLUMN is_vinyl_rip INTEGER NOT NULL DEFAULT 0",
    "ALTER TABLE tracks ADD COLUMN year INTEGER",
    "ALTER TABLE tracks ADD COLUMN album_artist TEXT",
    "ALTER TABLE tracks ADD COLUMN disc_number INTEGER",
    "ALTER TABLE tracks ADD COLUMN bpm INTEGER",
    "ALTER TABLE tracks ADD COLUMN added_at TEXT",
    "ALTER TABLE tracks ADD COLUMN play_count INTEGER NOT NULL DEFAULT 0",
    "ALTER TABLE tracks ADD COLUMN last_played_at TEXT",
    "ALTER TABLE tracks ADD COLUMN is_favorite INTEGER NOT NULL DEFAULT 0",
    "ALTER TABLE tracks ADD COLUMN rating INTEGER",
    "ALTER TABLE artist_images ADD COLUMN file_path TEXT",
    "ALTER TABLE artist_images ADD COLUMN content_type TEXT",
    "ALTER TABLE artist_info ADD COLUMN gender TEXT",
    "ALTER TABLE cover_art_cache ADD COLUMN file_path TEXT",
    "ALTER TABLE cover_art_cache ADD COLUMN content_type TEXT",
    "ALTER TABLE track_loudness ADD COLUMN analysis_version INTEGER NOT NULL DEFAULT 1",
    "ALTER TABLE track_metadata_overrides ADD COLUMN bpm INTEGER",
    "ALTER TABLE track_metadata_overrides ADD COLUMN genre TEXT",
    "ALTER TABLE track_metadata_overrides ADD COLUMN source_tags TEXT",
    "ALTER TABLE offline_downloads ADD COLUMN quality TEXT NOT NULL DEFAULT 'original'",
    // Rows written in server mode, which the export of local state leaves out.
    "ALTER TABLE artist_images ADD COLUMN from_server INTEGER NOT NULL DEFAULT 0",
    "ALTER TABLE artist_info ADD COLUMN from_server INTEGER NOT NULL DEFAULT 0",
    "ALTER TABLE album_info ADD COLUMN from_server INTEGER NOT NULL DEFAULT 0",
};

// Data written by older versions: fractional tempos, rows without an added
// time (the migrated column has no default). Failures are ignored. Run on
// every start, they touch only the rows that need them: rewriting every
// analysed track would journal most of a large library each time.
constexpr std::array<Sql, 3> kFixups = {
    "UPDATE tracks SET bpm = CAST(ROUND(bpm) AS INTEGER) WHERE bpm IS NOT NULL AND typeof(bpm) <> 'integer'",
    "UPDATE track_metadata_overrides SET bpm = CAST(ROUND(bpm) AS INTEGER) "
    "WHERE bpm IS NOT NULL AND typeof(bpm) <> 'integer'",
    "UPDATE tracks SET added_at = CURRENT_TIMESTAMP WHERE added_at IS NULL",
};

// Written on every start; a key that has a row keeps its value.
constexpr std::pair<const char*, const char*> kSeededSettings[] = {
    {"theme", "system"},
    {"equalizer_preset", "flat"},
    {"equalizer_bands", "[0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0]"},
    {"volume_leveling_enabled", "0"},
    {"playback_quality", "streaming"},
    {"download_quality", "original"},
    {"metadata_edit_mode", "tessan_only"},
    {"library_source", "local_folders"},
};

Status seed_settings(Connection& connection) {
  for (const auto& [key, value] : kSeededSettings) {
    TRY(connection.execute("INSERT OR IGNORE INTO settings (key, value) VALUES (?1, ?2)", key, value));
  }
  return {};
}

void run_ignoring_errors(Connection& connection, std::span<const Sql> statements) {
  for (Sql statement : statements) (void)connection.execute_batch(statement);
}

// Copies were once kept by track reference alone, so a copy made for one
// server stood in for the track of another whose id matched. The table is
// rebuilt keyed by server and user as well, and the copies it held go to the
// server and user saved when this runs (to none when no server is saved).
constexpr Sql kOfflineCopiesHaveOwners =
    "SELECT COUNT(*) FROM pragma_table_info('offline_downloads') WHERE name = 'server'";
constexpr Sql kSetUnownedCopiesAside = "ALTER TABLE offline_downloads RENAME TO offline_downloads_unowned";
constexpr Sql kMoveOfflineCopies =
    "INSERT INTO offline_downloads (track_path, local_path, content_type, quality, file_size, downloaded_at, "
    "server, user_name) SELECT track_path, local_path, content_type, quality, file_size, downloaded_at, ?1, ?2 "
    "FROM offline_downloads_unowned";
constexpr Sql kDropUnownedCopies = "DROP TABLE offline_downloads_unowned";

Status give_offline_copies_owners(Connection& connection) {
  if (TRY(query_count(connection, kOfflineCopiesHaveOwners)) > 0) return {};
  const BackendAccount owner = configured_backend_account(connection).value_or(BackendAccount{});
  TRY(connection.execute_batch(kSetUnownedCopiesAside));
  TRY(connection.execute_batch(kCreateTables));  // only the set-aside table is missing
  TRY(connection.execute(kMoveOfflineCopies, owner.server, owner.user));
  return connection.execute_batch(kDropUnownedCopies);
}

// Copies keep the name of their track from when they were made; copies made
// before that have none (NULL), and are named as before.
constexpr Sql kOfflineCopiesHaveNames =
    "SELECT COUNT(*) FROM pragma_table_info('offline_downloads') WHERE name = 'title'";
constexpr Sql kAddOfflineCopyNames =
    "ALTER TABLE offline_downloads ADD COLUMN title TEXT; "
    "ALTER TABLE offline_downloads ADD COLUMN artist TEXT; "
    "ALTER TABLE offline_downloads ADD COLUMN album TEXT";

Status give_offline_copies_names(Connection& connection) {
  if (TRY(query_count(connection, kOfflineCopiesHaveNames)) > 0) return {};
  return connection.execute_batch(kAddOfflineCopyNames);
}

// Brings a file of an older schema up to this one in one transaction, and
// stamps the version with it; every step finds out itself whether the file
// needs it. Version 2 ties offline copies and the password to their server
// and user; version 3 names the copies' tracks.
constexpr Sql kStampSchemaVersion = "PRAGMA user_version = 3";
static_assert(kSchemaVersion == 3, "kStampSchemaVersion must write kSchemaVersion");

Status upgrade_schema(Connection& connection) {
  if (TRY(read_schema_version(connection)) == kSchemaVersion) return {};
  auto transaction = TRY(Transaction::begin(connection));
  TRY(give_offline_copies_owners(connection));
  TRY(give_offline_copies_names(connection));
  TRY(mark_shared_password_pending(connection));
  TRY(connection.execute_batch(kStampSchemaVersion));
  return transaction.commit();
}

}  // namespace

Status init_database(const std::filesystem::path& db_path, secret::SecretStore& secrets) {
  auto connection = TRY(open_database(db_path));
  TRY(connection.execute_batch(kCreateTables));
  TRY(seed_settings(connection));
  run_ignoring_errors(connection, kMigrations);
  run_ignoring_errors(connection, kFixups);
  TRY(upgrade_schema(connection));
  TRY(move_clear_text_password(connection, secrets));
  TRY(adopt_shared_password(connection, secrets));
  return scrub_cached_bootstrap_password(connection);
}

Result<std::int64_t> query_count(Connection& connection, Sql sql) {
  auto statement = TRY(connection.prepare(sql));
  return statement.first_row([](ColumnReader& row) { return row.integer(0); });
}

Result<std::string> current_timestamp(const std::filesystem::path& db_path) {
  auto connection = TRY(open_database(db_path));
  auto statement = TRY(connection.prepare("SELECT strftime('%Y-%m-%dT%H:%M:%SZ', 'now')"));
  return statement.first_row([](ColumnReader& row) { return row.text(0); });
}

}  // namespace dusklane::db
