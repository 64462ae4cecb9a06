// Drives the real program over a generated local library of 1,000 tagged
// tracks in nested folders: the page scans the folder, the dashboard and the
// Tracks view show it, screenshots of both are written next to the test
// binary, and closing the window ends the program with status 0. Edits of
// the library answer the whole library through the page.

#include <gtest/gtest.h>
#include <taglib/fileref.h>
#include <taglib/tag.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>

#include "audio_fixtures.hpp"
#include "e2e/program_under_webdriver.hpp"

namespace dusklane::e2e {
namespace {
namespace fs = std::filesystem;
using library::testing::Format;
using nlohmann::json;

// One name in another script: the library's answers then travel escaped.
constexpr const char* kArtists[] = {"Marigold Static", "The Quiet Ferries", "Ona Velde",       "Copper Lantern",
                                    "Солончак",        "Jun Harrow",        "Low Orbit Choir", "Fennel & Pike",
                                    "Idris Calloway",  "Northbound Static"};
constexpr const char* kAlbumWords[] = {"Harbour Lights", "Paper Moons", "Slow Weather", "Glasshouse",  "Night Ferry",
                                       "Kite Season",    "Tin Roof",    "Evergreen",    "Small Hours", "Driftwood"};
constexpr const char* kGenres[] = {"Rock", "Jazz", "Ambient", "Techno", "Folk", "Hip-Hop", "Classical"};
constexpr Format kFormats[] = {Format::mp3, Format::flac, Format::ogg};
constexpr int kAlbums = 100;  // ten per artist
constexpr int kTracksPerAlbum = 10;
constexpr int kTracks = kAlbums * kTracksPerAlbum;

// Albums are numbered artist-major; the artist's number keeps titles unique.
std::string album_title(int album) {
  return std::string(kAlbumWords[album % std::size(kAlbumWords)]) + " " + std::to_string(album / 10 + 1);
}

// Artist/Album/[Disc N/]NN Title.ext, every second album split over two discs.
void generate_library(const fs::path& root) {
  for (int album = 0; album < kAlbums; ++album) {
    const std::string artist = kArtists[album / 10];
    const std::string title = album_title(album);
    for (int track = 1; track <= kTracksPerAlbum; ++track) {
      const int serial = album * kTracksPerAlbum + track - 1;
      const Format format = kFormats[serial % std::size(kFormats)];
      fs::path folder = root / artist / title;
      if (album % 2 == 1) folder /= track <= kTracksPerAlbum / 2 ? "Disc 1" : "Disc 2";
      const fs::path file = folder / ((track < 10 ? "0" : "") + std::to_string(track) + " Song " +
                                      std::to_string(serial) + "." + library::testing::extension_of(format));
      library::testing::make_audio(format, file);
      TagLib::FileRef ref(file.c_str());
      ASSERT_FALSE(ref.isNull()) << file;
      ref.tag()->setTitle("Song " + std::to_string(serial));
      ref.tag()->setArtist(TagLib::String(artist, TagLib::String::UTF8));
      ref.tag()->setAlbum(title);
      ref.tag()->setTrack(static_cast<unsigned>(track));
      ref.tag()->setGenre(kGenres[serial % std::size(kGenres)]);
      ref.tag()->setYear(static_cast<unsigned>(1970 + album % 50));
      ASSERT_TRUE(ref.save()) << file;
    }
  }
}

template <std::size_t N>
bool names_any(const json& text, const char* const (&names)[N]) {
  const std::string shown = text.get<std::string>();
  return std::ranges::any_of(names, [&](const char* name) { return shown.find(name) != std::string::npos; });
}

class LibraryUnderWebDriver : public ProgramUnderWebDriver {
 protected:
  void prepare() override { ASSERT_NO_FATAL_FAILURE(generate_library(music_.path())); }

