// Offline copies in the real program against the fake library server: an
// album downloaded from its screen, then, with the server gone, the next
// start shows the offline banner and the downloaded album alone, and the
// album plays from the files on disk; and copies stay with the server they
// were made for when the settings switch to another server with the same
// track ids; and copies made in server mode are listed by their titles once
// the settings switch to local folders. Screenshots offline-*.png are
// written next to the test binary.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "e2e/program_under_webdriver.hpp"
#include "fakes/server/fake_library_server.hpp"
#include "fakes/server/fake_server_library.hpp"

namespace dusklane::e2e {
namespace {
using nlohmann::json;
namespace fs = std::filesystem;

class OfflineLibrary : public ProgramUnderWebDriver {
 protected:
  void prepare() override {
    ASSERT_NO_FATAL_FAILURE(start_sound_server());
    audio_ = fakes::generate_stream_audio(root_ / "audio", 3, 30);
    server_.emplace();
    library_.emplace(*server_, kShape, audio_);
  }

  // Server mode with `server`, saved the way the settings view saves it, and
  // its library shown.
  void use_server(const fakes::FakeLibraryServer& server) {
    json settings = ok("bootstrap_cached_app_state")["bootstrap"]["settings"];
    settings["library_source"] = "tessan_backend";
    settings["tessan_backend_url"] = server.origin();
    settings["tessan_backend_username"] = server.options().username;
    settings["tessan_backend_password"] = server.options().password;
    ok("save_settings", {{"settings", settings}});
    ASSERT_TRUE(reload_page());
    wait_for_text(".sidebar-browse-nav .nav-item", "Albums6");
  }

  void open_album(const std::string& title) {
    ASSERT_TRUE(click(".nav-item", "Albums"));
    ASSERT_TRUE(click(".card", title));
    wait_for_text(".album-hero-title", title);
  }

  json ok(const std::string& command, json args = json::object()) {
    const json answer = invoke(command, std::move(args));
    EXPECT_TRUE(answer.contains("ok")) << command << ": " << answer.dump().substr(0, 400);
    return answer.value("ok", json());
  }

