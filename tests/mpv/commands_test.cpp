// The playback commands with a store and a real player.

#include <cmath>

#include "db/analysis.hpp"
#include "db/schema.hpp"
#include "db/settings.hpp"
#include "library/local_access.hpp"
#include "mpv/commands.hpp"
#include "server/backend_access.hpp"
#include "platform/secret/memory_secret_store.hpp"
#include "player_fixture.hpp"

namespace dusklane::mpv {
namespace {

// The tests check the addresses built from this origin and do not wait for sound from it.
constexpr const char* kServer = "http://127.0.0.1:9";

// Server tracks stream from kServer; the server's own gain is -4 dB.
class FakeServer : public server::BackendLibraryAccess {
 public:
  using BackendLibraryAccess::BackendLibraryAccess;

  // One bad reference fails the whole list, so a caller does not get a partly mapped queue.
  Result<std::vector<PlayerEntry>> player_entries(const std::vector<std::string>& references) override {
    std::vector<PlayerEntry> entries;
    for (const auto& reference : references) {
      if (!is_backend_track_reference(reference)) {
        return fail("Invalid backend track reference");
      }
      entries.push_back({reference, TRY(player_source(reference))});
    }
    return entries;
  }
  Result<std::string> player_source(const std::string& reference) override {
    // Anything that is not a server reference comes back unchanged. The prefix "tessan-track:" is
    // 13 characters long, so "tessan-track:1" becomes kServer followed by "/api/stream/1".
    if (!is_backend_track_reference(reference)) return reference;
    return std::string(kServer) + "/api/stream/" + reference.substr(13);
  }
  Result<std::optional<PlayerAccess>> player_access() override { return PlayerAccess{kServer, "Basic dTpw"}; }
  Result<std::optional<float>> track_gain_db(const std::string&) override { return -4.0f; }
};

class CommandsTest : public PlayerTest {
 protected:
  // The database has to be initialised before settings can be saved. Levelling is switched on here
  // for the tests that use local files.
  void SetUp() override {
    ASSERT_OK(db::init_database(db_path_, secrets_));
    AppSettings settings;
    settings.volume_leveling_enabled = true;
    save(settings);
  }

  void save(const AppSettings& settings) { ASSERT_OK(db::save_settings(db_path_, settings, secrets_)); }
  // Starts from fresh settings instead of changing the stored ones, so the levelling switched on
  // in SetUp() is lost. The server session test relies on that.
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

  // The library source of the stored settings; in server mode a server
  // whose tracks "tessan-track:<id>" stream from kServer.
  std::unique_ptr<LibraryAccess> library(std::function<void(const PlaybackSession&)> share_session = {}) {
    // Settings are read again on each call, so a switch to server mode takes effect with the next
    // library().
    auto settings = db::load_settings(db_path_, secrets_);
    EXPECT_TRUE(settings);
    // Local mode drops share_session, which is why a callback given there is not called.
    if (settings->library_source == LibrarySource::local_folders) {
      return std::make_unique<library::LocalLibraryAccess>(db_path_, *settings);
    }
    return std::make_unique<FakeServer>(db_path_, *settings, std::move(share_session));
  }
  secret::MemorySecretStore secrets_;
  std::filesystem::path db_path_ = dir_ / "library.sqlite";
  // The fixture's controller is moved into the lock, so from here on the tests reach it through
  // controller() or player().
  PlayerLock lock_{std::move(controller_)};
  // The guard is a temporary and is released before the caller uses the reference, so a command
  // can take the lock afterwards. Ignoring the poison lets a test look at the controller even
  // after the lock was poisoned.
  MpvController& controller() { return *lock_.lock_ignoring_poison(); }
};

TEST_F(CommandsTest, UnavailableTracksAreRefusedBeforeThePlayerIsTouched) {
  auto none = play_queue(player(), *library(), {(dir_ / "gone.wav").string()});
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), "None of the requested tracks are available");
  // In local mode a server reference is an ordinary path, so it is reported as a missing file.
  for (const auto& path : {(dir_ / "gone.wav").string(), std::string("tessan-track:1")}) {
    auto missing = play_track(player(), *library(), path);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "Audio file does not exist");
  }
  // An empty name joined to the directory still names the directory. On Linux /proc/self/environ
  // has the type of a regular file, so the type alone does not decide this refusal.
  const std::pair<std::string, const char*> refused[] = {
      {(dir_ / "").string(), "Audio file is a directory"},
      {"relative.wav", "Audio file does not exist"},
      {"/dev/zero", "Audio file is not a regular file"},
      {"/proc/self/environ", "Audio file is not a regular file"},
  };
  for (const auto& [path, text] : refused) {
    auto answer = play_track(player(), *library(), path);
    ASSERT_FALSE(answer) << path;
    EXPECT_EQ(answer.error(), text) << path;
  }
  EXPECT_FALSE(controller().has_player());
  ASSERT_TRUE(append_queue(player(), *library(), {(dir_ / "gone.wav").string()}));  // empty: nothing to do
}

