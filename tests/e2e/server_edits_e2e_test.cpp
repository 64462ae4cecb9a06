// Edits in server mode in the real program against the in-process fake
// library server: a favourite, a rating, a playlist made and filled, an
// album's genre and source tags, each checked on what the server received
// and holds; a rating the server refuses shows the server's error and the
// row returns to its stars. Screenshots server-edits-*.png are written next
// to the test binary.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "e2e/program_under_webdriver.hpp"
#include "fakes/server/fake_library_server.hpp"
#include "fakes/server/fake_server_edits.hpp"
#include "fakes/server/fake_server_library.hpp"

namespace dusklane::e2e {
namespace {
using nlohmann::json;

constexpr const char* kUser = "ada";
constexpr const char* kPassword = "open sesame";

bool eventually(const std::function<bool()>& done) {
  for (int attempt = 0; attempt < 150; ++attempt) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return done();
}

class ServerEdits : public ProgramUnderWebDriver {
 protected:
  void prepare() override {
    server_.emplace(fakes::FakeLibraryServer::Options{kUser, kPassword});
    library_.emplace(*server_, fakes::FakeLibraryShape{.albums = 6, .tracks_per_album = 4, .artists = 3},
                     std::vector<std::filesystem::path>{});
    edits_.emplace(*server_, *library_);
  }

  void open(const std::string& nav_label) { ASSERT_TRUE(click(".nav-item", nav_label)) << nav_label; }
  void expect_toast(const std::string& text) { wait_for_text(".app-toast-message", text); }
  void close_toasts() {
    (void)session_->execute("document.querySelectorAll('.app-toast-close').forEach((b) => b.click());");
    EXPECT_TRUE(wait_until_gone(".app-toast"));
  }

  // The last edit the server received on `target` (method and path), or none.
  std::optional<fakes::ReceivedEdit> received(const std::string& method, const std::string& target) const {
    std::optional<fakes::ReceivedEdit> last;
    for (const auto& edit : edits_->received()) {
      if (edit.method == method && edit.target == target) last = edit;
    }
    return last;
  }

  std::string received_body(const std::string& method, const std::string& target) {
    std::optional<fakes::ReceivedEdit> edit;
    EXPECT_TRUE(eventually([&] { return (edit = received(method, target)).has_value(); }))
        << method << " " << target << " never reached the server";
    return edit ? edit->body : "";
  }

  void switch_to_the_server() {
    open("Settings");
    wait_for_text(".settings-tab", "Library");
    ASSERT_TRUE(click(".settings-choice-button", "dusklane audio backend"));
    ASSERT_TRUE(set_field("input[aria-label=\"Backend address\"]", server_->origin()));
    ASSERT_TRUE(set_field("input[aria-label=\"Backend username\"]", kUser));
    ASSERT_TRUE(set_field("input[aria-label=\"Backend password\"]", kPassword));
    // The page saves each change of the settings at once.
    ASSERT_TRUE(eventually([&] {
      return invoke("bootstrap_cached_app_state")["ok"]["bootstrap"]["settings"]["tessan_backend_password"] ==
             kPassword;
    })) << "the typed password was not stored";
    wait_for_text(".sidebar-browse-nav .nav-item", "Albums6");
  }