  static constexpr fakes::FakeLibraryShape kShape{.albums = 6, .tracks_per_album = 4, .track_seconds = 30};
  std::vector<fs::path> audio_;
  std::optional<fakes::FakeServerLibrary> library_;
  std::optional<fakes::FakeLibraryServer> server_;
};

TEST_F(OfflineLibrary, ADownloadedAlbumPlaysFromDiskWhenTheServerIsGone) {
  // Server mode, saved the way the settings view saves it.
  json settings = ok("bootstrap_cached_app_state")["bootstrap"]["settings"];
  settings["library_source"] = "tessan_backend";
  settings["tessan_backend_url"] = server_->origin();
  settings["tessan_backend_username"] = server_->options().username;
  settings["tessan_backend_password"] = server_->options().password;
  ok("save_settings", {{"settings", settings}});
  ASSERT_TRUE(reload_page());
  wait_for_text(".sidebar-browse-nav .nav-item", "Albums6");

  // The album's screen downloads all of its tracks.
  ASSERT_TRUE(click(".nav-item", "Albums"));
  ASSERT_TRUE(click(".card", "Album 001"));
  wait_for_text(".album-hero-title", "Album 001");
  ASSERT_TRUE(click(".album-hero-actions button", "Download offline"));
  wait_for_text(".album-hero-actions button:not([disabled])", "Remove offline copy");
  save_screenshot("offline-downloaded.png");
  const json copies = ok("list_offline_downloads");
  ASSERT_EQ(copies.size(), 4u) << copies.dump();
  std::string first_copy;
  for (const json& copy : copies) {
    const fs::path file = copy["local_path"].get<std::string>();
    EXPECT_EQ(file.parent_path().filename(), "offline-cache");
    EXPECT_GT(fs::file_size(file), 0u);
    if (copy["track_path"] == "tessan-track:t00100") first_copy = file.string();
  }
  ASSERT_FALSE(first_copy.empty()) << copies.dump();

  // The server goes away; the next start falls back to the downloads.
  library_.reset();
  server_.reset();
  ASSERT_NO_FATAL_FAILURE(restart());
  wait_for_text(".connection-banner", "Available offline: 4 tracks.");
  wait_for_text(".sidebar-browse-nav .nav-item", "Albums1");
  const json state = ok("bootstrap_app_state");
  EXPECT_EQ(state["offline_mode"], true);
  EXPECT_EQ(state["bootstrap"]["library"]["track_count"], 4);
  save_screenshot("offline-banner.png");

  // The downloaded album plays from its files.
  ASSERT_TRUE(click(".nav-item", "Albums"));
  ASSERT_TRUE(click(".card", "Album 001"));
  ASSERT_TRUE(click(".album-hero-actions button", "Play"));
  wait_for_text(".player-bar .player-title", "Song 01");
  wait_for_elapsed(3);
  const json playing = ok("get_playback_state");
  EXPECT_EQ(playing["path"], first_copy);
  EXPECT_EQ(playing["paused"], false);
  save_screenshot("offline-playing.png");

  ASSERT_TRUE(session_->close_window());
  EXPECT_EQ(wait_for_exit_status(), 0);
}

TEST_F(OfflineLibrary, CopiesStayWithTheServerTheyWereMadeFor) {
  ASSERT_NO_FATAL_FAILURE(use_server(*server_));
  ASSERT_NO_FATAL_FAILURE(open_album("Album 001"));
  ASSERT_TRUE(click(".album-hero-actions button", "Download offline"));
  wait_for_text(".album-hero-actions button:not([disabled])", "Remove offline copy");
  ASSERT_EQ(ok("list_offline_downloads").size(), 4u);

  // Another server whose tracks have the same ids (it stops before the
  // library it serves goes).
  std::optional<fakes::FakeServerLibrary> other_library;
  fakes::FakeLibraryServer other;
  other_library.emplace(other, kShape, audio_);
  ASSERT_NO_FATAL_FAILURE(use_server(other));
  EXPECT_EQ(ok("list_offline_downloads"), json::array());
  ASSERT_NO_FATAL_FAILURE(open_album("Album 001"));
  wait_for_text(".album-hero-actions button:not([disabled])", "Download offline");
  save_screenshot("offline-other-server.png");

  // Its album plays from its own stream, not from the first server's copies.
  ASSERT_TRUE(click(".album-hero-actions button", "Play"));
  wait_for_text(".player-bar .player-title", "Song 01");
  wait_for_elapsed(2);
  const json playing = ok("get_playback_state");
  EXPECT_EQ(playing["path"], other.origin() + "/api/stream/t00100?quality=streaming");
  bool streamed = false;
  for (const auto& request : other.requests()) streamed = streamed || request.path == "/api/stream/t00100";
  EXPECT_TRUE(streamed);
  ASSERT_TRUE(click(".player-bar .ctrl-primary", "Pause"));

  // Back on the first server, its copies are there again.
  ASSERT_NO_FATAL_FAILURE(use_server(*server_));
  EXPECT_EQ(ok("list_offline_downloads").size(), 4u);
  ASSERT_NO_FATAL_FAILURE(open_album("Album 001"));
  wait_for_text(".album-hero-actions button:not([disabled])", "Remove offline copy");
  save_screenshot("offline-first-server-again.png");

  ASSERT_TRUE(session_->close_window());
  EXPECT_EQ(wait_for_exit_status(), 0);
}

// Local-folder mode does not load the server library: the copy list once
// showed the copies' track references there instead of their titles.
TEST_F(OfflineLibrary, CopiesMadeInServerModeAreListedByTitleInLocalFolderMode) {
  ASSERT_NO_FATAL_FAILURE(use_server(*server_));
  ASSERT_NO_FATAL_FAILURE(open_album("Album 001"));
  ASSERT_TRUE(click(".album-hero-actions button", "Download offline"));
  wait_for_text(".album-hero-actions button:not([disabled])", "Remove offline copy");

  json settings = ok("bootstrap_cached_app_state")["bootstrap"]["settings"];
  settings["library_source"] = "local_folders";
  ok("save_settings", {{"settings", settings}});
  ASSERT_TRUE(reload_page());
  ASSERT_TRUE(click(".nav-item", "Settings"));
  ASSERT_TRUE(click(".settings-tab", "Library"));
  const json titles = wait_for_text(".settings-offline-title", "Song 01");
  EXPECT_EQ(titles.size(), 4u) << titles.dump();
  for (const json& title : titles) EXPECT_TRUE(title.get<std::string>().starts_with("Song 0")) << titles.dump();
  ASSERT_TRUE(
      session_->execute("document.querySelector('.settings-offline-list').scrollIntoView({ block: 'center' });"));
  save_screenshot("offline-local-mode-list.png");
}

}  // namespace
}  // namespace dusklane::e2e
