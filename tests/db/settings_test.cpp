/*
 * Checks how settings, server passwords and the playback session are written to the store and read
 * back. Loading is lenient: a stored text that does not fit gives the default and no error. Saving
 * normalizes its input, returns what a later load gives, and has to change the settings table and
 * the secret store together or not at all. Tests of loading put raw rows in the table; tests of
 * saving go through save_settings and compare its result with load(), and failures are provoked
 * with switches on the secret store, triggers and open transactions.
 */
#include "db/settings.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "json/json.hpp"
#include "store_fixture.hpp"

namespace dusklane::db {
namespace {

using testing::StoreTest;

class SettingsTest : public StoreTest {
 protected:
  // Each test starts from a newly created file with the seeded settings.
  void SetUp() override { init(); }

  // The function returns a value, so it cannot use ASSERT. A failed load is reported through
  // EXPECT and the caller goes on with defaults; the message is built only on failure, when there
  // is an error to read.
  AppSettings load() {
    auto settings = load_settings(db(), secrets_);
    EXPECT_TRUE(settings) << settings.error().full_text();
    return settings.value_or(AppSettings{});
  }

  // Returns what save_settings reports back, which is the normalized form and can differ from the
  // argument.
  AppSettings save(const AppSettings& settings) {
    auto saved = save_settings(db(), settings, secrets_);
    EXPECT_TRUE(saved) << saved.error().full_text();
    return saved.value_or(AppSettings{});
  }

