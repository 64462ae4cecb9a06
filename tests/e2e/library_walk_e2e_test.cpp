// Walks a small generated library through the real program the way a user
// would: the folder shows up in Settings, tracks, albums and artists are
// browsed, a track is rated and marked as favourite, a manual playlist and an
// auto-updating filtered one are made, an album's genre and source tags are
// written into its files (read back here with the tag library), and a
// maintenance run picks up a file added meanwhile. Every main view is then
// photographed in the light and the dark theme, next to the test binary.

#include <gtest/gtest.h>
#include <taglib/fileref.h>
#include <taglib/mp4file.h>
#include <taglib/tag.h>
#include <taglib/tpropertymap.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "audio_fixtures.hpp"
#include "e2e/program_under_webdriver.hpp"
#include "e2e/screens_under_webdriver.hpp"

namespace dusklane::e2e {
namespace {
namespace fs = std::filesystem;
using library::testing::Format;
using nlohmann::json;

// Takes one generated library through a chain of steps in a single program session, checking three
// things against each other: what the page shows, what the program's store answers and what the
// files on disk hold. The fixture table produces the files and part of the expected values, while
// counts such as 13 tracks or 6 Jazz tracks are written out in the steps and must change with the
// table. Free functions write and read back tags through TagLib, and the test class wraps page
// scripts and program commands. The steps build on the playlists, ratings, filters and open
// screens left by earlier ones, so their order matters.
struct FixtureTrack {
  const char* artist;
  const char* album;
  unsigned year;
  const char* genre;
  unsigned number;
  const char* title;
  Format format;
};

// Three artists, four albums, mixed formats. "Harbour Lights" is the album
// whose tags get edited, so it holds one file of each tag family.
constexpr FixtureTrack kLibrary[] = {
    {"Marigold Static", "Harbour Lights", 2004, "Rock", 1, "Lantern Rows", Format::mp3},
    {"Marigold Static", "Harbour Lights", 2004, "Rock", 2, "Tidewater", Format::flac},
    {"Marigold Static", "Harbour Lights", 2004, "Rock", 3, "Signal Fires", Format::ogg},
    {"Marigold Static", "Harbour Lights", 2004, "Rock", 4, "Breakwater", Format::m4a},
    {"Marigold Static", "Paper Moons", 2009, "Jazz", 1, "Blue Hour", Format::flac},
    {"Marigold Static", "Paper Moons", 2009, "Jazz", 2, "Velvet Stairs", Format::mp3},
    {"Marigold Static", "Paper Moons", 2009, "Jazz", 3, "Last Tram", Format::opus},
    {"Ona Velde", "Slow Weather", 1998, "Jazz", 1, "Rain Ledger", Format::mp3},
    {"Ona Velde", "Slow Weather", 1998, "Jazz", 2, "Cloud Road", Format::flac},
    {"Ona Velde", "Slow Weather", 1998, "Jazz", 3, "Fog Bells", Format::ogg},
    {"Copper Lantern", "Glasshouse", 2015, "Folk", 1, "Seed Catalogue", Format::flac},
    {"Copper Lantern", "Glasshouse", 2015, "Folk", 2, "Cold Frame", Format::mp3},
    {"Copper Lantern", "Glasshouse", 2015, "Folk", 3, "Potting Shed", Format::m4a},
};
// Dropped into the folder before maintenance runs.
constexpr FixtureTrack kLateArrival{"Ona Velde", "Slow Weather", 1998, "Jazz", 4, "Low Tide", Format::flac};

// Some steps spell this album's title out in their expected toasts and title lists, so a change
// here has to be made there too.
constexpr const char* kEditedAlbum = "Harbour Lights";

// Asynchronous script: the last argument is the callback that ends the call, so both paths must
// reach it. It answers false when the selector matches nothing, and the event bubbles so that a
// handler on an enclosing element receives it as well.
constexpr const char* kPressEnter = R"JS(
  const [selector, done] = arguments;
  const field = document.querySelector(selector);
  if (!field) return done(false);
  field.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true }));
  done(true);
)JS";

// Gives one value per matching element in document order, null where the element lacks the
// attribute, and an empty list when nothing matches.
constexpr const char* kAttributes = R"JS(
  const [selector, name] = arguments;
  return Array.from(document.querySelectorAll(selector), (e) => e.getAttribute(name));
)JS";

