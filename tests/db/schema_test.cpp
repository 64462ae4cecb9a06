/*
 * Checks what start-up does to a library file: it creates the tables and seeded settings, upgrades
 * files of earlier schemas, repairs rows, and moves passwords from the settings table or a shared
 * entry into the account's own entry. A typical test lays out a file with init() and hand-written
 * SQL, runs init() again as a restart, then reads back the tables and the in-memory secret store.
 * The file at db() and secrets_ carry over from one init() to the next within a test, so the order
 * of the steps is part of what is tested. Loops that need a fresh start for each case reset that
 * state themselves.
 */
#include "db/schema.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "db/library.hpp"
#include "db/settings.hpp"
#include "json/json.hpp"
#include "store_fixture.hpp"

namespace dusklane::db {
namespace {

using testing::StoreTest;

// Adds to the store fixture the rows and tables an earlier start would have left, so that the next
// init() has something to upgrade.
class SchemaTest : public StoreTest {
 protected:
  // The server and user as the settings view saves them.
  void save_server(std::string_view url, std::string_view user) {
    // The rows are written directly and not through save_settings, so the address and user reach
    // the table exactly as given, spaces and trailing slash included, and the secret store is not
    // involved. ASSERT_TRUE leaves only this helper on failure; the calling test runs on.
    auto connection = Connection::open(db());
    ASSERT_TRUE(
        connection->execute("INSERT OR REPLACE INTO settings (key, value) VALUES ('tessan_backend_url', ?1), "
                            "('tessan_backend_username', ?2)",
                            url, user));
  }

  // The database of the previous schema: copies kept by track reference alone.
  void make_previous_schema_file() {
    // init() first builds the current schema, then only offline_downloads is put back to its old
    // shape. Setting user_version to 1 is what makes the next init() treat the file as old; the
    // other tables are already in their current form.
    init();
    // The first copy has a value in every column. The second has NULL for content type and size,
    // so the upgrade has to carry NULL over as well.
    sql(R"sql(
      DROP TABLE offline_downloads;
      CREATE TABLE offline_downloads (track_path TEXT PRIMARY KEY, local_path TEXT NOT NULL, content_type TEXT,
        quality TEXT NOT NULL DEFAULT 'original', file_size INTEGER,
        downloaded_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP);
      INSERT INTO offline_downloads VALUES
        ('tessan-track:1', '/app/offline-cache/1.flac', 'audio/flac', 'streaming', 1234, '2025-01-02T03:04:05.678Z'),
        ('tessan-track:2', '/app/offline-cache/2.mp3', NULL, 'original', NULL, '2025-01-01T00:00:00.000Z');
      PRAGMA user_version = 1;
    )sql");
  }

