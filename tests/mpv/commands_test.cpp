// The playback commands with a store and a real player.

#include <cmath>

#include "db/analysis.hpp"
#include "db/schema.hpp"
#include "db/settings.hpp"
#include "mpv/commands.hpp"
#include "platform/secret/memory_secret_store.hpp"
#include "player_fixture.hpp"

namespace dusklane::mpv {
namespace {

constexpr const char* kServer = "http://127.0.0.1:9";

class CommandsTest : public PlayerTest {
 protected:
  void SetUp() override {
    ASSERT_OK(db::init_database(db_path_, secrets_));
    AppSettings settings;
    settings.volume_leveling_enabled = true;
    save(settings);
  }

  void save(const AppSettings& settings) { ASSERT_OK(db::save_settings(db_path_, settings, secrets_)); }
  void use_server_mode() {
    AppSettings settings;
    settings.library_source = LibrarySource::tessan_backend;
    settings.tessan_backend_url = kServer;
    save(settings);
  }
  void store_gain(const std::string& path, float gain) {
    db::TrackLoudnessAnalysisRecord record;
    record.track_path = path;
    record.target_gain_db = gain;
    ASSERT_OK(db::save_track_loudness_records(db_path_, {record}));
  }
  PlayerLock& player() { return lock_; }

  // A server whose tracks "tessan-track:<id>" stream from kServer.
  ServerPlayback server_{
      .stream_urls = [](const AppSettings&, const std::filesystem::path&, const std::vector<std::string>& refs)
          -> Answer<std::vector<std::string>> {
        std::vector<std::string> urls;
        for (const auto& ref : refs) {
          if (!ref.starts_with("tessan-track:")) return std::unexpected(std::string("Invalid backend track reference"));
          urls.push_back(std::string(kServer) + "/api/stream/" + ref.substr(13));
        }
        return urls;
      },
      .playback_source = [](const AppSettings&, const std::filesystem::path&, const std::string& ref)
          -> Answer<std::string> { return std::string(kServer) + "/api/stream/" + ref.substr(13); },
      .player_access = [](const AppSettings&, bool) -> Answer<std::optional<std::pair<std::string, std::string>>> {
        return std::pair<std::string, std::string>(kServer, "Basic dTpw");
      },
      .track_gain = [](const AppSettings&, const std::string&) -> Answer<std::optional<float>> { return -4.0f; },
  };
  secret::MemorySecretStore secrets_;
  std::filesystem::path db_path_ = dir_ / "library.sqlite";
  PlayerLock lock_{std::move(controller_)};
  MpvController& controller() { return *lock_.lock_ignoring_poison(); }
};

TEST_F(CommandsTest, UnavailableTracksAreRefusedBeforeThePlayerIsTouched) {
  auto none = play_queue(player(), db_path_, server_, {(dir_ / "gone.wav").string()});
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), "None of the requested tracks are available");
  for (const auto& path : {(dir_ / "gone.wav").string(), std::string("tessan-track:1")}) {
    auto missing = play_track(player(), db_path_, server_, path);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "Audio file does not exist");
  }
  EXPECT_FALSE(controller().has_player());
  ASSERT_TRUE(append_queue(player(), db_path_, server_, {(dir_ / "gone.wav").string()}));  // empty: nothing to do
}

TEST_F(CommandsTest, JumpsLevelTheSavedSessionsEntry) {
  PlaybackSession session;
  session.queue_paths = {tone(0), tone(1)};
  ASSERT_OK(db::save_playback_session(db_path_, session));
  store_gain(tone(1), -6.0f);
  ASSERT_TRUE(play_queue(player(), db_path_, server_, session.queue_paths));
  EXPECT_EQ(controller().track_gain_db(), std::nullopt);  // tone 0 was never measured
  EXPECT_TRUE(controller().keep_gain_filter());

  ASSERT_TRUE(play_queue_index(player(), db_path_, 1, 5));
  EXPECT_EQ(controller().track_gain_db(), -6.0f);
  EXPECT_EQ(controller().current_request_id(), 5u);
  ASSERT_TRUE(fakes::eventually([&] { return property("path") == tone(1); }));

  // Levelling asked for a track the player is not playing changes nothing.
  ASSERT_TRUE(apply_volume_leveling_for_track(player(), db_path_, server_, tone(0)));
  EXPECT_EQ(controller().track_gain_db(), -6.0f);
  ASSERT_TRUE(apply_volume_leveling_for_track(player(), db_path_, server_, std::nullopt));
  EXPECT_EQ(controller().track_gain_db(), std::nullopt);
  ASSERT_TRUE(apply_volume_leveling_for_track(player(), db_path_, server_, tone(1)));
  EXPECT_EQ(controller().track_gain_db(), -6.0f);
}