// Builds Artist/Album/NN Title.ext, so the late arrival becomes "Ona Velde/Slow Weather/04 Low
// Tide" plus the extension for its format. Writing the files and computing expected paths both go
// through here, which keeps the two in agreement.
fs::path relative_file(const FixtureTrack& track) {
  const std::string number = (track.number < 10 ? "0" : "") + std::to_string(track.number);
  return fs::path(track.artist) / track.album /
         (number + " " + track.title + "." + library::testing::extension_of(track.format));
}

// Creates the audio file first and then tags it in place. A failed assertion returns from this
// function alone, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop as well.
void write_track(const fs::path& root, const FixtureTrack& track) {
  const fs::path file = root / relative_file(track);
  library::testing::make_audio(track.format, file);
  TagLib::FileRef ref(file.c_str());
  ASSERT_FALSE(ref.isNull()) << file;
  // TagLib reads a plain char string as Latin-1, so the encoding is named for the texts that could
  // hold other characters.
  ref.tag()->setTitle(TagLib::String(track.title, TagLib::String::UTF8));
  ref.tag()->setArtist(TagLib::String(track.artist, TagLib::String::UTF8));
  ref.tag()->setAlbum(TagLib::String(track.album, TagLib::String::UTF8));
  ref.tag()->setTrack(track.number);
  ref.tag()->setGenre(track.genre);
  ref.tag()->setYear(track.year);
  // Until the save succeeds the tags exist in memory alone, and the program would scan an untagged
  // file.
  ASSERT_TRUE(ref.save()) << file;
}

// Opens the file anew on each call, so polling it sees what the program has written since. An
// unreadable file gives a marker that equals no expected genre, which lets a poll go on instead of
// ending the test.
std::string file_genre(const fs::path& file) {
  TagLib::FileRef ref(file.c_str());
  return ref.isNull() ? "<unreadable>" : ref.tag()->genre().to8Bit(true);
}

// The source-tag field as the file stores it: a TAGS comment (Xiph), a TXXX
// frame (ID3v2) or an iTunes free-form atom (MP4).
std::string file_source_tags(const fs::path& file) {
  // MP4 files are asked for the atom by its full name; the other formats go through TagLib's
  // common property map below.
  if (file.extension() == ".m4a") {
    TagLib::MP4::File mp4(file.c_str());
    const TagLib::MP4::Item item = mp4.tag()->item("----:com.apple.iTunes:TAGS");
    // Separate values are joined with a bar, so a file holding "vinyl-rip" and "live" as two
    // values reads "vinyl-rip|live" and does not pass for the single text "vinyl-rip; live". A
    // missing field reads as empty.
    return item.isValid() ? item.toStringList().toString("|").to8Bit(true) : "";
  }
  TagLib::FileRef ref(file.c_str());
  if (ref.isNull()) return "<unreadable>";
  const TagLib::PropertyMap properties = ref.file()->properties();
  return properties.contains("TAGS") ? properties["TAGS"].toString("|").to8Bit(true) : "";
}

// Polls `done` for up to 20 s.
bool eventually(const std::function<bool()>& done) {
  // 200 rounds with a 100 ms pause make the 20 s; the time `done` itself takes comes on top.
  for (int attempt = 0; attempt < 200; ++attempt) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // One more look after the last pause, so a change during that pause still counts.
  return done();
}

// For lists whose order is not under test. Duplicates collapse too, so a row shown twice goes
// unnoticed here; the checks on counts have to catch that.
std::set<std::string> texts_of(const json& list) {
  std::set<std::string> texts;
  for (const json& text : list) texts.insert(text.get<std::string>());
  return texts;
}

// Each step is a method that asserts its own results, and the helpers above the steps return
// values or record failures. The steps share the music folder and the running program.
class LibraryWalk : public ProgramUnderWebDriver {
 protected:
  // Stops at the first file that cannot be written. The late arrival is left out on purpose, since
  // the maintenance step needs it to be new.
  void prepare() override {
    for (const FixtureTrack& track : kLibrary) ASSERT_NO_FATAL_FAILURE(write_track(music_.path(), track));
  }

