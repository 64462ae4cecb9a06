// The library source is chosen from the settings at each call: the commands
// of the real table in server mode, where folder operations belong to the
// server and nothing local may change.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "app/bootstrap_commands.hpp"
#include "app/command_args.hpp"
#include "app/command_table.hpp"
#include "command_test_support.hpp"
#include "db/backend_cache.hpp"
#include "db/library_roots.hpp"
#include "db/schema.hpp"
#include "db/settings.hpp"
#include "json/json.hpp"
#include "models/models.hpp"
#include "server/backend_access.hpp"

namespace dusklane {
namespace {
namespace fs = std::filesystem;

// Each test works in its own directory, named after the process id, against the real command
// table. `bridge_` is constructed from `states_`, so it must stay declared after it. The
// `AppState` is only put into `states_` later, in `SetUp`. `slot_` is handed to that `AppState` as
// well, which lets a test look at what a command left there.
class LibraryChoice : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("dusklane-choice-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "music");
    ASSERT_TRUE(db::init_database(db_path()));
    states_.manage(std::make_shared<AppState>(
        db_path(), slot_, mpv::MpvController(dir_ / "mpv.sock", EqualizerPreset::flat, {}, std::nullopt)));
  }
  void TearDown() override {
    // The managed state is let go before the directory that holds its database and socket path is
    // deleted.
    states_.manage(nullptr);
    // The overload with an error code does not throw, so a failed clean-up cannot fail a test that
    // has already passed.
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  fs::path db_path() const { return dir_ / "library.sqlite"; }
  // Switches modes through the database alone and leaves the bridge and its state as they are, so
  // a command notices only if it reads the settings again. No user name is saved, and the answers
  // "Tessan backend username is required" depend on that. A failed assertion here returns from
  // this helper only, and the calling test continues.
  void use_server_mode() {
    AppSettings settings;
    settings.library_source = LibrarySource::tessan_backend;
    settings.tessan_backend_url = "http://127.0.0.1:9";
    ASSERT_TRUE(db::save_settings(db_path(), settings));
  }
  // Sends one command through the bridge. A call without an answer is recorded as a failure and
  // gives a default `Answer`, because a fatal assertion cannot be used in a function that returns
  // a value.
  testing::Answer call(const std::string& name, const std::string& args) {
    auto answer = testing::call(bridge_, name, args);
    EXPECT_TRUE(answer) << name;
    return answer ? *answer : testing::Answer{};
  }

  fs::path dir_;
  SharedPlaybackSessionSyncSlot slot_ = std::make_shared<PoisonMutex<PlaybackSessionSyncSlot>>();
  ManagedState states_;
  const CommandBridge bridge_{command_table(), states_};
};

TEST_F(LibraryChoice, ServerModeRefusesFolderWorkAndTouchesNothing) {
  use_server_mode();
  // The result is a complete JSON string with its own quotes and escapes, so it is joined into the
  // arguments below without further quotes, as in {"folder":"/tmp/x/music"}.
  const std::string folder = json::to_json(std::string((dir_ / "music").string()));
  const struct {
    const char* command;
    std::string args;
    const char* answer;
  } refusals[] = {
      {"scan_library", R"({"folder":)" + folder + "}",
       "Use the Dusklane Audio Library backend library scan instead of local folder import in backend mode"},
      {"remove_library_root", R"({"folder":)" + folder + "}",
       "Manage library roots from the Dusklane Audio Library backend in backend mode"},
      {"run_maintenance", "{}",
       "Run scans from the Dusklane Audio Library backend instead of desktop maintenance in backend mode"},
      // Edits go to the server, here one saved without a user name.
      {"set_track_rating", R"({"path":"tessan-track:7","rating":3})", "Tessan backend username is required"},
      {"create_playlist", R"({"name":"Mine","trackPaths":[]})", "Tessan backend username is required"},
  };
  for (const auto& refusal : refusals) {
    const auto answer = call(refusal.command, refusal.args);
    EXPECT_FALSE(answer.ok) << refusal.command;
    EXPECT_EQ(answer.text, refusal.answer) << refusal.command;
  }
  // This query is not refused like the commands above: in server mode it succeeds with an empty
  // list.
  const auto missing = call("get_missing_library_roots", "{}");
  EXPECT_TRUE(missing.ok);
  EXPECT_EQ(missing.text, "[]");
  // Read straight from the local database, past the commands, to show that the refused scan added
  // no root.
  EXPECT_TRUE(db::list_library_roots(db_path())->empty());
}

TEST_F(LibraryChoice, TheSourceFollowsTheSettingsFromOneCallToTheNext) {
  const std::string folder = json::to_json(std::string((dir_ / "music").string()));
  // No settings have been saved yet, so the scan runs on the local folder. The same bridge gets
  // the same arguments again below, which leaves the stored settings as the only difference
  // between success and refusal.
  EXPECT_TRUE(call("scan_library", R"({"folder":)" + folder + "}").ok);
  use_server_mode();
  EXPECT_FALSE(call("scan_library", R"({"folder":)" + folder + "}").ok);
  // Unlike the scan, the cached start-up command still succeeds with this server; the trouble is
  // told inside the state it returns.
  const auto cached = call("bootstrap_cached_app_state", "{}");
  ASSERT_TRUE(cached.ok) << cached.text;
  EXPECT_NE(cached.text.find("Backend connection needs attention"), std::string::npos);
}

// The information commands' catalogue is chosen per call too: none for local
// folders, the server's once the settings name one.
TEST_F(LibraryChoice, TheCatalogueFollowsTheSettingsFromOneCallToTheNext) {
  const auto local = call("restore_automatic_artist_image", R"({"name":"Nina"})");
  EXPECT_FALSE(local.ok);
  EXPECT_EQ(local.text,
            "Automatic artist photo restore is available only in Dusklane Audio Library backend mode right now");
  use_server_mode();
  // The server is asked, here one saved without a user name.
  const auto server = call("restore_automatic_artist_image", R"({"name":"Nina"})");
  EXPECT_FALSE(server.ok);
  EXPECT_EQ(server.text, "Tessan backend username is required");
}

// The three start-up commands' bodies over the server source.
TEST_F(LibraryChoice, AnUnreachableServerGivesTheOfflineStateOrAnErrorButNeverAnEmptyLibraryAsSuccess) {
  // These settings go directly to the library object and are not saved. User name and password are
  // filled in so that the attempt fails at reaching the server and not earlier, at the missing
  // user name.
  AppSettings settings;
  settings.library_source = LibrarySource::tessan_backend;
  settings.tessan_backend_url = "http://127.0.0.1:9";  // nothing listens there
  settings.tessan_backend_username = "ada";
  settings.tessan_backend_password = "pw";
  server::BackendLibraryAccess library(db_path(), settings, {});
  const std::string no_tracks =
      "Dusklane Audio Library couldn't reach the configured homeserver, so offline mode is active. No downloaded "
      "tracks are available on this computer yet.";
  // The first pass has no cached copy, the second has one whose library holds no tracks. Both must
  // give the same offline state. The library object is built once, before the copy is saved, so
  // the second pass also covers a cache that appears during its lifetime.
  for (const bool cached : {false, true}) {
    if (cached) {
      BootstrapPayload copy;
      copy.settings = settings;
      ASSERT_TRUE(db::save_backend_bootstrap_cache(db_path(), copy));
    }
    // Both loads run before the first check, since the list is built in full before the loop
    // starts.
    for (const auto& state : {load_bootstrap_state(library), load_cached_bootstrap_state(library)}) {
      ASSERT_TRUE(state) << state.error();
      EXPECT_TRUE(state->offline_mode);
      EXPECT_EQ(state->startup_notice, no_tracks);
      EXPECT_TRUE(state->bootstrap.library.tracks.empty());
    }
    // The payload alone cannot say that it is the offline library.
    const auto payload = load_bootstrap(library);
    ASSERT_FALSE(payload) << "cached: " << cached;
    EXPECT_TRUE(payload.error().starts_with("Unable to reach Tessan backend route")) << payload.error();
  }
}

TEST_F(LibraryChoice, OnlyServerModeSharesASavedSession) {
  PlaybackSession saved;
  saved.queue_paths = saved.base_queue_paths = {"/m/a.flac"};
  const std::string session = R"({"session":)" + json::to_json(saved) + "}";
  // Looks into the slot shared with the `AppState`. The lock lasts only until the end of this
  // expression, so it is free again when the next command runs.
  auto pending = [&] { return (**slot_->lock()).pending.has_value(); };
  ASSERT_TRUE(call("save_playback_session", session).ok);
  // The local save succeeded but left nothing to share, so a pending session seen after the switch
  // can only come from the second save.
  EXPECT_FALSE(pending());
  use_server_mode();
  ASSERT_TRUE(call("save_playback_session", session).ok);
  EXPECT_TRUE(pending());
}

}  // namespace
}  // namespace dusklane