  // One line for each copy. In SQLite a NULL operand makes a whole || chain NULL, so the two
  // nullable columns go through quote(), which gives NULL as a word, text in quotes ('audio/flac')
  // and numbers bare (1234). It needs the server and user_name columns, so it works only after the
  // upgrade.
  std::vector<std::string> copies() {
    return rows_of(
        "SELECT server || '|' || user_name || '|' || track_path || '|' || local_path || '|' || "
        "quote(content_type) || '|' || quality || '|' || quote(file_size) || '|' || downloaded_at "
        "FROM offline_downloads ORDER BY track_path");
  }
};

TEST_F(SchemaTest, NewDatabaseHasEveryTableAndTheSeededSettings) {
  init();
  // Ordering by rowid lists the tables in the order they were created, so the expected list fixes
  // that order too. sqlite_sequence is left out because SQLite adds it by itself for
  // AUTOINCREMENT.
  EXPECT_EQ(rows_of("SELECT name FROM sqlite_master WHERE type = 'table' "
                    "AND name <> 'sqlite_sequence' ORDER BY rowid"),
            (std::vector<std::string>{
                "tracks", "settings", "library_roots", "artist_images", "artist_info", "album_info", "playlists",
                "playlist_tracks", "playlist_rules", "album_primary_genres", "track_metadata_overrides",
                "track_loudness", "track_bpm_analysis", "backend_track_loudness", "offline_downloads",
                "backend_bootstrap_cache", "cover_art_cache", "album_file_jobs", "album_file_job_tracks"}));
  EXPECT_EQ(rows_of("SELECT name FROM pragma_table_info('artist_images') ORDER BY cid"),
            (std::vector<std::string>{"name", "url", "fetched_at", "from_server", "file_path", "content_type"}));
  // The equalizer text is built with the JSON writer from ten zeros, so the expectation follows
  // the writer's number format and does not repeat it here.
  EXPECT_EQ(rows_of("SELECT key || '=' || value FROM settings ORDER BY rowid"),
            (std::vector<std::string>{
                "theme=system", "equalizer_preset=flat", "equalizer_bands=" + json::to_json(std::array<float, 10>{}),
                "volume_leveling_enabled=0", "playback_quality=streaming", "download_quality=original",
                "metadata_edit_mode=tessan_only", "library_source=local_folders"}));
}

TEST_F(SchemaTest, RestartKeepsStoredValues) {
  init();
  // Both values differ from what a new row or a seeded setting would hold, so a restart that seeds
  // or fills in again over existing data shows up.
  sql("UPDATE settings SET value = 'dark' WHERE key = 'theme';"
      "INSERT INTO tracks (path, title, bpm, added_at) VALUES ('/m/a.flac', 'A', 121, '2020-01-01 00:00:00');");
  // The whole schema text is compared before and after, which catches a restart that adds or
  // alters a table or index. Indexes that SQLite makes for PRIMARY KEY and UNIQUE have no SQL
  // text, hence the ifnull.
  const auto before = rows_of("SELECT ifnull(sql, '') FROM sqlite_master ORDER BY name");
  init();
  EXPECT_EQ(text_of("SELECT value FROM settings WHERE key = 'theme'"), "dark");
  EXPECT_EQ(text_of("SELECT bpm || ' ' || added_at FROM tracks"), "121 2020-01-01 00:00:00");
  // Still the eight seeded keys: the second start adds no row.
  EXPECT_EQ(count_of("SELECT COUNT(*) FROM settings"), 8);
  EXPECT_EQ(rows_of("SELECT ifnull(sql, '') FROM sqlite_master ORDER BY name"), before);
}

// The start's fix-ups touch only the rows they fix: a large analysed library
// is not rewritten on every start.
TEST_F(SchemaTest, RestartRewritesOnlyTheRowsItFixes) {
  init();
  // One row in each table needs fixing: track b goes from 97.5 to 98 and the override of c from
  // 80.4 to 80. Whole tempos (121, 80) and the NULL tempo need nothing. The triggers write down
  // each updated row, even one updated to the value it had, and the word "override" tells the two
  // tables apart.
  sql("INSERT INTO tracks (path, title, bpm) VALUES ('/m/a.flac', 'A', 121), ('/m/b.flac', 'B', 97.5),"
      "  ('/m/c.flac', 'C', NULL);"
      "INSERT INTO track_metadata_overrides (track_path, bpm) VALUES ('/m/a.flac', 80), ('/m/c.flac', 80.4);"
      "CREATE TABLE rewritten (what TEXT);"
      "CREATE TRIGGER track_rewritten AFTER UPDATE ON tracks BEGIN INSERT INTO rewritten VALUES (new.path); END;"
      "CREATE TRIGGER override_rewritten AFTER UPDATE ON track_metadata_overrides "
      "  BEGIN INSERT INTO rewritten VALUES ('override ' || new.track_path); END;");
  init();
  EXPECT_EQ(rows_of("SELECT what FROM rewritten ORDER BY what"),
            (std::vector<std::string>{"/m/b.flac", "override /m/c.flac"}));
  EXPECT_EQ(rows_of("SELECT path || ' ' || quote(bpm) FROM tracks ORDER BY path"),
            (std::vector<std::string>{"/m/a.flac 121", "/m/b.flac 98", "/m/c.flac NULL"}));
  EXPECT_EQ(rows_of("SELECT quote(bpm) FROM track_metadata_overrides ORDER BY track_path"),
            (std::vector<std::string>{"80", "80"}));
}

// A database written by an older version: many columns missing, tempos with
// fractions, rows without an added time.
TEST_F(SchemaTest, OldDatabaseIsMigratedToTheCurrentSchema) {
  // No user_version is set, so the file has SQLite's default of 0. Several tables, such as the
  // playlists, do not exist at all and have to be created next to the ones that are altered.
  // SQLite keeps 120.6 as a fraction even in an INTEGER column, because the conversion would lose
  // digits.
  sql(R"sql(
    CREATE TABLE tracks (
      id INTEGER PRIMARY KEY AUTOINCREMENT,
      path TEXT NOT NULL UNIQUE,
      title TEXT NOT NULL,
      artist TEXT,
      album TEXT,
      duration_seconds INTEGER,
      format TEXT,
      sample_rate INTEGER,
      bit_depth INTEGER,
      track_number INTEGER,
      bpm INTEGER
    );
    CREATE TABLE settings (key TEXT PRIMARY KEY, value TEXT NOT NULL);
    CREATE TABLE artist_images (name TEXT PRIMARY KEY, url TEXT,
      fetched_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP);
    CREATE TABLE artist_info (name TEXT PRIMARY KEY, description TEXT, source_url TEXT,
      fetched_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP);
    CREATE TABLE track_metadata_overrides (track_path TEXT PRIMARY KEY, title TEXT,
      artist TEXT, album TEXT, album_artist TEXT, disc_number INTEGER, track_number INTEGER,
      bpm INTEGER, year INTEGER, recording_mbid TEXT, release_track_mbid TEXT, release_mbid TEXT,
      release_group_mbid TEXT, confidence REAL, source TEXT NOT NULL DEFAULT 'musicbrainz',
      updated_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP);
    CREATE TABLE track_loudness (track_path TEXT PRIMARY KEY, integrated_lufs REAL NOT NULL,
      true_peak_db REAL NOT NULL, target_gain_db REAL NOT NULL, file_size INTEGER NOT NULL,
      file_modified_at INTEGER NOT NULL,
      analyzed_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP);
    CREATE TABLE offline_downloads (track_path TEXT PRIMARY KEY, local_path TEXT NOT NULL,
      content_type TEXT, file_size INTEGER,
      downloaded_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP);
    CREATE TABLE cover_art_cache (track_path TEXT PRIMARY KEY, data_url TEXT,
      source TEXT NOT NULL DEFAULT 'cache', fetched_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP);

    INSERT INTO tracks (path, title, artist, album, bpm) VALUES
      ('/m/a.flac', 'A', 'Artist', 'Album', 120.6),
      ('/m/b.flac', 'B', 'Artist', 'Album', 120.5),
      ('/m/c.flac', 'C', 'Artist', 'Album', NULL);
    INSERT INTO settings (key, value) VALUES ('theme', 'light');
    INSERT INTO artist_info (name, description) VALUES ('Artist', 'About');
    INSERT INTO track_metadata_overrides (track_path, title, bpm) VALUES ('/m/a.flac', 'A (override)', 97.5);
    INSERT INTO track_loudness VALUES ('/m/a.flac', -14.0, -1.0, -4.0, 100, 5, '2020-01-01 00:00:00');
    INSERT INTO offline_downloads (track_path, local_path) VALUES ('tessan-track:1', '/o/1.flac');
  )sql");

  init();

  // The first eleven columns are those of the old table; the added ones follow, as ALTER TABLE can
  // only append. A query that relies on column positions would therefore depend on this order.
  EXPECT_EQ(rows_of("SELECT name FROM pragma_table_info('tracks') ORDER BY cid"),
            (std::vector<std::string>{
                "id",          "path",           "title",       "artist",       "album",       "duration_seconds",
                "format",      "sample_rate",    "bit_depth",   "track_number", "bpm",         "genre",
                "source_tags", "is_vinyl_rip",   "year",        "album_artist", "disc_number", "added_at",
                "play_count",  "last_played_at", "is_favorite", "rating"}));
  // Tempos are rounded with halves going up: 120.6 and 120.5 both become 121, and a missing tempo
  // stays NULL. play_count and source_tags are joined without quote(), so a NULL in either would
  // turn the whole line into NULL; the old rows must have received 0 and []. The final 1 says that
  // added_at was filled in.
  EXPECT_EQ(rows_of("SELECT path || ' ' || quote(bpm) || ' ' || quote(rating) || ' ' || "
                    "play_count || ' ' || source_tags || ' ' || (added_at IS NOT NULL) "
                    "FROM tracks ORDER BY path"),
            (std::vector<std::string>{"/m/a.flac 121 NULL 0 [] 1", "/m/b.flac 121 NULL 0 [] 1",
                                      "/m/c.flac NULL NULL 0 [] 1"}));
  EXPECT_EQ(text_of("SELECT quote(gender) FROM artist_info"), "NULL");
  EXPECT_EQ(text_of("SELECT quote(bpm) FROM track_metadata_overrides"), "98");
  // A measurement made before the column existed counts as version 1, not as unknown.
  EXPECT_EQ(text_of("SELECT quote(analysis_version) FROM track_loudness"), "1");
  EXPECT_EQ(text_of("SELECT quality FROM offline_downloads"), "original");
  EXPECT_EQ(count_of("SELECT COUNT(*) FROM pragma_table_info('cover_art_cache') "
                     "WHERE name IN ('file_path', 'content_type')"),
            2);
  EXPECT_EQ(text_of("SELECT value FROM settings WHERE key = 'theme'"), "light");

  // The migrated file reads like a new one.
  auto bootstrap = load_bootstrap(db(), secrets_);
  ASSERT_TRUE(bootstrap) << bootstrap.error().full_text();
  ASSERT_EQ(bootstrap->library.tracks.size(), 3u);
  // The override of /m/a.flac wins over its track row: the title is the overriding one, and the
  // tempo is 97.5 rounded to 98 and not the track's own 121.
  EXPECT_EQ(bootstrap->library.tracks[0].title, "A (override)");
  EXPECT_EQ(bootstrap->library.tracks[0].bpm, 98);
  EXPECT_TRUE(bootstrap->library.tracks[0].bpm_overridden);
  EXPECT_EQ(bootstrap->settings.theme, ThemeMode::light);
}

TEST_F(SchemaTest, OldClearTextPasswordMovesIntoTheSavedServersEntry) {
  init();
  save_server("https://music.example/", "me");
  sql("INSERT INTO settings (key, value) VALUES ('tessan_backend_password', ' s3cret ')");
  init();
  // The account key has lost the trailing slash of the saved address, while the password keeps its
  // surrounding spaces, since they may be part of it.
  EXPECT_EQ(secrets_.passwords, (decltype(secrets_.passwords){{{"https://music.example", "me"}, " s3cret "}}));
  EXPECT_EQ(count_of("SELECT COUNT(*) FROM settings WHERE key = 'tessan_backend_password'"), 0);
}

TEST_F(SchemaTest, ClearTextPasswordWithoutAServerOrBlankIsDroppedWithoutTouchingTheSecretStore) {
  const struct {
    const char* what;
    std::optional<std::string> server;
    const char* password;
  } cases[] = {{"blank", "https://music.example", "  "}, {"no server saved", std::nullopt, "pw"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    init();
    // Takes away the server rows of the previous case, so that "no server saved" really starts
    // without one.
    sql("DELETE FROM settings WHERE key LIKE 'tessan_backend_%'");
    if (c.server) save_server(*c.server, "me");
    // The account already has an entry. Storing the blank password or clearing the entry would
    // both change "kept", so the comparison after init() catches either.
    secrets_.passwords = {{{"https://music.example", "me"}, "kept"}};
    auto connection = Connection::open(db());
    ASSERT_TRUE(
        connection->execute("INSERT INTO settings (key, value) VALUES ('tessan_backend_password', ?1)", c.password));
    init();
    EXPECT_EQ(secrets_.passwords, (decltype(secrets_.passwords){{{"https://music.example", "me"}, "kept"}}));
    EXPECT_EQ(count_of("SELECT COUNT(*) FROM settings WHERE key = 'tessan_backend_password'"), 0);
  }
}

TEST_F(SchemaTest, ClearTextPasswordStaysUntilTheSecretStoreTakesIt) {
  init();
  save_server("https://music.example", "me");
  sql("INSERT INTO settings (key, value) VALUES ('tessan_backend_password', 'pw')");
  // The clear-text row may go only after the secret store has accepted the password. A refusal
  // does not fail the start; it leaves the row in place for the next one.
  secrets_.fail_store = true;
  init();
  EXPECT_EQ(text_of("SELECT value FROM settings WHERE key = 'tessan_backend_password'"), "pw");
  // No clear-text fallback: without the secret store there is no password.
  EXPECT_EQ(load_settings(db(), secrets_)->tessan_backend_password, std::nullopt);

  // The same file is started again with a working store, and the row left behind is now moved and
  // deleted.
  secrets_.fail_store = false;
  init();
  EXPECT_EQ(secrets_.password_of("https://music.example", "me"), "pw");
  EXPECT_EQ(count_of("SELECT COUNT(*) FROM settings WHERE key = 'tessan_backend_password'"), 0);
}

TEST_F(SchemaTest, CopiesOfThePreviousSchemaBelongToTheServerSavedAtTheUpgrade) {
  make_previous_schema_file();
  save_server(" https://music.example/ ", " me ");
  init();
  EXPECT_EQ(copies(), (std::vector<std::string>{
                          "https://music.example|me|tessan-track:1|/app/offline-cache/1.flac|'audio/flac'|streaming|"
                          "1234|2025-01-02T03:04:05.678Z",
                          "https://music.example|me|tessan-track:2|/app/offline-cache/2.mp3|NULL|original|NULL|"
                          "2025-01-01T00:00:00.000Z"}));
  // One start takes the file from version 1 to 3, through both later schemas.
  EXPECT_EQ(text_of("SELECT CAST(user_version AS TEXT) FROM pragma_user_version"), "3");

  // Once upgraded, a later change of server leaves the copies where they are,
  // and another server can keep a copy of the same id beside them.
  save_server("https://other.example", "me");
  init();
  EXPECT_EQ(count_of("SELECT COUNT(*) FROM offline_downloads WHERE server = 'https://music.example'"), 2);
  // With the old key, track_path alone, this insert would clash with the first copy. It succeeds
  // because the server is part of the key, and the count goes from 2 to 3.
  sql("INSERT INTO offline_downloads (track_path, local_path, server, user_name) "
      "VALUES ('tessan-track:1', '/app/offline-cache/x.flac', 'https://other.example', 'me')");
  EXPECT_EQ(count_of("SELECT COUNT(*) FROM offline_downloads"), 3);
}

// Copies made before copies kept the names of their tracks have none.
TEST_F(SchemaTest, CopiesOfSchemaTwoGetNamesThatAreEmptyUntilNamed) {
  init();
  // The schema between the two: copies already have a server and a user in their key, but no
  // title, artist or album columns.
  sql(R"sql(
    DROP TABLE offline_downloads;
    CREATE TABLE offline_downloads (track_path TEXT NOT NULL, local_path TEXT NOT NULL, content_type TEXT,
      quality TEXT NOT NULL DEFAULT 'original', file_size INTEGER,
      downloaded_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP, server TEXT NOT NULL, user_name TEXT NOT NULL,
      PRIMARY KEY (server, user_name, track_path));
    INSERT INTO offline_downloads VALUES
      ('tessan-track:1', '/app/offline-cache/1.flac', 'audio/flac', 'streaming', 1234, '2025-01-02T03:04:05.678Z',
       'https://music.example', 'me');
    PRAGMA user_version = 2;
  )sql");
  init();
  EXPECT_EQ(text_of("SELECT CAST(user_version AS TEXT) FROM pragma_user_version"), "3");
  EXPECT_EQ(rows_of("SELECT track_path || '|' || local_path || '|' || quote(title) || '|' || quote(artist) || '|' || "
                    "quote(album) FROM offline_downloads"),
            (std::vector<std::string>{"tessan-track:1|/app/offline-cache/1.flac|NULL|NULL|NULL"}));
  // A name filled in after the upgrade must survive the next start, so the step that adds the
  // columns may not run again or clear them.
  sql("UPDATE offline_downloads SET title = 'One'");
  init();
  EXPECT_EQ(text_of("SELECT title FROM offline_downloads"), "One");
}

TEST_F(SchemaTest, CopiesOfThePreviousSchemaWithNoServerSavedBelongToNone) {
  make_previous_schema_file();
  init();
  // The brackets make empty texts visible: "[|]" means that server and user are both empty and not
  // NULL, as a NULL would have made the whole line NULL.
  EXPECT_EQ(rows_of("SELECT '[' || server || '|' || user_name || ']' || track_path FROM offline_downloads "
                    "ORDER BY track_path"),
            (std::vector<std::string>{"[|]tessan-track:1", "[|]tessan-track:2"}));
}

// Earlier versions kept one password entry for whatever server was saved.
TEST_F(SchemaTest, TheSharedPasswordGoesToTheServerSavedWhenTheFileIsUpgraded) {
  const struct {
    const char* what;
    std::optional<std::string> own;  // an entry the account has already
    std::string expected;
  } cases[] = {{"taken over", std::nullopt, "shared pw"}, {"the account's own entry is newer", "own pw", "own pw"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case needs a file that is still to be upgraded, because the password is handed over on
    // that occasion. Without the removal the second case would start from a file that is already
    // done.
    std::filesystem::remove(db());
    make_previous_schema_file();
    // The server has to be saved before the init() that upgrades, as that is the moment which
    // decides who gets the shared password.
    save_server("https://music.example", "me");
    secrets_.passwords.clear();
    if (c.own) secrets_.passwords[{"https://music.example", "me"}] = *c.own;
    secrets_.shared_password = "shared pw";
    init();
    // An existing entry of the account is kept, and the shared one is used only where there is
    // none. In both cases the shared entry is removed afterwards, and so is the
    // shared_password_pending row that marks the job as open.
    EXPECT_EQ(secrets_.passwords, (decltype(secrets_.passwords){{{"https://music.example", "me"}, c.expected}}));
    EXPECT_EQ(secrets_.shared_password, std::nullopt);
    EXPECT_EQ(load_settings(db(), secrets_)->tessan_backend_password, c.expected);
    EXPECT_EQ(count_of("SELECT COUNT(*) FROM settings WHERE key = 'shared_password_pending'"), 0);
  }
}

TEST_F(SchemaTest, AFolderWithoutAServerAtTheUpgradeNeverGetsTheSharedPassword) {
  const struct {
    const char* what;
    bool previous_schema;
  } cases[] = {{"a new data folder", false}, {"an upgraded folder with no server saved", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(db());
    secrets_.passwords.clear();
    // The secret store can serve several data folders, so a shared entry found there says nothing
    // about whose it is. Only a folder with a server saved at its upgrade may take it.
    secrets_.shared_password = "another folder's pw";
    if (c.previous_schema) make_previous_schema_file();
    init();
    EXPECT_EQ(load_settings(db(), secrets_)->tessan_backend_password, std::nullopt);

    // Not later either, once a server is saved without a password.
    AppSettings settings = *load_settings(db(), secrets_);
    settings.tessan_backend_url = "https://music.example";
    settings.tessan_backend_username = "me";
    // Saving a server now must not revive the hand-over: the result has no password, and the
    // init() below does not fetch the shared one either.
    EXPECT_EQ(save_settings(db(), settings, secrets_)->tessan_backend_password, std::nullopt);
    init();
    EXPECT_EQ(load_settings(db(), secrets_)->tessan_backend_password, std::nullopt);
    EXPECT_TRUE(secrets_.passwords.empty());
    EXPECT_EQ(secrets_.shared_password, "another folder's pw") << "left for the folder it belongs to";
  }
}

TEST_F(SchemaTest, TheSharedPasswordWaitsForASecretStoreThatAnswers) {
  make_previous_schema_file();
  save_server("https://music.example", "me");
  secrets_.shared_password = "shared pw";
  // Pointers to the failure switches let one loop break reading, storing and removing in turn. The
  // file is not rebuilt between rounds, so the pending row has to outlive three failed starts. A
  // failed removal counts as unfinished too, since the shared entry is still there.
  for (bool secret::MemorySecretStore::*failure :
       {&secret::MemorySecretStore::fail_read, &secret::MemorySecretStore::fail_store,
        &secret::MemorySecretStore::fail_remove}) {
    secrets_.*failure = true;
    init();
    secrets_.*failure = false;
    EXPECT_EQ(secrets_.shared_password, "shared pw");
    EXPECT_EQ(count_of("SELECT COUNT(*) FROM settings WHERE key = 'shared_password_pending'"), 1);
  }
  init();
  EXPECT_EQ(secrets_.password_of("https://music.example", "me"), "shared pw");
  EXPECT_EQ(secrets_.shared_password, std::nullopt);
}

TEST_F(SchemaTest, CachedServerLibraryLosesOnlyThePasswordMembers) {
  struct Case {
    const char* stored;
    const char* after;
  };
  // In the first case both spellings of the password member go, and the text is written anew,
  // which is why 2.50 comes back as 2.5 and the space is gone. In the third the name is only a
  // string value, not a member, and in the last the text does not parse; both stay as they are.
  const Case cases[] = {
      {R"({"settings":{"theme":"dark","tessan_backend_password":"a","x":[1, 2.50],"tessanBackendPassword":"b"},"extra":{"k":null}})",
       R"({"settings":{"theme":"dark","x":[1,2.5]},"extra":{"k":null}})"},
      // Nothing to remove: the text is not rewritten, spacing and all.
      {R"({ "settings": { "theme": "dark" } })", R"({ "settings": { "theme": "dark" } })"},
      {R"({"settings":"tessan_backend_password"})", R"({"settings":"tessan_backend_password"})"},
      {"not json {", "not json {"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    init();
    {
      // The inner block closes this connection before the restart below.
      auto connection = Connection::open(db());
      ASSERT_TRUE(
          connection->execute("INSERT OR REPLACE INTO backend_bootstrap_cache (cache_key, payload_json) "
                              "VALUES ('tessan_backend', ?1)",
                              c.stored));
    }
    init();
    EXPECT_EQ(text_of("SELECT payload_json FROM backend_bootstrap_cache"), c.after);
  }
}

TEST_F(SchemaTest, ForeignAndLockedFilesFailWithSqlitesMessage) {
  {
    std::ofstream foreign(db());
    foreign << "this is a text file, not a database, and it is long enough to have a header";
  }
  auto foreign = init_database(db(), secrets_);
  ASSERT_FALSE(foreign);
  EXPECT_EQ(error_text(foreign.error()), "file is not a database");

  // The text file has to go first, or init() would fail on it just as the call above did.
  std::filesystem::remove(db());
  init();
  auto holder = Connection::open(db());
  // The transaction stays open until the test ends, so the second init_database cannot get at the
  // file and has to report SQLite's own message.
  ASSERT_TRUE(holder->execute_batch("BEGIN EXCLUSIVE"));
  auto locked = init_database(db(), secrets_);
  ASSERT_FALSE(locked);
  EXPECT_EQ(error_text(locked.error()), "database is locked");
}

TEST_F(SchemaTest, QueryCountAndCurrentTimestamp) {
  init();
  EXPECT_EQ(count_of("SELECT COUNT(*) FROM tracks"), 0);

  auto now = current_timestamp(db());
  ASSERT_TRUE(now);
  // The form is 2024-05-01T09:30:00Z, with a T and a Z, unlike SQLite's CURRENT_TIMESTAMP, which
  // puts a space between date and time and has no zone.
  EXPECT_TRUE(std::regex_match(*now, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)"))) << *now;
}

}  // namespace
}  // namespace dusklane::db