  // Works for the late arrival too, because it computes the path instead of searching the table.
  fs::path file_of(const FixtureTrack& track) const { return music_.path() / relative_file(track); }

  // The title must be one in kLibrary, as the search result is used directly; "Low Tide" is not in
  // that table. Titles there are unique, so the first match is the right one.
  fs::path file_titled(const std::string& title) const {
    const auto* track = std::ranges::find_if(kLibrary, [&](const FixtureTrack& t) { return t.title == title; });
    return file_of(*track);
  }

  // For "Harbour Lights" this gives four files, one each of mp3, flac, ogg and m4a, so checks over
  // them cover each way the tags are stored.
  std::vector<fs::path> edited_album_files() const {
    std::vector<fs::path> files;
    for (const FixtureTrack& track : kLibrary) {
      if (std::string(track.album) == kEditedAlbum) files.push_back(file_of(track));
    }
    return files;
  }

  // Answers from the fixture table, not from the files, so it describes the library before the
  // genre edit: "Jazz" gives six paths even after the album has become Jazz too.
  std::set<std::string> paths_of_genre(const std::string& genre) const {
    std::set<std::string> paths;
    for (const FixtureTrack& track : kLibrary) {
      if (track.genre == genre) paths.insert(file_of(track).string());
    }
    return paths;
  }

  // Asks the program again on each call, which makes it fit for polling. It uses EXPECT because a
  // function that returns a value cannot use ASSERT, and cuts the answer to 2000 characters to
  // keep a failure readable.
  json bootstrap() {
    const json answer = invoke("bootstrap_app_state");
    EXPECT_TRUE(answer.contains("ok")) << answer.dump().substr(0, 2000);
    return answer.contains("ok") ? answer["ok"]["bootstrap"] : json::object();
  }

  // Takes the state as an argument so that several lookups can share one snapshot. A missing title
  // is recorded as a failure and gives an empty object, so the caller's comparisons fail too
  // instead of the test breaking off.
  json stored_track(const json& state, const std::string& title) {
    for (const json& track : state["library"]["tracks"]) {
      if (track["title"] == title) return track;
    }
    ADD_FAILURE() << "no stored track " << title;
    return json::object();
  }

  // Looks up by name, as the walk gives its playlists distinct names; a missing one is handled as
  // for tracks.
  json stored_playlist(const json& state, const std::string& name) {
    for (const json& playlist : state["playlists"]) {
      if (playlist["name"] == name) return playlist;
    }
    ADD_FAILURE() << "no stored playlist " << name;
    return json::object();
  }

  // False when the field is not on the page, so callers assert on it.
  bool press_enter(const std::string& selector) { return run_async(kPressEnter, {selector}) == true; }

  json attributes(const std::string& selector, const std::string& name) {
    // A failed script call records a failure and yields an empty list. Inside a poll that failure
    // stays recorded even if a later round succeeds.
    auto values = session_->execute(kAttributes, {selector, name});
    EXPECT_TRUE(values) << (values ? "" : values.error().full_text());
    return values ? *values : json::array();
  }

  // Opens a dropdown by its label and picks the entry showing `option`.
  void choose(const std::string& label, const std::string& option) {
    ASSERT_TRUE(click("button.dropdown-trigger[aria-label=\"" + label + "\"]"));
    ASSERT_TRUE(click(".dropdown-item", option)) << label << " offers no " << option;
    // Waits for the menu to close so that the next click meets the page and not the open list.
    ASSERT_TRUE(wait_until_gone(".dropdown-content"));
  }

  // The label may be part of the entry's text: "Tracks" finds "♪Tracks13". Playlists in the
  // sidebar are such entries too, so "Road trip" opens the same way once it exists.
  void open(const std::string& nav_label) { ASSERT_TRUE(click(".nav-item", nav_label)) << nav_label; }

  void expect_toast(const std::string& text) { wait_for_text(".app-toast-message", text); }

