// The physical collection and the migration of local state in the real
// program against the in-process fake library server: an item is added
// through a barcode lookup, edited and found again through the list's
// filters, and an item gone from the server is reported as such; then a
// scanned local library with a favourite, a rating and a playlist is moved
// to the server from the settings, twice, and the server holds each row
// once. Screenshots collection-light.png, collection-dark.png and
// collection-list-dark.png are written next to the test binary.

#include <gtest/gtest.h>
#include <taglib/fileref.h>
#include <taglib/tag.h>

#include <filesystem>
#include <optional>
#include <string>

#include "audio_fixtures.hpp"
#include "e2e/program_under_webdriver.hpp"
#include "fakes/server/fake_collection.hpp"
#include "fakes/server/fake_library_server.hpp"
#include "fakes/server/fake_server_library.hpp"

namespace dusklane::e2e {
namespace {
namespace fs = std::filesystem;
using nlohmann::json;

constexpr const char* kUser = "ada";
constexpr const char* kPassword = "open sesame";
constexpr const char* kBarcode = "602537531826";

class CollectionAndMigration : public ProgramUnderWebDriver {
 protected:
  // The local library sits in a folder named like the server's one root
  // (/srv/music), so the migration maps it by name.
  void prepare() override {
    music_ = root_ / "Music";
    for (int track = 1; track <= 3; ++track) {
      const fs::path file = music_ / "Nora Vale" / "Tide" / ("0" + std::to_string(track) + " Song.mp3");
      library::testing::make_audio(library::testing::Format::mp3, file);
      TagLib::FileRef ref(file.c_str());
      ASSERT_FALSE(ref.isNull()) << file;
      ref.tag()->setTitle("Song " + std::to_string(track));
      ref.tag()->setArtist("Nora Vale");
      ref.tag()->setAlbum("Tide");
      ref.tag()->setTrack(static_cast<unsigned>(track));
      ASSERT_TRUE(ref.save()) << file;
    }
    const auto audio = fakes::generate_stream_audio(root_ / "audio", 1, 5);
    server_.emplace(fakes::FakeLibraryServer::Options{kUser, kPassword});
    library_.emplace(*server_, fakes::FakeLibraryShape{.albums = 1, .tracks_per_album = 2, .track_seconds = 5}, audio);
    collection_.emplace(*server_);
    collection_->add_barcode_release(kBarcode, fakes::FakeCollection::release_json("4401", "Low Tide", "Nora Vale"));
    collection_->add_item("item-old",
                          R"({"barcode":"5012345678900","release":)" +
                              fakes::FakeCollection::release_json("17", "Harbour Lights", "Ona Velde") +
                              R"(,"ownedFormat":"cd","archiveStatus":"archived","releaseStatus":"confirmed",)"
                              R"("shelfLocation":"A1","notes":null})");
  }

  void type(const std::string& selector, const std::string& value) {
    EXPECT_TRUE(set_field(selector, value)) << selector;
  }

  void choose(const std::string& scope, const std::string& label, const std::string& option) {
    ASSERT_TRUE(click(scope + " button.dropdown-trigger[aria-label=\"" + label + "\"]")) << label;
    ASSERT_TRUE(click(".dropdown-item", option)) << label << " offers no " << option;
    wait_until_gone(".dropdown-content");
  }

  // The item the fake server holds for a release id.
  std::optional<json> stored_item(const std::string& source_id) const {
    for (const std::string& text : collection_->items()) {
      json item = json::parse(text);
      if (item["sourceId"] == source_id) return item;
    }
    return std::nullopt;
  }

  void migrate_from_settings() {
    const std::size_t before = collection_->import_count();
    // The button unlocks once the check has settled.
    ASSERT_TRUE(click(".settings-actions button:not(:disabled)", "Migrate local state"));
    wait_for_text(".settings-status", "Local Dusklane Audio Library state migrated to the backend.");
    ASSERT_EQ(collection_->import_count(), before + 1);
  }

