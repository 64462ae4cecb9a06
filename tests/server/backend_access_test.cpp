// The server library source as the commands use it: the library load with
// its cached copy, the player's sources and gains, and the diagnosis of a
// stream that failed.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <future>
#include <thread>
#include <string>
#include <vector>

#include "db/settings.hpp"
#include "fakes/server/fake_server_library.hpp"
#include "net/http/http_test_support.hpp"
#include "server/backend_access.hpp"
#include "server/commands.hpp"
#include "server/server_test_support.hpp"
#include "server/stream_diagnosis.hpp"

namespace dusklane::server {
namespace {

using fakes::Delivery;
using fakes::FakeLibraryServer;
using fakes::FakeServerLibrary;
using fakes::Knob;
using net::http::ClientKind;

class BackendAccessTest : public ::testing::Test {
 protected:
  // One set of tones per test process (ctest runs the cases side by side).
  static void SetUpTestSuite() {
    std::string pattern = (std::filesystem::temp_directory_path() / "dusklane-stream-audio-XXXXXX").string();
    audio_dir_ = new std::filesystem::path(::mkdtemp(pattern.data()));
    audio_ = new std::vector<std::filesystem::path>(fakes::generate_stream_audio(*audio_dir_, 2, 2));
  }
  static void TearDownTestSuite() {
    std::filesystem::remove_all(*audio_dir_);
    delete audio_;
    delete audio_dir_;
  }

  BackendLibraryAccess access(bool session_waiting = false) {
    return BackendLibraryAccess(store.db_path(), settings, {},
                                LoadCoordination{order, [session_waiting] { return session_waiting; }});
  }
  std::string stream(const std::string& id) const {
    return server.origin() + "/api/stream/" + id + "?quality=streaming";
  }

  static std::filesystem::path* audio_dir_;
  static std::vector<std::filesystem::path>* audio_;
  FakeLibraryServer server;
  FakeServerLibrary library{server, {.albums = 20, .tracks_per_album = 12}, *audio_};
  AppSettings settings = testing::settings_for(server);
  testing::TempStore store;
  std::shared_ptr<LibraryLoadOrder> order = std::make_shared<LibraryLoadOrder>();
};
std::filesystem::path* BackendAccessTest::audio_dir_ = nullptr;
std::vector<std::filesystem::path>* BackendAccessTest::audio_ = nullptr;

TEST_F(BackendAccessTest, AnUnreachableServerWithoutItsCacheGivesTheConnectivityText) {
  ASSERT_TRUE(access().load_library());
  // Another address: the cached library is not this server's.
  settings.tessan_backend_url = "http://127.0.0.1:" + std::to_string(net::http::testing_support::closed_port());
  const auto offline = access().load_library();
  ASSERT_FALSE(offline);
  EXPECT_EQ(error_text(offline.error()), "Unable to reach Tessan backend route /api/tessan/status");
}

// A refused connection reaches the commands as an unreachable error, its
// text unchanged, so that a caller can tell it from a server's refusal.
TEST_F(BackendAccessTest, ARefusedConnectionCrossesAsAnUnreachableError) {
  settings.tessan_backend_url = "http://127.0.0.1:" + std::to_string(net::http::testing_support::closed_port());
  struct Case {
    const char* name;
    std::function<Status(BackendLibraryAccess&)> call;
    const char* text;
  };
  const std::vector<Case> cases = {
      {"load",
       [](auto& a) -> Status {
         TRY(a.load_library());
         return {};
       },
       "Unable to reach Tessan backend route /api/tessan/status"},
      {"rating",
       [](auto& a) -> Status {
         TRY(a.set_track_rating("tessan-track:t00001", 3));
         return {};
       },
       "Unable to reach Tessan backend route /api/tracks/rating"},
      {"play record", [](auto& a) { return a.record_play("tessan-track:t00001"); },
       "Unable to reach Tessan backend route /api/scrobble"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto source = access();
    const Status answer = c.call(source);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().cause(), ErrorCause::unreachable) << answer.error().full_text();
    EXPECT_EQ(error_text(answer.error()), c.text);
  }
}

TEST_F(BackendAccessTest, AStoppedServerLeavesTheCachedLibraryAndTheSessionAlone) {
  std::optional<FakeLibraryServer> own(std::in_place);
  FakeServerLibrary own_library(*own, {.albums = 5, .tracks_per_album = 4}, {});
  settings = testing::settings_for(*own);
  ASSERT_TRUE(access().load_library());
  PlaybackSession mine;
  mine.queue_paths = mine.base_queue_paths = {"tessan-track:t00003"};
  ASSERT_TRUE(db::save_playback_session(store.db_path(), mine));

  own.reset();  // the server goes away; the address stays
  const auto offline = access().load_library_state();
  ASSERT_TRUE(offline) << error_text(offline.error());
  EXPECT_TRUE(offline->offline_mode);  // nothing downloaded: an empty offline library
  EXPECT_TRUE(offline->bootstrap.library.tracks.empty());
  const auto cached = load_cached_backend_bootstrap_state(store.db_path(), settings);
  ASSERT_TRUE(cached);
  EXPECT_EQ(cached->bootstrap.library.tracks.size(), 20u);
  EXPECT_EQ(cached->bootstrap.playback_session.queue_paths, mine.queue_paths);
}

TEST_F(BackendAccessTest, OtherFailuresSayBackendModeCouldNotStart) {
  settings.tessan_backend_password = "wrong";
  const auto loaded = access().load_library();
  ASSERT_FALSE(loaded);
  EXPECT_TRUE(
      error_text(loaded.error())
          .starts_with(
              "Dusklane Audio Library couldn't initialize backend mode. Reconnect the backend or review the backend "
              "settings, then try again. Details: Tessan backend authentication failed."))
      << error_text(loaded.error());
}

TEST_F(BackendAccessTest, ALoadNeverReplacesASessionWaitingToBeSent) {
  PlaybackSession mine;
  mine.queue_paths = mine.base_queue_paths = {"tessan-track:t00105"};
  ASSERT_TRUE(db::save_playback_session(store.db_path(), mine));
  const auto loaded = access(true).load_library();
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->playback_session.queue_paths, mine.queue_paths);
  EXPECT_EQ(db::load_playback_session(store.db_path())->queue_paths, mine.queue_paths);