  // Puts a text in the table past the normalizing of save_settings, the way an older or damaged
  // file might hold it.
  void store(std::string_view key, std::string_view value) {
    auto connection = Connection::open(db());
    ASSERT_TRUE(connection->execute("INSERT OR REPLACE INTO settings (key, value) VALUES (?1, ?2)", key, value));
  }
};

TEST_F(SettingsTest, SeededDatabaseLoadsTheDefaults) {
  // Seeded rows and the member defaults of AppSettings are set in different places; this holds
  // them equal.
  AppSettings expected;  // system, flat, zero bands, page size 50, nothing optional
  EXPECT_EQ(load(), expected);
}

// One stored text against what it loads as.
TEST_F(SettingsTest, StoredTextsAreReadLeniently) {
  struct Case {
    const char* key;
    const char* stored;
    // Looks only at the setting under test, once the stored text has been loaded.
    std::function<bool(const AppSettings&)> check;
  };
  // Names must match exactly, so "DARK" and " dark" give the default. A miscased quality is tried
  // where it differs from the default: "Original" for playback falls to streaming, "Streaming" for
  // downloads to original. On/off texts ignore case and outer spaces. Page sizes are parsed as
  // numbers ("+25" and "025" are 25), but 75 is not on offer and 4294967296 is one past 32 bits,
  // so both give 50. Equalizer bands need exactly ten numbers, or all become zero. Run stamps are
  // kept untrimmed, yet a blank one counts as none.
  const Case cases[] = {
      {"theme", "dark", [](auto& s) { return s.theme == ThemeMode::dark; }},
      {"theme", "DARK", [](auto& s) { return s.theme == ThemeMode::system; }},
      {"theme", " dark", [](auto& s) { return s.theme == ThemeMode::system; }},
      {"theme", "Dark", [](auto& s) { return s.theme == ThemeMode::system; }},
      {"equalizer_preset", "bass_boost", [](auto& s) { return s.equalizer_preset == EqualizerPreset::bass_boost; }},
      {"equalizer_preset", "Manual", [](auto& s) { return s.equalizer_preset == EqualizerPreset::flat; }},
      {"volume_leveling_enabled", " TRUE ", [](auto& s) { return s.volume_leveling_enabled; }},
      {"volume_leveling_enabled", "yes", [](auto& s) { return s.volume_leveling_enabled; }},
      {"volume_leveling_enabled", "1", [](auto& s) { return s.volume_leveling_enabled; }},
      {"volume_leveling_enabled", "2", [](auto& s) { return !s.volume_leveling_enabled; }},
      {"volume_leveling_enabled", "enabled", [](auto& s) { return !s.volume_leveling_enabled; }},
      {"playback_quality", "flac", [](auto& s) { return s.playback_quality == AudioQuality::original; }},
      {"playback_quality", "raw", [](auto& s) { return s.playback_quality == AudioQuality::original; }},
      {"playback_quality", "Original", [](auto& s) { return s.playback_quality == AudioQuality::streaming; }},
      {"download_quality", "Streaming", [](auto& s) { return s.download_quality == AudioQuality::original; }},
      {"download_quality", "streaming", [](auto& s) { return s.download_quality == AudioQuality::streaming; }},
      {"metadata_edit_mode", "write_to_files",
       [](auto& s) { return s.metadata_edit_mode == MetadataEditMode::write_to_files; }},
      {"library_source", "tessan_backend ", [](auto& s) { return s.library_source == LibrarySource::local_folders; }},
      {"tracks_page_size", "100", [](auto& s) { return s.tracks_page_size == 100u; }},
      {"tracks_page_size", "+25", [](auto& s) { return s.tracks_page_size == 25u; }},
      {"tracks_page_size", "025", [](auto& s) { return s.tracks_page_size == 25u; }},
      {"tracks_page_size", "75", [](auto& s) { return s.tracks_page_size == 50u; }},
      {"tracks_page_size", " 25", [](auto& s) { return s.tracks_page_size == 50u; }},
      {"tracks_page_size", "4294967296", [](auto& s) { return s.tracks_page_size == 50u; }},
      {"equalizer_bands", "[1,2,3,4,5,6,7,8,9,10]",
       [](auto& s) { return s.equalizer_bands == std::array<float, 10>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}; }},
      {"equalizer_bands", "[1,2,3,4,5,6,7,8,9]", [](auto& s) { return s.equalizer_bands == std::array<float, 10>{}; }},
      {"equalizer_bands", "[1,2,3,4,5,6,7,8,9,10,11]",
       [](auto& s) { return s.equalizer_bands == std::array<float, 10>{}; }},
      {"equalizer_bands", "[1,2,3,4,5,6,7,8,9,null]",
       [](auto& s) { return s.equalizer_bands == std::array<float, 10>{}; }},
      {"accent_color", " #1a2B3c ", [](auto& s) { return s.accent_color == "#1a2b3c"; }},
      {"accent_color", "red", [](auto& s) { return !s.accent_color; }},
      {"tessan_backend_url", "  https://music.example  ",
       [](auto& s) { return s.tessan_backend_url == "https://music.example"; }},
      {"tessan_backend_username", "   ", [](auto& s) { return !s.tessan_backend_username; }},
      {"last_maintenance_at", " 2024-01-01T00:00:00Z",
       [](auto& s) { return s.last_maintenance_at == " 2024-01-01T00:00:00Z"; }},
      {"last_bpm_analysis_at", "  ", [](auto& s) { return !s.last_bpm_analysis_at; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + "=" + c.stored);
    store(c.key, c.stored);
    EXPECT_TRUE(c.check(load()));
    // Back to the default theme and nothing else, so that cases cannot influence each other. From
    // the second case on the seeded rows are gone, which means the defaults come from the loader
    // and not from the table.
    sql("DELETE FROM settings WHERE key NOT IN ('theme')");
    store("theme", "system");
  }
}

// The theme alone, read before the rest of the start-up, as the whole load reads it.
TEST_F(SettingsTest, TheThemeAloneReadsAsTheSettingsDo) {
  // The last two are not valid names; both functions have to fall back in the same way.
  for (const char* stored : {"dark", "light", "system", "Dark", ""}) {
    SCOPED_TRACE(stored);
    store("theme", stored);
    const auto theme = load_theme(db());
    ASSERT_TRUE(theme) << theme.error().full_text();
    EXPECT_EQ(*theme, load().theme);
  }
  sql("DELETE FROM settings WHERE key = 'theme'");
  // The fallback given here is dark, so a load that failed could not pass for the expected system
  // theme.
  EXPECT_EQ(load_theme(db()).value_or(ThemeMode::dark), ThemeMode::system);
  // A file that cannot be opened is an error, unlike a missing row, which is simply the default.
  EXPECT_FALSE(load_theme(db().parent_path() / "missing" / "library.sqlite"));
}

TEST_F(SettingsTest, AValueThatIsNotTextReadsAsNoRow) {
  // SQLite keeps a blob as a blob even in a TEXT column. The bytes spell "1" and "25", both of
  // which would be accepted as text, so the defaults below show that the type of the value was
  // looked at.
  sql("UPDATE settings SET value = CAST('1' AS BLOB) WHERE key = 'volume_leveling_enabled';"
      "INSERT INTO settings (key, value) VALUES ('tracks_page_size', x'3235')");
  const AppSettings settings = load();
  EXPECT_FALSE(settings.volume_leveling_enabled);
  EXPECT_EQ(settings.tracks_page_size, 50u);
}

TEST_F(SettingsTest, NormalizeHexColor) {
  // The leading # is optional, outer white space is dropped, and exactly six hex digits must
  // remain. In "#éabcd" the é takes two bytes in UTF-8, so the text has the length of a valid
  // colour and is refused only for its characters.
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"#ABCDEF", "#abcdef"},     {"abcdef", "#abcdef"},     {" \t#1a2B3c\n", "#1a2b3c"}, {"#abc", std::nullopt},
      {"##abcdef", std::nullopt}, {"#abcdeg", std::nullopt}, {"", std::nullopt},          {"#éabcd", std::nullopt},
  };
  for (const auto& [input, expected] : cases) {
    EXPECT_EQ(normalize_hex_color(input), expected) << input;
  }
}