TEST_F(CommandsTest, JumpsLevelTheSavedSessionsEntry) {
  PlaybackSession session;
  session.queue_paths = {tone(0), tone(1)};
  ASSERT_OK(db::save_playback_session(db_path_, session));
  store_gain(tone(1), -6.0f);
  ASSERT_TRUE(play_queue(player(), *library(), session.queue_paths));
  EXPECT_EQ(controller().track_gain_db(), std::nullopt);  // tone 0 was never measured
  EXPECT_TRUE(controller().keep_gain_filter());

  // The call passes an index and no path, so the track to level is found through the saved
  // session: entry 1 is tone 1, with its stored gain of -6 dB.
  ASSERT_TRUE(play_queue_index(player(), *library(), db_path_, 1, 5));
  EXPECT_EQ(controller().track_gain_db(), -6.0f);
  EXPECT_EQ(controller().current_request_id(), 5u);
  // The gain and request id are set when the command returns, but the player reports the new path
  // later.
  ASSERT_TRUE(fakes::eventually([&] { return property("path") == tone(1); }));

  // Levelling asked for a track the player is not playing changes nothing.
  ASSERT_TRUE(apply_volume_leveling_for_track(player(), *library(), tone(0)));
  EXPECT_EQ(controller().track_gain_db(), -6.0f);
  // Naming no track clears the gain, even though tone 1 is still playing.
  ASSERT_TRUE(apply_volume_leveling_for_track(player(), *library(), std::nullopt));
  EXPECT_EQ(controller().track_gain_db(), std::nullopt);
  ASSERT_TRUE(apply_volume_leveling_for_track(player(), *library(), tone(1)));
  EXPECT_EQ(controller().track_gain_db(), -6.0f);
}

TEST_F(CommandsTest, SessionSyncKeepsTheIndexWhereFilesWereDropped) {
  // The missing file at place 0 is dropped, which moves tone 1 to place 0 and tone 2 to place 1.
  // The index stays 1 and is not shifted, so playback starts at tone 2.
  PlaybackSession session;
  session.queue_paths = {(dir_ / "gone.wav").string(), tone(1), tone(2)};
  session.current_index = 1;
  // A position that is not a number must not make the sync fail.
  session.position_seconds = std::nan("");
  ASSERT_TRUE(sync_playback_session(player(), *library(), session, 11));
  EXPECT_EQ(playlist_files(), (std::vector{tone(1), tone(2)}));
  ASSERT_TRUE(fakes::eventually([&] { return property("playlist-pos") == integer(1); }));
  EXPECT_EQ(controller().current_request_id(), 11u);
}

TEST_F(CommandsTest, ServerSessionsBindTheServerAndRefuseUnmappableEntries) {
  use_server_mode();
  PlaybackSession session;
  session.queue_paths = {"tessan-track:1"};
  // The queue to play is valid and only the base queue holds a bad entry. That is enough to refuse
  // the session before a player exists.
  session.base_queue_paths = {"tessan-track:1", "/not/a/reference.flac"};
  auto refused = sync_playback_session(player(), *library(), session, 1);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Invalid backend track reference");
  EXPECT_FALSE(controller().has_player());

  session.base_queue_paths = {"tessan-track:1"};
  ASSERT_TRUE(sync_playback_session(player(), *library(), session, 2));
  ASSERT_TRUE(controller().http_authorization());
  EXPECT_EQ(controller().http_authorization()->origin, kServer);
  // The fake server offers -4 dB for each track, so a missing gain here shows that the setting was
  // respected.
  EXPECT_EQ(controller().track_gain_db(), std::nullopt);  // levelling is off in this mode's settings
  // The player is given stream addresses, not the references stored in the session.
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
  auto saved = save_playback_session(*library(count), db_path_, session);
  ASSERT_TRUE(saved);
  EXPECT_EQ(*saved, session);
  // The session was stored and returned in local mode, yet the callback did not run.
  EXPECT_EQ(handed, 0);
  use_server_mode();
  ASSERT_TRUE(save_playback_session(*library(count), db_path_, session));
  EXPECT_EQ(handed, 1);
}

TEST_F(CommandsTest, APoisonedPlayerLockRefusesEveryCommand) {
  try {
    auto guard = player().lock();
    // Leaving the scope by an exception while the guard is held poisons the lock; a normal release
    // would not.
    throw 1;
  } catch (int) {
  }
  const std::vector<std::pair<const char*, std::function<TextResult<void>()>>> commands = {
      {"play_queue", [&] { return play_queue(player(), *library(), {tone(0)}); }},
      {"play_track", [&] { return play_track(player(), *library(), tone(0)); }},
      {"append_queue", [&] { return append_queue(player(), *library(), {tone(0)}); }},
      {"play_queue_index", [&] { return play_queue_index(player(), *library(), db_path_, 0, 1); }},
      {"move_queue_index", [&] { return move_queue_index(player(), 0, 1); }},
      {"pause_playback", [&] { return pause_playback(player()); }},
      {"set_playback_volume", [&] { return set_playback_volume(player(), 50); }},
      {"set_repeat_mode", [&] { return set_repeat_mode(player(), RepeatMode::all); }},
      {"get_playback_state",
       [&]() -> TextResult<void> {
         // This command returns a state, so its result is reduced to success or error to fit the
         // table's common signature.
         auto state = get_playback_state(player());
         if (!state) return std::unexpected(state.error());
         return {};
       }},
      {"apply_volume_leveling_for_track",
       [&] { return apply_volume_leveling_for_track(player(), *library(), tone(0)); }},
  };
  for (const auto& [name, run] : commands) {
    auto answer = run();
    ASSERT_FALSE(answer) << name;
    EXPECT_EQ(answer.error(), "Unable to acquire player state") << name;
  }
  // The tracks in the table exist, so the lock is what stopped the play commands from starting a
  // player.
  EXPECT_FALSE(controller().has_player());
}

}  // namespace
}  // namespace dusklane::mpv