  ASSERT_TRUE(access(false).load_library());
  EXPECT_TRUE(db::load_playback_session(store.db_path())->queue_paths.empty());  // the server's session
}

TEST_F(BackendAccessTest, OfTwoLoadsAtOnceTheLaterRequestWins) {
  // The first request's answer (an older library) comes back only after
  // the second request's answer (the newer one) was stored.
  const std::string older = FakeServerLibrary::bootstrap_json_of({.albums = 2, .tracks_per_album = 3});
  const std::string newer = FakeServerLibrary::bootstrap_json_of({.albums = 4, .tracks_per_album = 3});
  std::promise<void> newer_stored;
  auto wait_for_newer = newer_stored.get_future().share();
  std::atomic<int> calls = 0;
  server.on("GET", "/api/tessan/desktop/bootstrap", [&](const fakes::RecordedRequest&, const fakes::RouteParams&) {
    if (++calls == 1) {
      wait_for_newer.wait();
      return fakes::Reply::json(200, older);
    }
    return fakes::Reply::json(200, newer);
  });

  Result<BootstrapPayload> first = fail("");
  std::thread first_load([&] { first = access().load_library(); });
  while (calls.load() == 0) std::this_thread::yield();
  const auto second = access().load_library();
  newer_stored.set_value();
  first_load.join();

  ASSERT_TRUE(second && first) << (second ? error_text(first.error()) : error_text(second.error()));
  EXPECT_EQ(second->library.tracks.size(), 12u);
  EXPECT_EQ(first->library.tracks.size(), 12u);  // the older answer was dropped
  EXPECT_EQ(load_cached_backend_bootstrap_state(store.db_path(), settings)->bootstrap.library.tracks.size(), 12u);
}

TEST_F(BackendAccessTest, HandsThePlayerStreamsAndTheBinding) {
  auto source = access();
  const auto entries = source.player_entries({"tessan-track:t00001", "tessan-track:t01902"});
  ASSERT_TRUE(entries) << error_text(entries.error());
  ASSERT_EQ(entries->size(), 2u);
  EXPECT_EQ((*entries)[1].reference, "tessan-track:t01902");
  EXPECT_EQ((*entries)[1].source, stream("t01902"));
  EXPECT_EQ(*source.player_source("tessan-track:t00001"), stream("t00001"));

  const auto binding = source.player_access();
  ASSERT_TRUE(binding && *binding);
  EXPECT_EQ((*binding)->origin, server.origin());
  EXPECT_EQ((*binding)->authorization, server.authorization());

  // What the player is told to open answers with audio, in ranges.
  const auto client = net::http::testing_support::make_scaled_client(ClientKind::standard, 1);
  net::http::Request request{.url = stream("t00001"),
                             .headers = {{"Authorization", server.authorization()}, {"Range", "bytes=0-9"}}};
  auto response = client.send(request);
  ASSERT_TRUE(response);
  EXPECT_EQ(response->status(), 206);
  EXPECT_EQ(std::move(*response).read_body()->size(), 10u);
}

TEST_F(BackendAccessTest, TheServersGainIsAskedOnlyWhenNoneIsKept) {
  settings.volume_leveling_enabled = true;
  const auto gain = access().track_gain_db("tessan-track:t00001");
  ASSERT_TRUE(gain) << error_text(gain.error());
  EXPECT_EQ(*gain, -3.5f);
  // A track the server has no gain for.
  EXPECT_EQ(*access().track_gain_db("tessan-track:x"), std::nullopt);
}

TEST_F(BackendAccessTest, DiagnosesAFailedStream) {
  const auto client = net::http::testing_support::make_scaled_client(ClientKind::status_probe, 10);
  const auto diagnose = [&](const std::string& track) {
    return diagnose_backend_stream_failure(settings, track, client);
  };

  EXPECT_EQ(*diagnose("tessan-track:t00001"), std::nullopt);  // it streams (206)

  server.set_knob("/api/stream/t00002", Knob::error(409, "Transcode missing"));
  EXPECT_EQ(*diagnose("tessan-track:t00002"), "Streaming file unavailable. Select Original Quality in Settings.");

  const auto missing = diagnose("tessan-track:t09999");
  ASSERT_TRUE(missing && *missing);
  EXPECT_NE((*missing)->find("route=/api/stream/:id; status=404 Not Found"), std::string::npos) << **missing;

  EXPECT_EQ(diagnose("tessan-track:   ").error().outermost(), "Invalid backend track reference");
  EXPECT_EQ(*diagnose("/music/a.flac"), std::nullopt);

  server.set_knob("/api/stream/t00003", Knob::broken(Delivery::stall));
  EXPECT_EQ(diagnose("tessan-track:t00003").error().outermost(), "Unable to diagnose the failed Tessan backend stream");

  // The probe asks one byte at the playback quality.
  const auto requests = server.requests();
  const auto probe = std::find_if(requests.begin(), requests.end(),
                                  [](const auto& r) { return r.path == "/api/stream/t00001"; });
  ASSERT_NE(probe, requests.end());
  EXPECT_EQ(probe->header("Range"), "bytes=0-0");
  EXPECT_EQ(probe->target, "/api/stream/t00001?quality=streaming");

  settings.library_source = LibrarySource::local_folders;
  EXPECT_EQ(*diagnose("tessan-track:t00001"), std::nullopt);
}

TEST_F(BackendAccessTest, TheDiagnosisCommandReadsTheSavedSettings) {
  store.save(settings);
  server.set_knob("/api/stream/t00002", Knob::error(409, "Transcode missing"));
  const auto answer = diagnose_backend_playback_failure(store.db_path(), "tessan-track:t00002", store.secrets);
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(*answer, "Streaming file unavailable. Select Original Quality in Settings.");
}

}  // namespace
}  // namespace dusklane::server