  library::testing::TempDir music_;
};

TEST_F(LibraryUnderWebDriver, AScannedLibraryOfAThousandTracksIsShownOnTheDashboardAndInTracks) {
  const json scanned = invoke("scan_library", {{"folder", music_.path().string()}});
  ASSERT_TRUE(scanned.contains("ok")) << scanned.dump().substr(0, 2000);
  const json& library = scanned["ok"]["library"];
  EXPECT_EQ(library["track_count"], kTracks);
  EXPECT_EQ(library["artist_count"], std::size(kArtists));
  EXPECT_EQ(library["album_count"], kAlbums);

  // The page keeps the state it started with; a reload bootstraps again.
  ASSERT_TRUE(reload_page());
  const json stats = wait_for_text(".dashboard-stats .stat-tile", "1000");
  EXPECT_EQ(stats, json({"Tracks1000", "Albums100", "Artists10"}));
  // The sidebar counts follow the locale's digit grouping.
  const json nav = wait_for_text(".sidebar-browse-nav .nav-item", "Albums100");
  EXPECT_TRUE(std::ranges::any_of(nav, [](const json& item) {
    const std::string text = item.get<std::string>();
    return text.starts_with("♪Tracks1") && text.ends_with("000");
  })) << nav;
  // The recently added cards name generated albums, the artist tiles generated artists.
  const json albums = wait_for_text(".dashboard .card-grid", "");
  ASSERT_FALSE(albums.empty());
  EXPECT_TRUE(names_any(albums.front(), kAlbumWords)) << albums;
  const json artists = wait_for_text(".dashboard .artist-tile-name", "");
  ASSERT_FALSE(artists.empty());
  for (const json& artist : artists) EXPECT_TRUE(names_any(artist, kArtists)) << artist;
  save_screenshot("library-dashboard.png");

  ASSERT_TRUE(click(".nav-item", "Tracks"));
  wait_for_text(".view-title", "All tracks");
  const json summary = wait_for_text(".tracks-pagination-summary", "of 1000 tracks");
  ASSERT_FALSE(summary.empty());  // above and below the list
  for (const json& line : summary) EXPECT_TRUE(line.get<std::string>().starts_with("Showing 1-")) << line;
  // One row for each track of the page the summary names.
  const std::size_t shown = std::stoul(summary.front().get<std::string>().substr(std::string("Showing 1-").size()));
  const json rows = wait_for_text(".track-list .track-row", "Song ");
  EXPECT_GE(shown, 10u);
  EXPECT_EQ(rows.size(), shown);
  save_screenshot("library-tracks.png");

  ASSERT_TRUE(session_->close_window());
  EXPECT_EQ(wait_for_exit_status(), 0);
}

// The page keeps the records of the last whole library it read, and an edit
// of a large library is answered with the records that changed: what the
// page's call resolves with must still be the whole library.
TEST_F(LibraryUnderWebDriver, EditsOfALargeLibraryAnswerTheWholeLibraryThroughThePage) {
  const json scanned = invoke("scan_library", {{"folder", music_.path().string()}});
  ASSERT_TRUE(scanned.contains("ok")) << scanned.dump().substr(0, 2000);
  json expected = scanned["ok"];
  json& tracks = expected["library"]["tracks"];
  ASSERT_EQ(tracks.size(), static_cast<std::size_t>(kTracks));
  const std::string first = tracks.front()["path"], last = tracks.back()["path"];
  // A name in another script reaches the page as it was tagged.
  EXPECT_EQ(std::ranges::count_if(tracks, [](const json& track) { return track["artist"] == kArtists[4]; }),
            kTracks / std::ssize(kArtists));

  // Each answer's library is the scan's with the edits so far (the rest of
  // an answer, as the playback session, follows what the page saves meanwhile).
  const json rated = invoke("set_track_rating", {{"path", first}, {"rating", 4}});
  tracks.front()["rating"] = 4;
  ASSERT_TRUE(rated.contains("ok")) << rated.dump().substr(0, 2000);
  EXPECT_EQ(json::diff(rated["ok"]["library"], expected["library"]), json::array());
  const json favoured = invoke("set_track_favorite", {{"path", last}, {"favorite", true}});
  tracks.back()["is_favorite"] = true;
  ASSERT_TRUE(favoured.contains("ok")) << favoured.dump().substr(0, 2000);
  EXPECT_EQ(json::diff(favoured["ok"]["library"], expected["library"]), json::array());
  // Only the rest of the answer changes.
  const json created = invoke("create_playlist", {{"name", "Late Ferries"}, {"trackPaths", json::array()}});
  ASSERT_TRUE(created.contains("ok")) << created.dump().substr(0, 2000);
  EXPECT_EQ(json::diff(created["ok"]["library"], expected["library"]), json::array());
  EXPECT_EQ(created["ok"]["playlists"].size(), expected["playlists"].size() + 1);

  // The page's own edit after it read the library at its start.
  ASSERT_TRUE(reload_page());
  ASSERT_TRUE(click(".nav-item", "Tracks"));
  wait_for_text(".tracks-pagination-summary", "of 1000 tracks");
  const std::string prefix = "Set 2 stars rating for ";
  const auto label = session_->execute("return document.querySelector(`.track-row button[aria-label^='" + prefix +
                                       "']`)?.getAttribute('aria-label');");
  ASSERT_TRUE(label && label->is_string());
  const std::string title = label->get<std::string>().substr(prefix.size());
  ASSERT_TRUE(click("button[aria-label=\"" + label->get<std::string>() + "\"]"));
  wait_for_text(".app-toast-message", "Updated rating · " + title + " · 2 stars");
  const json stored = invoke("bootstrap_app_state");
  ASSERT_TRUE(stored.contains("ok")) << stored.dump().substr(0, 2000);
  std::map<std::string, const json*> scanned_by_path;
  for (const json& old : tracks) scanned_by_path[old["path"]] = &old;
  for (const json& track : stored["ok"]["bootstrap"]["library"]["tracks"]) {
    const auto found = scanned_by_path.find(track["path"]);
    const json* before = found == scanned_by_path.end() ? &track : found->second;
    const json rating = track["title"] == title ? json(2) : (*before)["rating"];
    EXPECT_EQ(track["rating"], rating) << track["path"];
    EXPECT_EQ(track["is_favorite"], (*before)["is_favorite"]) << track["path"];
  }
}

}  // namespace
}  // namespace dusklane::e2e