  // A picture of the screen at rest, without the last action's notification.
  // No screen is wider than the window.
  void photograph(const std::string& name) {
    (void)session_->execute("document.querySelectorAll('.app-toast-close').forEach((b) => b.click());");
    // The picture must wait until the closed notifications have left the page.
    EXPECT_TRUE(wait_until_gone(".app-toast"));
    run_async(kSettle, json::array());
    save_screenshot(name);
    // scrollWidth exceeds clientWidth as soon as the content is wider than its box, so equal
    // numbers mean that nothing overflows sideways.
    const auto widths = session_->execute(
        "const c = document.querySelector('.content'); return [c.scrollWidth, c.clientWidth];");
    ASSERT_TRUE(widths);
    EXPECT_EQ((*widths)[0], (*widths)[1]) << name << " scrolls sideways";
  }

  // The width of the first element matching `selector`, in CSS pixels.
  double width_of(const std::string& selector) {
    // With no matching element the script throws, and that is recorded as a failure. The 0
    // returned then merely lets the caller carry on; it would pass a "less than" check by itself.
    const auto width = session_->execute("return document.querySelector(arguments[0]).getBoundingClientRect().width;",
                                         {selector});
    EXPECT_TRUE(width) << selector;
    return width && width->is_number() ? width->get<double>() : 0;
  }

  // The native folder dialog cannot be driven, so the page runs the scan
  // command the dialog would lead to, then loads afresh.
  void add_the_music_folder() {
    const std::string music = music_.path().string();
    open("Settings");
    // Shows that the program starts without a folder, so the counts below come from this scan.
    wait_for_text(".settings-row", "No folders added yet.");
    const json scanned = invoke("scan_library", {{"folder", music}});
    ASSERT_TRUE(scanned.contains("ok")) << scanned.dump().substr(0, 2000);
    EXPECT_EQ(scanned["ok"]["library"]["track_count"], std::size(kLibrary));
    // The scan was invoked by the test, not by the page's own controls, so the page has to load
    // the new state afresh.
    ASSERT_TRUE(reload_page());
    open("Settings");
    // The row's text is the path followed by its button's label, and the one-element list also
    // proves that no second folder is listed.
    EXPECT_EQ(wait_for_text(".settings-root", music), json({music + "Remove"}));
    wait_for_text(".sidebar-browse-nav .nav-item", "Tracks13");
    // Each text runs icon, label and count together; Dashboard and Collection carry no count.
    EXPECT_EQ(wait_for_text(".sidebar-browse-nav .nav-item", "Albums4"),
              json({"⌂Dashboard", "♪Tracks13", "◉Albums4", "☻Artists3", "▤Collection"}));
  }

  void browse_tracks_albums_and_artists() {
    open("Tracks");
    wait_for_text(".view-title", "All tracks");
    wait_for_text(".tracks-pagination-summary", "Showing 1-13 of 13 tracks");
    std::set<std::string> titles;
    for (const FixtureTrack& track : kLibrary) titles.insert(track.title);
    // Compared as a set, since the order of the Tracks view is not what this step checks.
    EXPECT_EQ(texts_of(wait_for_text(".track-row .track-title", "Tidewater")), titles);

    open("Albums");
    EXPECT_EQ(texts_of(wait_for_text(".card-grid .card-title", kEditedAlbum)),
              std::set<std::string>({"Harbour Lights", "Paper Moons", "Slow Weather", "Glasshouse"}));
    ASSERT_TRUE(click(".card", kEditedAlbum));
    wait_for_text(".album-hero-title", kEditedAlbum);
    // Compared as a list, because an album must show its tracks in track-number order, 1 to 4.
    EXPECT_EQ(wait_for_text(".album-track-title", "Lantern Rows"),
              json({"Lantern Rows", "Tidewater", "Signal Fires", "Breakwater"}));
    // All four files carry the same genre, so they must share a single pill.
    EXPECT_EQ(wait_for_text(".album-genre-pill-button", "Rock"), json({"Rock"}));
    const json line = wait_for_text(".album-hero-line", "2004 · 4 tracks");
    ASSERT_EQ(line.size(), 1u);
    // The back button is a small pill, not a bar across the screen.
    EXPECT_LT(width_of(".back-button"), 200);

    open("Artists");
    // The expected order is alphabetical, unlike the order of the fixture table.
    EXPECT_EQ(wait_for_text(".list-row .list-title", "Ona Velde"),
              json({"Copper Lantern", "Marigold Static", "Ona Velde"}));
    ASSERT_TRUE(click(".list-row", "Marigold Static"));
    wait_for_text(".album-hero-title", "Marigold Static");
    EXPECT_EQ(texts_of(wait_for_text(".artist-album-grid .card-title", "Paper Moons")),
              std::set<std::string>({"Harbour Lights", "Paper Moons"}));
    // From the artist to one of its albums.
    ASSERT_TRUE(click(".artist-album-grid .card", "Paper Moons"));
    // Matches the hero title of the album opened from the artist's page, where the previous hero
    // title was the artist's name.
    wait_for_text(".album-hero-title", "Paper Moons");
  }