  fs::path music_;
  // Destroyed in reverse: the server stops before what it serves.
  std::optional<fakes::FakeCollection> collection_;
  std::optional<fakes::FakeServerLibrary> library_;
  std::optional<fakes::FakeLibraryServer> server_;
};

TEST_F(CollectionAndMigration, AddsEditsAndFiltersItemsThenMovesTheLocalStateToTheServer) {
  // A scanned local library with some state of its own.
  const json scanned = invoke("scan_library", {{"folder", music_.string()}});
  ASSERT_TRUE(scanned.contains("ok")) << scanned.dump().substr(0, 1000);
  ASSERT_EQ(scanned["ok"]["library"]["track_count"], 3);
  const std::string first = (music_ / "Nora Vale" / "Tide" / "01 Song.mp3").string();
  const std::string second = (music_ / "Nora Vale" / "Tide" / "02 Song.mp3").string();
  ASSERT_TRUE(invoke("set_track_favorite", {{"path", first}, {"favorite", true}}).contains("ok"));
  ASSERT_TRUE(invoke("set_track_rating", {{"path", second}, {"rating", 4}}).contains("ok"));
  ASSERT_TRUE(invoke("create_playlist", {{"name", "Evening"}, {"trackPaths", {second, first}}}).contains("ok"));

  // The server becomes the library source (typing it in is the settings tests' part).
  json settings = invoke("bootstrap_cached_app_state")["ok"]["bootstrap"]["settings"];
  settings["library_source"] = "tessan_backend";
  settings["tessan_backend_url"] = server_->origin();
  settings["tessan_backend_username"] = kUser;
  settings["tessan_backend_password"] = kPassword;
  const json stored = invoke("save_settings", {{"settings", settings}});
  ASSERT_TRUE(stored.contains("ok")) << stored.dump();
  ASSERT_TRUE(reload_page());

  // The collection view lists what the server holds.
  ASSERT_TRUE(click(".nav-item", "Collection"));
  wait_for_text(".collection-item-title", "Ona Velde - Harbour Lights");
  wait_for_text(".collection-saved .collection-section-detail", "1-1 of 1 item");

  // The server judges what a barcode may look like; its refusal comes back with its words.
  type("input[name=\"barcode\"]", "60253A");
  ASSERT_TRUE(click(".collection-barcode button", "Lookup"));
  wait_for_text(".collection-feedback.is-error", "Server message: Barcode must contain only digits");
  ASSERT_EQ(collection_->lookup_bodies().size(), 1u);
  EXPECT_EQ(json::parse(collection_->lookup_bodies()[0])["barcode"], "60253A");

  // A barcode lookup finds the release, which is saved.
  type("input[name=\"barcode\"]", " 602537531826 ");
  ASSERT_TRUE(click(".collection-barcode button", "Lookup"));
  wait_for_text(".collection-feedback", "Found 1 release candidate for 602537531826.");
  ASSERT_EQ(collection_->lookup_bodies().size(), 2u);
  EXPECT_EQ(json::parse(collection_->lookup_bodies()[1])["barcode"], kBarcode);
  wait_for_text(".collection-release-title", "Low Tide");
  wait_for_text(".collection-track-title", "Low Tide (part 1)");
  choose(".collection-save", "Format", "Vinyl");
  type("input[name=\"shelfLocation\"]", "Shelf B2");
  ASSERT_TRUE(click(".collection-save button", "Save to collection"));
  wait_for_text(".collection-feedback", "Saved Nora Vale - Low Tide in your collection.");
  wait_for_text(".collection-saved .collection-section-detail", "1-2 of 2 items");
  auto saved = stored_item("4401");
  ASSERT_TRUE(saved) << "the server holds no new item";
  EXPECT_EQ((*saved)["barcode"], kBarcode);
  EXPECT_EQ((*saved)["shelfLocation"], "Shelf B2");
  EXPECT_EQ((*saved)["ownedFormat"], "vinyl");

  // The new item is edited in place.
  const std::string row = ".collection-item[data-item-id=\"" + (*saved)["id"].get<std::string>() + "\"]";
  ASSERT_TRUE(click(row + " button", "Edit"));
  // Saving waits for the release choices the item's barcode brings.
  wait_for_text(row + " button.dropdown-trigger[aria-label=\"Release\"]:not(:disabled)", "");
  choose(row, "Archive status", "Partial");
  type(row + " input[name=\"editShelfLocation\"]", "Crate 3");
  ASSERT_TRUE(click(row + " .collection-item-editor button", "Save"));
  wait_for_text(".collection-feedback", "Updated Nora Vale - Low Tide in your collection.");
  wait_for_text(row + " .collection-item-shelf", "Crate 3");
  saved = stored_item("4401");
  ASSERT_TRUE(saved);
  EXPECT_EQ((*saved)["archiveStatus"], "partial");
  EXPECT_EQ((*saved)["shelfLocation"], "Crate 3");

  // The list's filters: by format on the server, by words here.
  choose(".collection-saved", "Format", "CD");
  wait_for_text(".collection-saved .collection-section-detail", "1-1 of 1 item");
  wait_for_text(".collection-item-title", "Harbour Lights");
  EXPECT_TRUE(wait_until_gone(row));
  choose(".collection-saved", "Format", "All formats");
  type("input[name=\"itemSearch\"]", "low tide");
  wait_for_text(".collection-saved .collection-section-detail", "1-1 of 1 match");
  wait_for_text(".collection-item-title", "Nora Vale - Low Tide");

  // The whole screen in both themes: a release on show (the server's cache
  // answers this time) above the filtered list.
  type("input[name=\"barcode\"]", kBarcode);
  ASSERT_TRUE(click(".collection-barcode button", "Lookup"));
  wait_for_text(".collection-feedback", "Loaded cached 1 release candidate");
  wait_for_text(".collection-header-facts li", "Cached");
  // Earlier toasts would cover the header.
  (void)session_->execute("document.querySelectorAll('.app-toast-close').forEach((b) => b.click());");
  EXPECT_TRUE(wait_until_gone(".app-toast"));
  save_screenshot("collection-light.png");
  ASSERT_TRUE(click(".nav-item", "Settings"));
  ASSERT_TRUE(click(".settings-tab", "Appearance"));
  ASSERT_TRUE(click(".settings-choice-button", "Dark"));
  wait_for_text("html[data-theme=\"dark\"] .settings-view", "");
  ASSERT_TRUE(click(".nav-item", "Collection"));
  wait_for_text(".collection-release-title", "Low Tide");
  wait_for_text(".collection-saved .collection-section-detail", "1-1 of 1 match");
  save_screenshot("collection-dark.png");
  // Down to the list, once the scrolled frame is painted.
  EXPECT_EQ(run_async(R"JS(
    const [done] = arguments;
    const content = document.querySelector('.content');
    content.scrollTop = content.scrollHeight;
    requestAnimationFrame(() => requestAnimationFrame(() => done(content.scrollTop > 0)));
  )JS",
                      json::array()),
            true);
  save_screenshot("collection-list-dark.png");