TEST_F(CommandsTest, SessionSyncKeepsTheIndexWhereFilesWereDropped) {
  PlaybackSession session;
  session.queue_paths = {(dir_ / "gone.wav").string(), tone(1), tone(2)};
  session.current_index = 1;
  session.position_seconds = std::nan("");
  ASSERT_TRUE(sync_playback_session(player(), db_path_, server_, session, 11));
  EXPECT_EQ(playlist_files(), (std::vector{tone(1), tone(2)}));
  ASSERT_TRUE(fakes::eventually([&] { return property("playlist-pos") == 1; }));
  EXPECT_EQ(controller().current_request_id(), 11u);
}

TEST_F(CommandsTest, ServerSessionsBindTheServerAndRefuseUnmappableEntries) {
  use_server_mode();
  PlaybackSession session;
  session.queue_paths = {"tessan-track:1"};
  session.base_queue_paths = {"tessan-track:1", "/not/a/reference.flac"};
  auto refused = sync_playback_session(player(), db_path_, server_, session, 1);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Invalid backend track reference");
  EXPECT_FALSE(controller().has_player());

  session.base_queue_paths = {"tessan-track:1"};
  ASSERT_TRUE(sync_playback_session(player(), db_path_, server_, session, 2));
  ASSERT_TRUE(controller().http_authorization());
  EXPECT_EQ(controller().http_authorization()->origin, kServer);
  EXPECT_EQ(controller().track_gain_db(), std::nullopt);  // levelling is off in this mode's settings
  EXPECT_EQ(playlist_files(), std::vector<std::string>{std::string(kServer) + "/api/stream/1"});
}

TEST_F(CommandsTest, SavingASessionHandsItToTheServerSyncOnlyInServerMode) {
  PlaybackSession session;
  session.queue_paths = {tone(0)};
  session.position_seconds = 4.5;
  int handed = 0;
  auto count = [&](const PlaybackSession& given) {
    ++handed;
    EXPECT_EQ(given, session);
  };
  auto saved = save_playback_session(db_path_, session, count);
  ASSERT_TRUE(saved);
  EXPECT_EQ(*saved, session);
  EXPECT_EQ(handed, 0);
  use_server_mode();
  ASSERT_TRUE(save_playback_session(db_path_, session, count));
  EXPECT_EQ(handed, 1);
}

TEST_F(CommandsTest, APoisonedPlayerLockRefusesEveryCommand) {
  try {
    auto guard = player().lock();
    throw 1;
  } catch (int) {
  }
  const std::vector<std::pair<const char*, std::function<Done()>>> commands = {
      {"play_queue", [&] { return play_queue(player(), db_path_, server_, {tone(0)}); }},
      {"play_track", [&] { return play_track(player(), db_path_, server_, tone(0)); }},
      {"append_queue", [&] { return append_queue(player(), db_path_, server_, {tone(0)}); }},
      {"play_queue_index", [&] { return play_queue_index(player(), db_path_, 0, 1); }},
      {"move_queue_index", [&] { return move_queue_index(player(), 0, 1); }},
      {"pause_playback", [&] { return pause_playback(player()); }},
      {"set_playback_volume", [&] { return set_playback_volume(player(), 50); }},
      {"set_repeat_mode", [&] { return set_repeat_mode(player(), RepeatMode::all); }},
      {"get_playback_state", [&]() -> Done {
         auto state = get_playback_state(player());
         if (!state) return std::unexpected(state.error());
         return {};
       }},
      {"apply_volume_leveling_for_track",
       [&] { return apply_volume_leveling_for_track(player(), db_path_, server_, tone(0)); }},
  };
  for (const auto& [name, run] : commands) {
    auto answer = run();
    ASSERT_FALSE(answer) << name;
    EXPECT_EQ(answer.error(), "Unable to acquire player state") << name;
  }
  EXPECT_FALSE(controller().has_player());
}

}  // namespace
}  // namespace dusklane::mpv