  void rate_and_favourite_a_track() {
    open("Tracks");
    // The buttons carry the track's title in their label, which picks out the right row without
    // relying on its position.
    ASSERT_TRUE(click("button[aria-label=\"Mark Tidewater as favourite\"]"));
    expect_toast("Added favourite · Tidewater");
    ASSERT_TRUE(click("button[aria-label=\"Set 4 stars rating for Tidewater\"]"));
    expect_toast("Updated rating · Tidewater · 4 stars");
    wait_for_text(".track-row", "TidewaterUnplayed so far · Favourite · Rated 4 stars");

    // Kept by the store and shown again by a fresh page.
    ASSERT_TRUE(reload_page());
    open("Tracks");
    wait_for_text(".track-row", "TidewaterUnplayed so far · Favourite · Rated 4 stars");
    // The list has a single entry, so no other track may have become a favourite.
    EXPECT_EQ(attributes(".track-row .track-favorite.is-active", "aria-label"),
              json({"Remove Tidewater from favourites"}));
    // Four filled stars for this track and none for others. The fourth is labelled "Clear" because
    // it is the current rating, so the "Set 4 stars" button used above no longer exists under that
    // name.
    EXPECT_EQ(attributes(".track-row .track-rating-star.is-filled", "aria-label"),
              json({"Set 1 star rating for Tidewater", "Set 2 stars rating for Tidewater",
                    "Set 3 stars rating for Tidewater", "Clear 4 stars rating for Tidewater"}));
    // Asks the store as well, so that the page's display alone is not taken as proof.
    const json stored = stored_track(bootstrap(), "Tidewater");
    EXPECT_EQ(stored["is_favorite"], true);
    EXPECT_EQ(stored["rating"], 4);
    // The generated favourites list follows.
    wait_for_text(".sidebar-playlists .nav-item", "✦Favourites1");
  }

  void make_a_manual_playlist() {
    ASSERT_TRUE(click(".nav-new-playlist"));
    wait_for_text(".playlist-target .modal-title", "New playlist");
    ASSERT_TRUE(set_field(".playlist-target .modal-field input", "Road trip"));
    ASSERT_TRUE(click(".playlist-target .primary-button", "Create playlist"));
    expect_toast("Saved playlist · Road trip");
    wait_for_text(".view-title", "Road trip");
    // The trailing 0 is the track count: a playlist made from the sidebar starts empty.
    wait_for_text(".sidebar-playlists .nav-item", "≣Road trip0");

    open("Tracks");
    ASSERT_TRUE(click("button[aria-label=\"Add Velvet Stairs to a playlist\"]"));
    wait_for_text(".playlist-target .modal-title", "Add to playlist");
    // Still the only manual playlist, so the dialog must offer this one row; its text joins name,
    // count and button.
    EXPECT_EQ(wait_for_text(".playlist-target-row", "Road trip"), json({"Road trip0 tracksAdd here"}));
    photograph("walk-dialog-add-to-playlist.png");
    ASSERT_TRUE(click(".playlist-target-row button", "Add here"));
    expect_toast("Added to playlist · Road trip");
    wait_for_text(".view-title", "Road trip");
    EXPECT_EQ(wait_for_text(".track-row .track-title", "Velvet Stairs"), json({"Velvet Stairs"}));
    wait_for_text(".sidebar-playlists .nav-item", "≣Road trip1");

    const json playlist = stored_playlist(bootstrap(), "Road trip");
    // Playlists refer to tracks by file path, so the expected path is computed from the fixture.
    EXPECT_EQ(playlist["track_paths"], json({file_titled("Velvet Stairs").string()}));
    // A null rule marks a manual playlist; the filtered one made in the next step has a rule
    // object.
    EXPECT_TRUE(playlist["rule"].is_null());
  }