TEST_F(SettingsTest, SaveNormalizesAndReturnsWhatLoads) {
  // Three rows for the save to deal with: a run stamp that it must leave alone, and a colour and
  // user name that it must delete, because the new values turn out to be none.
  sql("INSERT INTO settings (key, value) VALUES ('last_maintenance_at', '2024-05-01T09:30:00Z'),"
      "('accent_color', '#000000'), ('tessan_backend_username', 'old')");
  AppSettings settings;
  settings.theme = ThemeMode::dark;
  settings.accent_color = "red";
  settings.equalizer_preset = EqualizerPreset::manual;
  // The last band is not a number, which JSON cannot express; it is saved as 0.
  settings.equalizer_bands = {1.5f, -2.0f, 0.1f, 0, 0, 0, 0, 0, 0, std::numeric_limits<float>::quiet_NaN()};
  settings.volume_leveling_enabled = true;
  // 30 is not one of the page sizes and is saved as 50.
  settings.tracks_page_size = 30;
  settings.tessan_backend_url = "  https://music.example  ";
  settings.tessan_backend_username = "  ";
  // A stamp from the caller is ignored: the stored one, from 2024, is what comes back.
  settings.last_maintenance_at = "1999-01-01T00:00:00Z";
  // The roots come back sorted and without the duplicate.
  settings.library_roots = {"/b", "/a", "/b"};

  const AppSettings saved = save(settings);
  EXPECT_EQ(saved.theme, ThemeMode::dark);
  EXPECT_EQ(saved.accent_color, std::nullopt);
  EXPECT_EQ(saved.equalizer_bands, (std::array<float, 10>{1.5f, -2.0f, 0.1f, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(saved.tracks_page_size, 50u);
  EXPECT_EQ(saved.tessan_backend_url, "https://music.example");
  EXPECT_EQ(saved.tessan_backend_username, std::nullopt);
  EXPECT_EQ(saved.last_maintenance_at, "2024-05-01T09:30:00Z");
  EXPECT_EQ(saved.library_roots, (std::vector<std::string>{"/a", "/b"}));
  EXPECT_EQ(saved, load());

  // The texts as they lie in the table: bands in their short form (0.1, without the digits a float
  // adds when widened to a double), the switch as 1, and the address trimmed.
  EXPECT_EQ(rows_of("SELECT key || '=' || value FROM settings WHERE key IN "
                    "('equalizer_bands', 'tracks_page_size', 'volume_leveling_enabled', "
                    "'tessan_backend_url') ORDER BY key"),
            (std::vector<std::string>{"equalizer_bands=[1.5,-2.0,0.1,0.0,0.0,0.0,0.0,0.0,0.0,0.0]",
                                      "tessan_backend_url=https://music.example", "tracks_page_size=50",
                                      "volume_leveling_enabled=1"}));
  // A setting without a value has no row at all, rather than an empty text.
  EXPECT_EQ(count_of("SELECT COUNT(*) FROM settings WHERE key IN ('accent_color', "
                     "'tessan_backend_username', 'tessan_backend_password')"),
            0);
}

// Settings that use the server as library source, with whichever parts of the account a test
// needs; the rest keep their defaults.
AppSettings with_server(std::optional<std::string> url, std::optional<std::string> user,
                        std::optional<std::string> password) {
  AppSettings settings;
  settings.library_source = LibrarySource::tessan_backend;
  settings.tessan_backend_url = std::move(url);
  settings.tessan_backend_username = std::move(user);
  settings.tessan_backend_password = std::move(password);
  return settings;
}

TEST_F(SettingsTest, PasswordLivesOnlyInTheSecretStore) {
  AppSettings settings = with_server("https://music.example", "me", " pass word ");
  // The spaces around a password are kept, unlike those around the address and user name.
  EXPECT_EQ(save(settings).tessan_backend_password, " pass word ");
  EXPECT_EQ(secrets_.password_of("https://music.example", "me"), " pass word ");
  EXPECT_EQ(count_of("SELECT COUNT(*) FROM settings WHERE value LIKE '%pass word%'"), 0);

  // A password of nothing but spaces counts as none, and saving none deletes the account's entry.
  settings.tessan_backend_password = "   ";
  EXPECT_EQ(save(settings).tessan_backend_password, std::nullopt);
  EXPECT_TRUE(secrets_.passwords.empty());
}

TEST_F(SettingsTest, EachServerAndUserHasAPasswordOfTheirOwn) {
  save(with_server("https://a.example", "ann", "ann at a"));
  save(with_server("https://a.example", "bob", "bob at a"));
  save(with_server("https://b.example", "ann", "ann at b"));
  // An address without a user name is an account of its own, which is why the lookup of the same
  // server with "ann" below finds nothing.
  save(with_server("https://c.example", std::nullopt, "nobody at c"));
  // A password typed with no server address belongs to nothing: not kept.
  EXPECT_EQ(save(with_server(std::nullopt, "ann", "lost")).tessan_backend_password, std::nullopt);
  // Four saves with an address made four entries; the one without an address made none.
  EXPECT_EQ(secrets_.passwords.size(), 4u);

  const struct {
    std::optional<std::string> url;
    std::optional<std::string> user;
    std::optional<std::string> expected;
  } cases[] = {
      {"https://a.example", "ann", "ann at a"},
      {" https://a.example// ", " ann ", "ann at a"},  // saved trimmed, read by the same account
      {"https://a.example", "bob", "bob at a"},
      {"https://b.example", "ann", "ann at b"},
      {"https://c.example", std::nullopt, "nobody at c"},
      {"https://c.example", "ann", std::nullopt},
      {"https://d.example", "ann", std::nullopt},
      {std::nullopt, "ann", std::nullopt},
      {std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url.value_or("(no server)") + " " + c.user.value_or("(no user)"));
    // The rows as a restart finds them: each reads its own entry.
    auto connection = Connection::open(db());
    // The rows are replaced directly, because a save would also store or remove passwords. The
    // delete comes first, as the plain inserts below would otherwise clash with the rows of the
    // previous case.
    ASSERT_TRUE(connection->execute_batch("DELETE FROM settings WHERE key LIKE 'tessan_backend_%'"));
    if (c.url) {
      ASSERT_TRUE(connection->execute("INSERT INTO settings VALUES ('tessan_backend_url', ?1)", *c.url));
    }
    if (c.user) {
      ASSERT_TRUE(connection->execute("INSERT INTO settings VALUES ('tessan_backend_username', ?1)", *c.user));
    }
    EXPECT_EQ(load().tessan_backend_password, c.expected);
  }
  EXPECT_EQ(secrets_.passwords.size(), 4u) << "reading removes nothing";
}

TEST_F(SettingsTest, UnreadableSecretStoreNeverCostsThePassword) {
  save(with_server("https://music.example", "me", "stored"));
  // The switch stays on during the save as well. Normally saving without a password removes the
  // entry, so the save has to tell "the user has none" from "it could not be read".
  secrets_.fail_read = true;
  // The settings then show no password, and saving them back must not
  // delete the one the secret store still holds.
  const AppSettings shown = load();
  EXPECT_EQ(shown.tessan_backend_password, std::nullopt);
  save(shown);
  EXPECT_EQ(secrets_.password_of("https://music.example", "me"), "stored");
}

// A saved state, and a save that differs from it in every setting.
class FailedSaveTest : public SettingsTest {
 protected:
  // The first state is really saved, password included. The second is only filled in; its accent
  // colour and library source stay at their defaults, which already differ from the first.
  void SetUp() override {
    SettingsTest::SetUp();
    AppSettings first;
    first.theme = ThemeMode::dark;
    first.accent_color = "#112233";
    first.equalizer_preset = EqualizerPreset::bass_boost;
    first.equalizer_bands = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    first.volume_leveling_enabled = true;
    first.library_source = LibrarySource::tessan_backend;
    first.tessan_backend_url = "https://old.example";
    first.tessan_backend_username = "old user";
    first.tessan_backend_password = "old";
    first.tracks_page_size = 25;
    first.library_roots = {"/old"};
    saved_ = save(first);

    next_.theme = ThemeMode::light;
    next_.equalizer_preset = EqualizerPreset::manual;
    next_.equalizer_bands = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    next_.playback_quality = AudioQuality::original;
    next_.download_quality = AudioQuality::streaming;
    next_.metadata_edit_mode = MetadataEditMode::write_to_files;
    next_.tessan_backend_url = "https://new.example";
    next_.tessan_backend_username = "new user";
    next_.tessan_backend_password = "new";
    next_.tracks_page_size = 100;
    next_.library_roots = {"/new", "/newer"};
  }

  // As returned by the save, so already normalized; load() must still give this after a failed
  // save.
  AppSettings saved_;
  // The state whose saving is made to fail. It belongs to another server and user than saved_, so
  // two accounts are involved.
  AppSettings next_;
};

TEST_F(FailedSaveTest, RefusedPasswordChangesNoSetting) {
  struct Case {
    const char* name;
    std::optional<std::string> password;
    // The switch that makes the secret store refuse the operation this case needs.
    bool secret::MemorySecretStore::*refusal;
    const char* error;
  };
  const Case cases[] = {
      {"storing", "new", &secret::MemorySecretStore::fail_store,
       "Unable to store the server password: service unavailable"},
      {"removing", std::nullopt, &secret::MemorySecretStore::fail_remove,
       "Unable to remove the server password: service unavailable"},
  };
  // The new server and user have a password of their own already.
  secrets_.passwords[{"https://new.example", "new user"}] = "kept";
  // Holds both entries, the old account's "old" and the new account's "kept". Going through with
  // the save would replace "kept" in the first case and delete it in the second.
  const auto before = secrets_.passwords;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    next_.tessan_backend_password = c.password;
    secrets_.*c.refusal = true;
    auto failed = save_settings(db(), next_, secrets_);
    // Switched off before the checks, so that the next case fails through its own switch alone.
    secrets_.*c.refusal = false;
    ASSERT_FALSE(failed);
    EXPECT_EQ(error_text(failed.error()), c.error);
    EXPECT_EQ(json::to_json(load()), json::to_json(saved_));
    EXPECT_EQ(secrets_.passwords, before);
  }
}

// Stores the password, the first time then keeping a read open on the
// database, so that the save's commit finds the file locked.
class ReadHoldingSecretStore final : public secret::SecretStore {
 public:
  // Keeps only a reference to the inner store, which therefore has to outlive this object; the
  // path is a copy.
  ReadHoldingSecretStore(secret::MemorySecretStore& inner, std::filesystem::path db)
      : inner_(inner), db_(std::move(db)) {}

  // The password goes to the inner store first, and only then is the read opened. A deferred BEGIN
  // takes no lock by itself; it is the SELECT that takes a shared one, which the open transaction
  // keeps. The save can still prepare its changes then, but cannot commit them.
  Status store_password(const secret::Account& account, std::string_view value) override {
    TRY(inner_.store_password(account, value));
    // From the second call on, only the password is stored. That is the call with which the save
    // puts the old password back, and it must succeed.
    if (reader_) return {};
    reader_.emplace(TRY(Connection::open(db_)));
    return reader_->execute_batch("BEGIN; SELECT COUNT(*) FROM settings");
  }
  Result<std::optional<std::string>> read_password(const secret::Account& account) override {
    return inner_.read_password(account);
  }
  Status remove_password(const secret::Account& account) override { return inner_.remove_password(account); }
  Result<std::optional<std::string>> read_shared_password() override { return inner_.read_shared_password(); }
  Status remove_shared_password() override { return inner_.remove_shared_password(); }
  // Drops the connection and with it the transaction and its lock.
  void release() { reader_.reset(); }

 private:
  secret::MemorySecretStore& inner_;
  std::filesystem::path db_;
  // Empty until the first password is stored, which makes it the mark for "first time" as well.
  std::optional<Connection> reader_;
};

TEST_F(FailedSaveTest, FailedCommitPutsThePreviousPasswordBack) {
  // With an entry already present, undoing the save means storing "kept" again over "new";
  // deleting the new entry would not be enough.
  secrets_.passwords[{"https://new.example", "new user"}] = "kept";
  const auto before = secrets_.passwords;
  ReadHoldingSecretStore holding(secrets_, db());
  auto failed = save_settings(db(), next_, holding);
  holding.release();
  ASSERT_FALSE(failed);
  EXPECT_EQ(error_text(failed.error()), "database is locked");
  EXPECT_EQ(secrets_.passwords, before);
  EXPECT_EQ(json::to_json(load()), json::to_json(saved_));
}

TEST_F(SettingsTest, BlankRootIsRefusedBeforeAnythingIsWritten) {
  AppSettings settings;
  settings.theme = ThemeMode::dark;
  // The first root is valid and the theme differs from the stored one, so any write made before
  // the blank root is noticed would show in the load below.
  settings.library_roots = {"/music", " "};
  auto saved = save_settings(db(), settings, secrets_);
  ASSERT_FALSE(saved);
  EXPECT_EQ(error_text(saved.error()), "Library folder path cannot be empty");
  EXPECT_EQ(load().theme, ThemeMode::system);
}

TEST_F(SettingsTest, RootsRewriteIsAllOrNothing) {
  AppSettings settings;
  settings.library_roots = {"/old"};
  save(settings);
  // A root insert that fails half way through the list.
  sql("CREATE TRIGGER refuse_root BEFORE INSERT ON library_roots WHEN NEW.path = '/bad' "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  settings.library_roots = {"/new", "/bad"};
  auto saved = save_settings(db(), settings, secrets_);
  ASSERT_FALSE(saved);
  EXPECT_EQ(error_text(saved.error()), "refused");
  EXPECT_EQ(load().library_roots, std::vector<std::string>{"/old"});
}

TEST_F(SettingsTest, RunStampsAreWrittenOnlyByTheirRecorders) {
  // Each call sets its own stamp. save_settings does not write them, as the test of saving shows
  // with a stamp that it ignores.
  ASSERT_TRUE(record_maintenance_run(db()));
  ASSERT_TRUE(record_bpm_analysis_run(db()));
  ASSERT_TRUE(record_loudness_analysis_run(db()));
  const AppSettings settings = load();
  for (const auto& stamp :
       {settings.last_maintenance_at, settings.last_bpm_analysis_at, settings.last_loudness_analysis_at}) {
    ASSERT_TRUE(stamp);
    // Twenty characters is the length of 2024-05-01T09:30:00Z.
    EXPECT_EQ(stamp->size(), 20u);
    EXPECT_EQ(stamp->back(), 'Z');
  }
}

TEST_F(SettingsTest, PlaybackSessionRoundTripsAndFallsBack) {
  // There are two kinds of fallback. With no row, or a row that does not parse, the result is a
  // default session, which is not paused. A row that parses but lacks the member counts as paused.
  auto fallback = load_playback_session(db());
  ASSERT_TRUE(fallback);
  EXPECT_EQ(*fallback, PlaybackSession{});
  EXPECT_FALSE(fallback->paused);

  store("playback_session", "{}");
  EXPECT_TRUE(load_playback_session(db())->paused) << "a stored session without paused is paused";
  store("playback_session", "not json");
  EXPECT_EQ(*load_playback_session(db()), PlaybackSession{});

  PlaybackSession session;
  // The two queues hold the same tracks in different order, so mixing them up would be noticed.
  session.queue_paths = {"/m/a.flac", "/m/b.flac"};
  session.base_queue_paths = {"/m/b.flac", "/m/a.flac"};
  session.current_index = 1;
  session.position_seconds = 12.5;
  session.paused = true;
  session.repeat_mode = RepeatMode::all;
  session.shuffle_enabled = true;
  auto saved = save_playback_session(db(), session);
  ASSERT_TRUE(saved);
  EXPECT_EQ(*saved, session);

  // Infinity has no form in JSON. It is replaced by 0 and the rest of the session is kept, rather
  // than the save failing or the stored row becoming unreadable.
  session.position_seconds = std::numeric_limits<double>::infinity();
  saved = save_playback_session(db(), session);
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->queue_paths, session.queue_paths) << "the queue survives a bad position";
  EXPECT_EQ(saved->position_seconds, 0.0);
}

// A server edit stores the server's session again while the cached library's
// write may hold the store: the same session then writes nothing, and does
// not wait for the lock.
TEST_F(SettingsTest, SavingTheSessionLastWrittenWritesNothing) {
  PlaybackSession session;
  session.queue_paths = {"tessan-track:1"};
  ASSERT_TRUE(save_playback_session(db(), session));
  auto holder = Connection::open(db());
  ASSERT_TRUE(holder);
  // The exclusive lock would make a write from another connection fail, so the save below can only
  // succeed by leaving the file alone.
  ASSERT_TRUE(holder->execute_batch("BEGIN EXCLUSIVE"));
  const auto again = save_playback_session(db(), session);
  ASSERT_TRUE(again) << again.error().full_text();
  EXPECT_EQ(*again, session);
  // The lock has to be gone before the next save, which does have something to write.
  ASSERT_TRUE(holder->execute_batch("COMMIT"));

  // Index and queue both change, so the session no longer equals the last one written. The load
  // shows that the shortcut does not swallow a real change.
  session.current_index = 0;
  session.queue_paths.push_back("tessan-track:2");
  ASSERT_TRUE(save_playback_session(db(), session));
  EXPECT_EQ(*load_playback_session(db()), session);
}

}  // namespace
}  // namespace dusklane::db