  // An item removed on another device: the update says so and the editor
  // keeps what was typed.
  type("input[name=\"itemSearch\"]", "");
  wait_for_text(".collection-saved .collection-section-detail", "1-2 of 2 items");
  collection_->remove_item("item-old");
  const std::string gone = ".collection-item[data-item-id=\"item-old\"]";
  ASSERT_TRUE(click(gone + " button", "Edit"));
  wait_for_text(gone + " button.dropdown-trigger[aria-label=\"Release\"]:not(:disabled)", "");
  type(gone + " input[name=\"editShelfLocation\"]", "Crate 9");
  ASSERT_TRUE(click(gone + " .collection-item-editor button", "Save"));
  wait_for_text(".collection-feedback.is-error", "Collection item \"item-old\" is no longer on the");
  const auto kept = session_->execute("return document.querySelector('input[name=\"editShelfLocation\"]').value;");
  ASSERT_TRUE(kept);
  EXPECT_EQ(*kept, "Crate 9");
  ASSERT_TRUE(click(gone + " .collection-item-editor button", "Cancel"));

  // The local state moves to the server from the settings, after a check.
  ASSERT_TRUE(click(".nav-item", "Settings"));
  ASSERT_TRUE(click(".settings-actions button", "Check backend"));
  wait_for_text(".settings-box h4", "Backend ready");
  ASSERT_NO_FATAL_FAILURE(migrate_from_settings());
  wait_for_text(".settings-mapping", "Desktop root " + music_.string() + " → Backend root /srv/music");
  const json body = json::parse(collection_->last_import_body().value_or("{}"));
  ASSERT_EQ(body.value("playlists", json::array()).size(), 1u) << body.dump().substr(0, 2000);
  const json mapping = {{"sourcePrefix", music_.string()}, {"targetPrefix", "/srv/music"}};
  EXPECT_EQ(body.value("rootMappings", json()), json::array({mapping}));
  EXPECT_EQ(collection_->imported_playlist_count(), 1u);
  EXPECT_EQ(collection_->imported_track_state_count(), 3u);
  const auto favourite = collection_->imported_track_state("/srv/music/Nora Vale/Tide/01 Song.mp3");
  ASSERT_TRUE(favourite) << body.dump().substr(0, 2000);
  EXPECT_EQ(json::parse(*favourite)["favorite"], true);
  const auto rated = collection_->imported_track_state("/srv/music/Nora Vale/Tide/02 Song.mp3");
  ASSERT_TRUE(rated);
  EXPECT_EQ(json::parse(*rated)["rating"], 4);
  const std::string playlist_id = body["playlists"][0].value("id", "");
  const json playlist = json::parse(collection_->imported_playlist(playlist_id).value_or("{}"));
  EXPECT_EQ(playlist["name"], "Evening");
  EXPECT_EQ(playlist["trackPaths"],
            json({"/srv/music/Nora Vale/Tide/02 Song.mp3", "/srv/music/Nora Vale/Tide/01 Song.mp3"}));
  EXPECT_TRUE(collection_->imported_session());
  wait_for_text(".settings-figure", "Playlists1");

  // Running it again replaces what arrived the first time.
  ASSERT_NO_FATAL_FAILURE(migrate_from_settings());
  EXPECT_EQ(collection_->imported_playlist_count(), 1u);
  EXPECT_EQ(collection_->imported_track_state_count(), 3u);

  ASSERT_TRUE(session_->close_window());
  EXPECT_EQ(wait_for_exit_status(), 0);
}

}  // namespace
}  // namespace dusklane::e2e
