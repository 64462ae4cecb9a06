// Server mode in the real program against an in-process fake library server
// with 300 tracks of real audio: the library server chosen in settings fills
// the views, a server album plays through the player (its audio sent to a
// null device) with the server's credentials, a queue change arrives on the
// server, a session another device left there is taken over, and with the
// server gone the next start falls back to the (empty) offline library.
// Screenshots server-mode-*.png are written next to the test binary.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "e2e/program_under_webdriver.hpp"
#include "e2e/screens_under_webdriver.hpp"
#include "fakes/server/fake_library_server.hpp"
#include "fakes/server/fake_server_library.hpp"

namespace dusklane::e2e {
namespace {
using nlohmann::json;

constexpr const char* kUser = "ada";
constexpr const char* kPassword = "open sesame";

class ServerMode : public ProgramUnderWebDriver {
 protected:
  void prepare() override {
    ASSERT_NO_FATAL_FAILURE(start_sound_server());
    const auto audio = fakes::generate_stream_audio(root_ / "audio", 3, 60);
    server_.emplace(fakes::FakeLibraryServer::Options{kUser, kPassword});
    library_.emplace(*server_, fakes::FakeLibraryShape{.albums = 30, .tracks_per_album = 10, .track_seconds = 60},
                     audio);
  }

  void type(const std::string& label, const std::string& value) {
    EXPECT_TRUE(set_field("input[aria-label=\"" + label + "\"]", value)) << label;
  }

  json playback_state() {
    const json state = invoke("get_playback_state");
    EXPECT_TRUE(state.contains("ok")) << state.dump();
    return state.value("ok", json::object());
  }