  void make_an_auto_updating_filtered_playlist() {
    open("Tracks");
    choose("Genre", "Jazz");
    // Three tracks of "Paper Moons" and three of "Slow Weather" make the six.
    wait_for_text(".tracks-pagination-summary", "Showing 1-6 of 6 tracks");
    ASSERT_TRUE(click(".ghost-button", "+ Save view as playlist"));
    wait_for_text(".playlist-composer .modal-title", "Create playlist");
    ASSERT_TRUE(set_field(".playlist-composer label.modal-field input", "Jazz shelf"));
    // Without this tick the view would not be saved as an auto-updating list, and the later counts
    // of 10 and 11 depend on it following the library.
    ASSERT_TRUE(click(".playlist-composer-auto input[type=checkbox]"));
    wait_for_text(".playlist-composer-summary", "6 tracks will be saved · auto-updating.");
    photograph("walk-dialog-playlist-composer.png");
    ASSERT_TRUE(click(".playlist-composer .primary-button", "Create playlist"));
    expect_toast("Saved auto playlist · Jazz shelf");
    wait_for_text(".view-title", "Jazz shelf");
    wait_for_text(".sidebar-playlists .nav-item", "↻Jazz shelf6");

    const json playlist = stored_playlist(bootstrap(), "Jazz shelf");
    // The rule stores the filter that was set, with the unused artist filter as null, and the
    // playlist holds the matching paths beside it.
    EXPECT_EQ(playlist["rule"]["kind"], "filtered_library");
    EXPECT_EQ(playlist["rule"]["genre"], "Jazz");
    EXPECT_TRUE(playlist["rule"]["artist"].is_null());
    EXPECT_EQ(texts_of(playlist["track_paths"]), paths_of_genre("Jazz"));

    // The filter is still set when the view is opened again, so it is cleared here for the steps
    // that follow.
    open("Tracks");
    ASSERT_TRUE(click(".ghost-button", "Clear filters"));
    wait_for_text(".tracks-pagination-summary", "Showing 1-13 of 13 tracks");
  }

  void write_album_genres_into_the_files() {
    open("Settings");
    // Must come before the edits: this mode is what sends them into the files that are read back
    // below.
    ASSERT_TRUE(click(".settings-choice-button", "Write to files"));
    wait_for_text(".settings-choice-button[aria-pressed=\"true\"]", "Write to files");
    // The page shows a setting at once and saves it behind.
    EXPECT_TRUE(eventually([&] { return bootstrap()["settings"]["metadata_edit_mode"] == "write_to_files"; }));

    open("Albums");
    ASSERT_TRUE(click(".card", kEditedAlbum));
    // The genre pill doubles as the button that opens the editor.
    ASSERT_TRUE(click(".album-genre-pill-button", "Rock"));
    wait_for_text(".genre-editor .modal-title", "Album genres");
    wait_for_text(".genre-editor .modal-copy", "This will update the embedded genre tags");
    ASSERT_TRUE(click(".genre-editor-token", "Rock"));  // removes it
    ASSERT_TRUE(set_field(".genre-editor-tokens input", "Dream Pop"));
    // Typed text becomes a genre on Enter, while the offered option below is added by its click.
    ASSERT_TRUE(press_enter(".genre-editor-tokens input"));
    ASSERT_TRUE(click(".genre-editor-option", "Jazz"));
    // Genres are joined with "; " in the order they were added, and the files must hold exactly
    // this text.
    wait_for_text(".genre-editor-preview", "Dusklane Audio Library will save this as: Dream Pop; Jazz");
    photograph("walk-dialog-album-genres.png");
    ASSERT_TRUE(click(".genre-editor .primary-button", "Write genres"));
    expect_toast("Applied genres · Harbour Lights");
    // The page splits the joined text again and shows one pill for each genre.
    EXPECT_EQ(wait_for_text(".album-genre-pill-button", "Dream Pop"), json({"Dream Pop", "Jazz"}));

    for (const fs::path& file : edited_album_files()) {
      // The toast may appear before the files are written, so each file is polled, with its own 20
      // s limit.
      EXPECT_TRUE(eventually([&] { return file_genre(file) == "Dream Pop; Jazz"; }))
          << file << ": " << file_genre(file);
    }
    // The filtered playlist follows the library: the album is Jazz now too.
    wait_for_text(".sidebar-playlists .nav-item", "↻Jazz shelf10");
  }