  // Destroyed in reverse: the server stops before what it serves.
  std::optional<fakes::FakeServerLibrary> library_;
  std::optional<fakes::FakeServerEdits> edits_;
  std::optional<fakes::FakeLibraryServer> server_;
};

TEST_F(ServerEdits, EditsReachTheServerAndARefusedOneRollsBack) {
  ASSERT_NO_FATAL_FAILURE(switch_to_the_server());

  // The first track of the list: its id comes back from what the server got.
  open("Tracks");
  ASSERT_TRUE(click("button[aria-label=\"Mark Song 01 as favourite\"]"));
  expect_toast("Added favourite · Song 01");
  const json favourite = json::parse(received_body("POST", "/api/tracks/favorite"));
  ASSERT_EQ(favourite["starred"], true);
  const std::string id = favourite["id"];
  EXPECT_EQ(json::parse(edits_->track_json(id))["is_favorite"], true);

  ASSERT_TRUE(click("button[aria-label=\"Set 4 stars rating for Song 01\"]"));
  expect_toast("Updated rating · Song 01 · 4 stars");
  EXPECT_EQ(received_body("POST", "/api/tracks/rating"), R"({"id":")" + id + R"(","rating":4})");
  EXPECT_EQ(json::parse(edits_->track_json(id))["rating"], 4);
  wait_for_text(".track-row", "Favourite · Rated 4 stars");
  close_toasts();
  save_screenshot("server-edits-rated.png");

  // The server refuses the next rating: its error shows and the stars go back.
  edits_->refuse("POST", "/api/tracks/rating", 503, "Library maintenance in progress");
  ASSERT_TRUE(click("button[aria-label=\"Set 2 stars rating for Song 01\"]"));
  const json toast = wait_for_text(".app-toast-message", "503");
  EXPECT_NE(toast.dump().find("Library maintenance in progress"), std::string::npos) << toast.dump();
  wait_for_text(".track-row", "Favourite · Rated 4 stars");
  save_screenshot("server-edits-refused-rating.png");
  EXPECT_EQ(json::parse(edits_->track_json(id))["rating"], 4);
  edits_->refuse("POST", "/api/tracks/rating", 0);
  close_toasts();

  // A playlist made on the server, then given a track.
  ASSERT_TRUE(click(".nav-new-playlist"));
  wait_for_text(".playlist-target .modal-title", "New playlist");
  ASSERT_TRUE(set_field(".playlist-target .modal-field input", "Server mix"));
  ASSERT_TRUE(click(".playlist-target .primary-button", "Create playlist"));
  expect_toast("Saved playlist · Server mix");
  EXPECT_EQ(received_body("POST", "/api/playlists"), R"({"name":"Server mix","songIds":[]})");
  wait_for_text(".sidebar-playlists .nav-item", "Server mix0");

  open("Tracks");
  ASSERT_TRUE(click("button[aria-label=\"Add Song 01 to a playlist\"]"));
  ASSERT_TRUE(click(".playlist-target-row button", "Add here"));
  expect_toast("Added to playlist · Server mix");
  EXPECT_EQ(received_body("PATCH", "/api/playlists/p1"), R"({"songIds":[")" + id + R"("]})");
  EXPECT_EQ(json::parse(edits_->playlists_json())[0]["track_paths"], json({"tessan-track:" + id}));
  wait_for_text(".sidebar-playlists .nav-item", "Server mix1");
  close_toasts();
  save_screenshot("server-edits-playlist.png");

  // An album's genre and source tags.
  open("Albums");
  ASSERT_TRUE(click(".card", "Album 002"));
  wait_for_text(".album-hero-title", "Album 002");
  ASSERT_TRUE(click(".album-genre-pill-button", "Ambient"));
  wait_for_text(".genre-editor .modal-title", "Album genres");
  ASSERT_TRUE(click(".genre-editor-token", "Ambient"));  // removes it
  ASSERT_TRUE(set_field(".genre-editor-tokens input", "Dream Pop"));
  ASSERT_TRUE(
      session_->execute("document.querySelector('.genre-editor-tokens input').dispatchEvent("
                        "new KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true }));"));
  ASSERT_TRUE(click(".genre-editor .primary-button"));
  expect_toast("Saved Dusklane Audio Library genres · Album 002");
  EXPECT_EQ(received_body("POST", "/api/albums/genre"), R"({"id":"a002","genre":"Dream Pop","mode":"tessan_only"})");
  EXPECT_TRUE(eventually([&] {
    return json::parse(edits_->track_json(fakes::FakeServerLibrary::track_id(2, 0)))["genre"] == "Dream Pop";
  }));
  wait_for_text(".album-genre-pill-button", "Dream Pop");

  ASSERT_TRUE(click("button[aria-label=\"Edit source tags\"]"));
  wait_for_text(".genre-editor .modal-title", "Album source tags");
  ASSERT_TRUE(click(".genre-chip", "vinyl-rip"));
  ASSERT_TRUE(click(".genre-editor .primary-button"));
  expect_toast("Saved Dusklane Audio Library source tags · Album 002");
  EXPECT_EQ(received_body("POST", "/api/albums/source-tags"),
            R"({"id":"a002","sourceTags":["vinyl-rip"],"mode":"tessan_only"})");
  EXPECT_TRUE(eventually([&] {
    return json::parse(edits_->track_json(fakes::FakeServerLibrary::track_id(2, 3)))["is_vinyl_rip"] == true;
  }));
  close_toasts();
  save_screenshot("server-edits-album.png");

  ASSERT_TRUE(session_->close_window());
  EXPECT_EQ(wait_for_exit_status(), 0);
}

}  // namespace
}  // namespace dusklane::e2e