  // Polls `condition` for up to ten seconds (or as many tenths as given).
  template <class Condition>
  bool eventually(Condition&& condition, int tenths = 100) {
    for (int attempt = 0; attempt < tenths; ++attempt) {
      if (condition()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

  // The session uploads the server received, for failure messages.
  std::string uploads() const {
    std::string bodies;
    for (const auto& request : server_->requests()) {
      if (request.method == "PUT") bodies += request.body + "\n";
    }
    return bodies;
  }

  std::string stream_of(const std::string& id) const {
    return server_->origin() + "/api/stream/" + id + "?quality=streaming";
  }

  // Destroyed in reverse: the server stops before the library it serves.
  std::optional<fakes::FakeServerLibrary> library_;
  std::optional<fakes::FakeLibraryServer> server_;
};

TEST_F(ServerMode, LoadsPlaysSharesAndKeepsTheServerLibrary) {
  // Choosing the library server in settings.
  const std::string origin = server_->origin();
  ASSERT_TRUE(click(".nav-item", "Settings"));
  wait_for_text(".settings-tab", "Library");
  ASSERT_TRUE(click(".settings-choice-button", "dusklane audio backend"));
  type("Backend address", origin);
  type("Backend username", kUser);
  type("Backend password", kPassword);
  ASSERT_EQ(run_async(kWaitForStoredPassword, {kPassword}), true) << "the typed password was not stored";

  // The server's library fills the views.
  wait_for_text(".sidebar-browse-nav .nav-item", "Albums30");
  ASSERT_TRUE(click(".nav-item", "Dashboard"));
  const json stats = wait_for_text(".dashboard-stats .stat-tile", "300");
  EXPECT_EQ(stats, json({"Tracks300", "Albums30", "Artists10"}));
  save_screenshot("server-mode-dashboard.png");

  // A server album plays from its stream, with the server's credentials.
  ASSERT_TRUE(click(".nav-item", "Albums"));
  ASSERT_TRUE(click(".card-play", "Play Album 000"));
  wait_for_text(".player-bar .player-title", "Song 01");
  wait_for_elapsed(3);
  json playing = playback_state();
  EXPECT_EQ(playing["path"], stream_of("t00000"));
  EXPECT_EQ(playing["paused"], false);
  EXPECT_GE(playing["position_seconds"].get<double>(), 2.0);
  bool streamed_with_credentials = false;
  for (const auto& request : server_->requests()) {
    if (request.path == "/api/stream/t00000" && request.header("Authorization") == server_->authorization()) {
      streamed_with_credentials = true;
    }
  }
  EXPECT_TRUE(streamed_with_credentials);
  save_screenshot("server-mode-playing.png");

  // A change of the queue reaches the server (the page sends its session
  // once playback stands still).
  ASSERT_TRUE(click(".player-bar .ctrl", "Next"));
  wait_for_text(".player-bar .player-title", "Song 02");
  ASSERT_TRUE(click(".player-bar .ctrl-primary", "Pause"));
  wait_for_text(".player-bar .ctrl-primary[aria-label='Play']", "");
  EXPECT_TRUE(eventually([&] {
    const auto shared = library_->shared_session();
    return shared && shared->find(R"("queueTrackIds":["t00000","t00001")") != std::string::npos &&
           shared->find(R"("currentIndex":1,)") != std::string::npos;
  })) << uploads();

  // Another device leaves a newer session; as nothing plays here, the
  // program takes its queue over.
  library_->set_shared_session(
      R"({"id":"shared","queueTrackIds":["t00500","t00501","t00502"],"baseQueueTrackIds":[],"currentIndex":2,)"
      R"("positionSeconds":7.0,"paused":true,"repeatMode":"off","shuffleEnabled":false,)"
      R"("updatedAt":"2099-01-01T00:00:00.000Z"})");
  // (A focus event makes the page ask at once instead of on its schedule.)
  // The player bar shows the adopted entry, and the player let go of our
  // paused track, so that its reports cannot bring the old queue back.
  EXPECT_TRUE(eventually([&] {
    (void)session_->execute("window.dispatchEvent(new Event('focus'));");
    const auto shown = session_->execute("return document.querySelector('.player-bar .player-now')?.innerText ?? '';");
    const std::string text = shown && shown->is_string() ? shown->get<std::string>() : "";
    return text.find("Song 03") != std::string::npos && text.find("Album 005") != std::string::npos;
  })) << "the other device's session was not taken over: "
      << invoke("refresh_backend_playback_session").dump() << "\nuploads: " << uploads();
  EXPECT_TRUE(eventually([&] { return playback_state()["path"].is_null(); })) << playback_state().dump();
  save_screenshot("server-mode-adopted.png");
  // Taking a session over is not a change of ours: the other device's
  // session stays on the server as it left it.
  const std::string left = library_->shared_session().value_or("");
  EXPECT_NE(left.find(R"("positionSeconds":7.0)"), std::string::npos) << left << "\nuploads: " << uploads();

  // The server goes away: the next start answers from the cached library at
  // once, then the page finds the server gone and switches to the offline
  // library, which holds nothing as nothing was downloaded.
  server_.reset();
  ASSERT_NO_FATAL_FAILURE(restart());
  const json cached = invoke("bootstrap_cached_app_state");
  EXPECT_EQ(cached["ok"]["bootstrap"]["library"]["track_count"], 300);
  const json live = invoke("bootstrap_app_state");
  ASSERT_TRUE(live.contains("ok")) << live.dump().substr(0, 300);
  EXPECT_EQ(live["ok"]["offline_mode"], true);
  EXPECT_EQ(live["ok"]["bootstrap"]["library"]["track_count"], 0);
  wait_for_text(".connection-banner", "No downloaded tracks are available on this computer yet.");
  save_screenshot("server-mode-offline.png");

  ASSERT_TRUE(session_->close_window());
  EXPECT_EQ(wait_for_exit_status(), 0);
}

// Another device's session, left on the server before this program uses it.
constexpr const char* kOtherDevice =
    R"({"id":"shared","queueTrackIds":["t00500","t00501","t00502"],"baseQueueTrackIds":[],"currentIndex":2,)"
    R"("positionSeconds":7.0,"paused":true,"repeatMode":"off","shuffleEnabled":false,)"
    R"("updatedAt":"2030-01-01T00:00:00.000Z"})";

TEST_F(ServerMode, AnotherDevicesSessionSurvivesAndAnOfflineStartKeepsWhatIsDownloaded) {
  library_->set_shared_session(kOtherDevice);
  const auto session_kept = [&] {
    EXPECT_EQ(library_->shared_session().value_or(""), kOtherDevice) << "uploads: " << uploads();
    EXPECT_EQ(uploads(), "");
  };
  const auto shows_other_devices_entry = [&] {
    return eventually([&] {
      (void)session_->execute("window.dispatchEvent(new Event('focus'));");
      const auto shown = session_->execute(
          "return document.querySelector('.player-bar .player-now')?.innerText ?? '';");
      const std::string text = shown && shown->is_string() ? shown->get<std::string>() : "";
      return text.find("Song 03") != std::string::npos && text.find("Album 005") != std::string::npos;
    });
  };
  const auto asked_for = [&](const std::string& path) {
    for (const auto& request : server_->requests()) {
      if (request.method == "GET" && request.path == path) return true;
    }
    return false;
  };

  // The server's address and account are kept while local folders are the
  // source; then the server is chosen while its library cannot be loaded:
  // nothing is sent.
  json settings = invoke("bootstrap_cached_app_state")["ok"]["bootstrap"]["settings"];
  settings["tessan_backend_url"] = server_->origin();
  settings["tessan_backend_username"] = kUser;
  settings["tessan_backend_password"] = kPassword;
  ASSERT_TRUE(invoke("save_settings", {{"settings", settings}}).contains("ok"));
  ASSERT_TRUE(reload_page());
  server_->set_knob("/api/tessan/desktop/bootstrap", fakes::Knob::error(500, "library is being rebuilt"));
  ASSERT_TRUE(click(".nav-item", "Settings"));
  wait_for_text(".settings-tab", "Library");
  ASSERT_TRUE(click(".settings-choice-button", "dusklane audio backend"));
  EXPECT_TRUE(eventually([&] { return asked_for("/api/tessan/desktop/bootstrap"); }, 600));
  session_kept();

  // A start whose library load fails sends nothing either.
  ASSERT_NO_FATAL_FAILURE(restart());
  wait_for_text(".app-toast", "Backend connection needs attention");
  session_kept();

  // With the library back, switching to local folders and to the server
  // again shows the other device's queue, and sends nothing.
  server_->clear_knob("/api/tessan/desktop/bootstrap");
  ASSERT_TRUE(click(".nav-item", "Settings"));
  wait_for_text(".settings-tab", "Library");
  ASSERT_TRUE(click(".settings-choice-button", "Local folders"));
  wait_for_text(".app-toast", "Switched to local library");
  ASSERT_TRUE(click(".settings-choice-button", "dusklane audio backend"));
  wait_for_text(".sidebar-browse-nav .nav-item", "Albums30");
  EXPECT_TRUE(shows_other_devices_entry()) << "uploads: " << uploads();
  save_screenshot("server-mode-session-kept.png");
  session_kept();

  // And so does a restart.
  ASSERT_NO_FATAL_FAILURE(restart());
  wait_for_text(".sidebar-browse-nav .nav-item", "Albums30");
  EXPECT_TRUE(shows_other_devices_entry()) << "uploads: " << uploads();
  session_kept();

  // Two of its three entries are downloaded; the current one is not.
  const json downloaded = invoke("download_offline_tracks",
                                 {{"trackPaths", {"tessan-track:t00500", "tessan-track:t00501"}}});
  ASSERT_TRUE(downloaded.contains("ok")) << downloaded.dump();
  const auto copy_of = [&](const std::string& reference) {
    const json copies = invoke("list_offline_downloads").value("ok", json::array());
    for (const json& copy : copies) {
      if (copy["track_path"] == reference) return copy["local_path"].get<std::string>();
    }
    return std::string();
  };
  ASSERT_TRUE(
      eventually([&] { return !copy_of("tessan-track:t00500").empty() && !copy_of("tessan-track:t00501").empty(); }));
  const std::string second_copy = copy_of("tessan-track:t00501");
  session_kept();

  // Started with the server gone, the queue keeps what can play from disk:
  // the current entry that was not downloaded gives way to the one before.
  server_.reset();
  ASSERT_NO_FATAL_FAILURE(restart());
  wait_for_text(".connection-banner", "Available offline: 2 tracks.");
  wait_for_text(".player-bar .player-title", "Song 02");
  ASSERT_TRUE(click(".nav-item", "Dashboard"));
  wait_for_text(".view-title", "Now spinning · Song 02");
  save_screenshot("server-mode-offline-queue.png");
  ASSERT_TRUE(click(".player-bar .ctrl-primary", "Play"));
  wait_for_elapsed(2);
  const json playing = playback_state();
  EXPECT_EQ(playing["path"], second_copy);
  EXPECT_EQ(playing["paused"], false);
  save_screenshot("server-mode-offline-playing.png");

  ASSERT_TRUE(session_->close_window());
  EXPECT_EQ(wait_for_exit_status(), 0);
}

}  // namespace
}  // namespace dusklane::e2e