  void write_album_source_tags_into_the_files() {
    // Starts on the album screen where the genre step ended, so nothing is opened first.
    ASSERT_TRUE(click("button[aria-label=\"Edit source tags\"]"));
    wait_for_text(".genre-editor .modal-title", "Album source tags");
    ASSERT_TRUE(click(".genre-chip", "vinyl-rip"));
    ASSERT_TRUE(click(".genre-chip", "live"));
    wait_for_text(".genre-editor-preview", "Dusklane Audio Library will save this as: vinyl-rip; live");
    photograph("walk-dialog-album-source-tags.png");
    ASSERT_TRUE(click(".genre-editor .primary-button", "Write source tags"));
    expect_toast("Applied source tags · Harbour Lights");
    // The screen stays on the album, now badged.
    wait_for_text(".album-hero-title", kEditedAlbum);
    // Each badge must appear exactly once. The chips' short names "vinyl-rip" and "live" show up
    // here under their display labels.
    ASSERT_TRUE(eventually([&] {
      const json badges = attributes(".album-hero-meta .album-badge", "aria-label");
      return std::ranges::count(badges, json("Vinyl rip")) == 1 &&
             std::ranges::count(badges, json("Live release")) == 1;
    })) << attributes(".album-hero-meta .album-badge", "aria-label");

    for (const fs::path& file : edited_album_files()) {
      EXPECT_TRUE(eventually([&] { return file_source_tags(file) == "vinyl-rip; live"; }))
          << file << ": " << file_source_tags(file);
      // Not polled: the source tags have just been found in this file, and writing them must have
      // left the genres alone.
      EXPECT_EQ(file_genre(file), "Dream Pop; Jazz") << file;
    }
  }

  // A file added to the folder meanwhile is picked up by the rescan.
  void run_maintenance_over_a_grown_folder() {
    ASSERT_NO_FATAL_FAILURE(write_track(music_.path(), kLateArrival));
    open("Settings");
    // The first scan does not count as a maintenance run, so none may be recorded yet.
    wait_for_text(".settings-row", "No maintenance run recorded yet.");
    ASSERT_TRUE(click(".primary-button", "Run maintenance"));
    expect_toast("Library synced · 14 tracks");
    // Returns all lines of the console once the finishing line is there, so the first and last can
    // be checked for their order.
    const json log = wait_for_text(".settings-console p", "Maintenance finished.");
    ASSERT_FALSE(log.empty());
    EXPECT_NE(log.front().get<std::string>().find("Queued maintenance run…"), std::string::npos) << log;
    // The new file belongs to a known album and artist, so the track count alone grows, from 13 to
    // 14.
    EXPECT_NE(log.back().get<std::string>().find("Library now has 14 tracks, 4 albums, and 3 artists."),
              std::string::npos)
        << log;
    wait_for_text(".settings-row .muted", "Last run ");
    // Brings the console into the window, since the picture is meant to show the log.
    ASSERT_TRUE(session_->execute("document.querySelector('.settings-console').scrollIntoView({ block: 'center' });"));
    photograph("walk-maintenance.png");
    wait_for_text(".sidebar-browse-nav .nav-item", "Tracks14");
    // Six Jazz tracks at first, four more from the edited album and the late arrival make eleven.
    wait_for_text(".sidebar-playlists .nav-item", "↻Jazz shelf11");

    // The rescan reads the edited files back and keeps what the user set.
    const json state = bootstrap();
    // "Breakwater" is the m4a file of the edited album; its genre must survive being read back
    // from the file.
    EXPECT_EQ(stored_track(state, "Breakwater")["genre"], "Dream Pop; Jazz");
    EXPECT_EQ(stored_track(state, "Tidewater")["rating"], 4);
    EXPECT_EQ(stored_track(state, "Tidewater")["is_favorite"], true);
    EXPECT_EQ(stored_playlist(state, "Road trip")["track_paths"], json({file_titled("Velvet Stairs").string()}));
  }

