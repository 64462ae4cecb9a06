/*
 * Checks when a change of settings drops the player authorization, and what the `save_settings`
 * command answers, stores and changes in the player. The command tests build a bridge with that
 * single command over the fixture's state, send the settings as JSON, and then look at the
 * database or the player controller directly. Database rows a test depends on must be written
 * before the command is called. The last two tests make the database unusable first and expect the
 * command to answer with an error.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "command_test_support.hpp"
#include "db/analysis.hpp"
#include "db/schema.hpp"
#include "db/settings.hpp"
#include "db/sqlite.hpp"
#include "app/command_args.hpp"
#include "app/settings_commands.hpp"
#include "models/models.hpp"

namespace dusklane {
namespace {
namespace fs = std::filesystem;

// Builds server settings with the values exactly as given, untrimmed. A null password leaves the
// field unset, which is a different case from a password of blanks.
AppSettings server_settings(const char* url, const char* user, const char* password) {
  AppSettings settings;
  settings.library_source = LibrarySource::tessan_backend;
  settings.tessan_backend_url = url;
  settings.tessan_backend_username = user;
  if (password) settings.tessan_backend_password = password;
  return settings;
}

TEST(SaveSettings, ThePlayerAuthorizationStaysOnlyForTheSameServerAndCredentials) {
  const AppSettings local;
  const AppSettings server = server_settings("https://music.example", "ada", "pw");
  const struct {
    const char* name;
    AppSettings previous;
    AppSettings next;
    bool dropped;
  } cases[] = {
      {"local to local", local, local, true},
      {"local to server", local, server, true},
      {"server to local", server, local, true},
      {"server unchanged", server, server, false},
      {"password changed", server, server_settings("https://music.example", "ada", "other"), true},
      {"address changed", server, server_settings("https://music.example/", "ada", "pw"), true},
      {"user name with blanks", server, server_settings("https://music.example", " ada", "pw"), true},
      {"unchanged but blank password", server_settings("https://music.example", "ada", "  "),
       server_settings("https://music.example", "ada", "  "), true},
      {"unchanged but no password", server_settings("https://music.example", "ada", nullptr),
       server_settings("https://music.example", "ada", nullptr), true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(player_authorization_must_be_dropped(c.previous, c.next), c.dropped) << c.name;
  }
}

// Gives each test a fresh database and an `AppState` built on it. The tests make their own bridges
// from `states_`.
class SettingsCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("dusklane-settings-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    ASSERT_TRUE(db::init_database(dir_ / "library.sqlite"));
    states_.manage(
        std::make_shared<AppState>(dir_ / "library.sqlite", std::make_shared<PoisonMutex<PlaybackSessionSyncSlot>>(),
                                   mpv::MpvController(dir_ / "mpv.sock", EqualizerPreset::flat, {}, std::nullopt)));
  }
  void TearDown() override {
    // Releases the state before the folder with its database is deleted.
    states_.manage(nullptr);
    fs::remove_all(dir_);
  }

  fs::path dir_;
  ManagedState states_;
};

TEST_F(SettingsCommands, SaveAnswersTheGivenSettingsAndTheStoreKeepsThem) {
  const CommandBridge bridge(
      {command("save_settings", RunMode::sync, save_settings, arg::value_of<AppSettings>("settings"), arg::state)},
      states_);
  AppSettings settings;
  settings.theme = ThemeMode::dark;
  // Padded and in capitals on purpose, so that the answer and the stored value differ: the answer
  // repeats "  #AABBCC " while the database holds "#aabbcc".
  settings.accent_color = "  #AABBCC ";
  settings.equalizer_preset = EqualizerPreset::manual;
  // 1.5 and -2.0 have exact binary forms, so the bands can be compared for equality after passing
  // through JSON and the database.
  settings.equalizer_bands = {1.5f, 0, 0, 0, 0, 0, 0, 0, 0, -2.0f};
  settings.volume_leveling_enabled = true;
  settings.tracks_page_size = 100;
  settings.library_roots = {"/music/a", "/music/b"};

  const auto answer = testing::call(bridge, "save_settings", R"({"settings":)" + json::to_json(settings) + "}");
  ASSERT_TRUE(answer);
  ASSERT_TRUE(answer->ok) << answer->text;
  EXPECT_EQ(answer->text, json::to_json(settings));  // as given, not as stored

  const auto stored = db::load_settings(dir_ / "library.sqlite");
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->theme, ThemeMode::dark);
  EXPECT_EQ(stored->equalizer_preset, EqualizerPreset::manual);
  EXPECT_EQ(stored->equalizer_bands, settings.equalizer_bands);
  EXPECT_TRUE(stored->volume_leveling_enabled);
  EXPECT_EQ(stored->tracks_page_size, 100u);
  EXPECT_EQ(stored->library_roots, settings.library_roots);
  // The colour is optional and must be present before it is dereferenced.
  ASSERT_TRUE(stored->accent_color);
  EXPECT_EQ(*stored->accent_color, "#aabbcc");
}

TEST_F(SettingsCommands, SaveReappliesLevellingToTheCurrentQueueEntry) {
  const CommandBridge bridge(
      {command("save_settings", RunMode::sync, save_settings, arg::value_of<AppSettings>("settings"), arg::state)},
      states_);
  const auto db_path = dir_ / "library.sqlite";
  PlaybackSession session;
  session.queue_paths = {"/music/a.flac", "/music/b.flac"};
  session.base_queue_paths = session.queue_paths;
  // Index 1 selects /music/b.flac. The two tracks have different gains, 1.5 and -4.5, so using the
  // wrong queue entry would show in the result.
  session.current_index = 1;
  ASSERT_TRUE(db::save_playback_session(db_path, session));
  ASSERT_TRUE(db::save_track_loudness_records(
      db_path, {{"/music/a.flac", -9.0f, -1.0f, 1.5f, 1, 1, 2}, {"/music/b.flac", -20.0f, -3.0f, -4.5f, 1, 1, 2}}));
  // Reads the gain from the controller inside the managed state, under its lock, which is released
  // at the end of the expression.
  auto gain = [&] { return (**states_.get()->mpv.lock()).track_gain_db(); };

  AppSettings settings;
  settings.volume_leveling_enabled = true;
  auto answer = testing::call(bridge, "save_settings", R"({"settings":)" + json::to_json(settings) + "}");
  // The text is read only if there is an answer, so a missing answer is reported and not
  // dereferenced.
  ASSERT_TRUE(answer && answer->ok) << (answer ? answer->text : "");
  ASSERT_TRUE(gain());
  EXPECT_FLOAT_EQ(*gain(), -4.5f);  // the entry at current_index, not the first

  settings.volume_leveling_enabled = false;
  answer = testing::call(bridge, "save_settings", R"({"settings":)" + json::to_json(settings) + "}");
  ASSERT_TRUE(answer && answer->ok) << (answer ? answer->text : "");
  // Without levelling there is no gain at all. A gain of 0 dB would still be a value and would
  // fail this check.
  EXPECT_FALSE(gain());
}

TEST_F(SettingsCommands, UnreadablePreviousSettingsStoreNothing) {
  const CommandBridge bridge(
      {command("save_settings", RunMode::sync, save_settings, arg::value_of<AppSettings>("settings"), arg::state)},
      states_);
  // The file has to go first, because a directory cannot be created where a file of that name
  // exists.
  fs::remove(dir_ / "library.sqlite");
  fs::create_directories(dir_ / "library.sqlite");  // cannot be opened as a database
  const auto answer = testing::call(bridge, "save_settings", R"({"settings":)" + json::to_json(AppSettings{}) + "}");
  // The failure arrives as an ordinary answer with an error text; the call itself still completes.
  ASSERT_TRUE(answer);
  EXPECT_FALSE(answer->ok);
  EXPECT_FALSE(answer->text.empty());
}

TEST_F(SettingsCommands, ADatabaseOfANewerVersionIsRefusedUntouched) {
  const CommandBridge bridge(
      {command("save_settings", RunMode::sync, save_settings, arg::value_of<AppSettings>("settings"), arg::state)},
      states_);
  const auto db_path = dir_ / "library.sqlite";
  {
    // The inner block closes this connection before the file's bytes are taken, so nothing it
    // still has to write can fall between the two readings.
    auto connection = db::Connection::open(db_path);
    ASSERT_TRUE(connection && connection->execute_batch("PRAGMA user_version = 99"));
  }
  const auto bytes = [&] {
    std::ifstream in(db_path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  // Taken after the version was raised to 99, so the comparison at the end covers only what the
  // load and the save do.
  const std::string before = bytes();
  const std::string refusal =
      "The library database was written by a newer version of Dusklane Audio Library "
      "(schema 99; this version reads up to 3)";

  // Loading must refuse with the same text as saving. The 99 in it is the version set above.
  const auto loaded = load_settings_for_current_mode(db_path);
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error(), refusal);
  AppSettings settings;
  settings.theme = ThemeMode::dark;
  const auto answer = testing::call(bridge, "save_settings", R"({"settings":)" + json::to_json(settings) + "}");
  ASSERT_TRUE(answer);
  EXPECT_FALSE(answer->ok);
  EXPECT_EQ(answer->text, refusal);
  // The contents are compared inside `EXPECT_TRUE` because `EXPECT_EQ` would print both copies of
  // the binary file on failure.
  EXPECT_TRUE(bytes() == before) << "the file changed";
}

}  // namespace
}  // namespace dusklane