  // Every main view the sidebar leads to, in the light and the dark theme.
  void photograph_every_view_in_both_themes() {
    // The returned function outlives this call, so it copies the three pointers; they point to
    // constant strings that live as long as the program.
    const auto nav_to = [this](const char* label, const char* selector, const char* text) {
      return [=, this] {
        open(label);
        wait_for_text(selector, text);
      };
    };
    // The order matters: "album" and "artist" click an entry on the screen that the entry just
    // before them opened.
    const std::vector<std::pair<const char*, std::function<void()>>> screens{
        {"dashboard", nav_to("Dashboard", ".dashboard-stats .stat-tile", "14")},
        {"tracks", nav_to("Tracks", ".view-title", "All tracks")},
        {"albums", nav_to("Albums", ".card-grid .card-title", kEditedAlbum)},
        {"album",
         [this] {
           ASSERT_TRUE(click(".card", kEditedAlbum));
           wait_for_text(".album-hero-title", kEditedAlbum);
         }},
        {"artists", nav_to("Artists", ".list-row .list-title", "Ona Velde")},
        {"artist",
         [this] {
           ASSERT_TRUE(click(".list-row", "Marigold Static"));
           wait_for_text(".album-hero-title", "Marigold Static");
         }},
        {"playlist", nav_to("Road trip", ".view-title", "Road trip")},
        {"auto-playlist", nav_to("Jazz shelf", ".view-title", "Jazz shelf")},
        {"smart-playlist", nav_to("Favourites", ".view-title", "Favourites")},
        {"collection", nav_to("Collection", ".view-title", "")},
        {"settings", nav_to("Settings", ".view-title", "Settings")},
        {"about", nav_to("About", ".about-view", "")},
    };
    // Pairs the button's label with the value the page puts on its root element.
    for (const auto& [button, theme] : {std::pair{"Light", "light"}, std::pair{"Dark", "dark"}}) {
      SCOPED_TRACE(theme);
      open("Settings");
      ASSERT_TRUE(click(".settings-tab", "Appearance"));
      ASSERT_TRUE(click(".settings-choice-button", button));
      // Waits for the theme to reach the page, or the first pictures could still show the old one.
      ASSERT_TRUE(eventually([&] {
        auto shown = session_->execute("return document.documentElement.getAttribute('data-theme');");
        return shown && *shown == theme;
      }));
      for (const auto& [name, show] : screens) {
        SCOPED_TRACE(name);
        // The entries assert inside a function object, so their fatal failures have to be passed
        // on here to end the loop.
        ASSERT_NO_FATAL_FAILURE(show());
        ASSERT_NO_FATAL_FAILURE(photograph(std::string("walk-") + name + "-" + theme + ".png"));
      }
    }
  }

  library::testing::TempDir music_;
};

// All steps run in one test because they share a session: the genre edit changes the playlist made
// before it, and the pictures open playlists made on the way.
TEST_F(LibraryWalk, AUserWalksTheLibraryViewsAndEverythingTheyChangeIsKept) {
  ASSERT_NO_FATAL_FAILURE(add_the_music_folder());
  ASSERT_NO_FATAL_FAILURE(browse_tracks_albums_and_artists());
  ASSERT_NO_FATAL_FAILURE(rate_and_favourite_a_track());
  ASSERT_NO_FATAL_FAILURE(make_a_manual_playlist());
  ASSERT_NO_FATAL_FAILURE(make_an_auto_updating_filtered_playlist());
  ASSERT_NO_FATAL_FAILURE(write_album_genres_into_the_files());
  ASSERT_NO_FATAL_FAILURE(write_album_source_tags_into_the_files());
  ASSERT_NO_FATAL_FAILURE(run_maintenance_over_a_grown_folder());
  ASSERT_NO_FATAL_FAILURE(photograph_every_view_in_both_themes());

  ASSERT_TRUE(session_->close_window());
  // A status of 0 shows that closing the window ended the program normally after all the edits.
  EXPECT_EQ(wait_for_exit_status(), 0);
}

}  // namespace
}  // namespace dusklane::e2e
