// The offline library: what the program shows in server mode when the
// server cannot be reached, built from the cached server library, the
// downloaded copies and the saved session, and only for the server and user
// that made the cache.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "db/backend_cache.hpp"
#include "db/offline.hpp"
#include "db/settings.hpp"
#include "server/backend_access.hpp"
#include "server/offline_commands.hpp"
#include "server/offline_files.hpp"
#include "server/offline_library.hpp"
#include "server/offline_test_support.hpp"

namespace dusklane::server {
namespace {

namespace fs = std::filesystem;

// Checks how the offline library is put together from three saved parts: the cached server
// library, the rows and files of the downloaded copies, and the playback session. Most tests call
// cache, copy and save_queue to store those parts and then load the state with the fixture's
// settings, so the server and user in the settings decide which parts are used. The closing test
// does the same through a real fake server that is stopped halfway. Tracks are compared by path,
// which also checks their order.
std::vector<std::string> paths(const TrackList& tracks) {
  std::vector<std::string> out;
  for (const Track& track : tracks) out.push_back(track.path);
  return out;
}

Track cached_track(std::string id, std::optional<std::string> album_artist, std::string album, std::int64_t number,
                   std::string title) {
  Track track;
  track.id = id;
  track.path = "tessan-track:" + id;
  // Read before the album name is moved away below; the same goes for the album artist, which
  // serves as the artist before it is moved.
  track.album_id = "al-" + album;
  track.title = std::move(title);
  track.artist = album_artist.value_or("Solo");
  track.album_artist = std::move(album_artist);
  track.album = std::move(album);
  track.track_number = number;
  // A play count and a rating other than zero mark the record as coming from the cache, since a
  // track read from its file has a play count of 0.
  track.play_count = 7;
  track.rating = 4;
  return track;
}

// Stores the parts of an offline library directly in the database and folder, with no server
// involved. The address in the settings ends in a slash on purpose, as one test compares it with
// the form without.
class OfflineLibraryTest : public ::testing::Test {
 protected:
  OfflineLibraryTest() {
    settings.library_source = LibrarySource::tessan_backend;
    settings.tessan_backend_url = "https://music.example.lan/";
    settings.tessan_backend_username = "ada";
  }

  // A copy made with `made_with` saved (the fixture's settings unless given).
  db::OfflineDownloadEntry copy(const std::string& id, std::string at = "2025-01-31T08:05:09.123Z",
                                std::optional<AppSettings> made_with = std::nullopt) {
    // The account comes from the settings the copy is made with, so a test can plant copies of
    // another server or user beside its own.
    const BackendAccount account = backend_account(made_with.value_or(settings)).value();
    fs::create_directories(store.dir() / "offline-cache");
    // Account prefix, encoded id and extension, so the same id under two accounts gives two files.
    const std::string name = offline_account_prefix(account) + offline_file_stem(id) + ".mp3";
    db::OfflineDownloadEntry entry{
        "tessan-track:" + id, (store.dir() / "offline-cache" / name).string(), "audio/mpeg", AudioQuality::original, 3,
        std::move(at)};
    // There are no tags to read from this text, so any title or album a test sees must come from
    // the cached record.
    std::ofstream(entry.local_path) << "not really audio";
    EXPECT_TRUE(db::upsert_offline_download(store.db_path(), account, entry));
    return entry;
  }
  void cache(std::vector<Track> tracks, std::vector<SavedPlaylist> playlists = {}) {
    BootstrapPayload payload;
    // The settings saved with the payload tie the cache to one server and user; a load for any
    // other pair gets no tracks.
    payload.settings = settings;
    payload.library.tracks = std::move(tracks);
    payload.playlists = std::move(playlists);
    ASSERT_TRUE(db::save_backend_bootstrap_cache(store.db_path(), payload));
  }
  void save_queue(std::vector<std::string> queue, std::uint64_t index) {
    PlaybackSession session;
    // Both lists get the same paths, so a test can check that they are trimmed alike.
    session.queue_paths = session.base_queue_paths = std::move(queue);
    session.current_index = index;
    session.position_seconds = 42.5;
    session.paused = false;
    ASSERT_TRUE(db::save_playback_session(store.db_path(), session));
  }
  BootstrapPayload offline() {
    auto state = load_offline_backend_state(store.db_path(), settings);
    EXPECT_TRUE(state);
    return state->bootstrap;
  }

  AppSettings settings;
  testing::TempStore store;
};

TEST_F(OfflineLibraryTest, NoCopiesGiveAnEmptyLibraryWithPlaylistsKeptAndAPausedEmptyQueue) {
  cache({cached_track("1", "A", "Alpha", 1, "One")},
        {SavedPlaylist{.id = "p", .name = "Mix", .track_paths = {"tessan-track:1"}}});
  // The queued track is in the cache but has no copy. The session is saved at 42.5 seconds and
  // playing, so the zero position and the paused state below show a real reset.
  save_queue({"tessan-track:1"}, 0);
  const auto state = load_offline_backend_state(store.db_path(), settings);
  ASSERT_TRUE(state);
  EXPECT_TRUE(state->offline_mode);
  EXPECT_EQ(state->startup_notice,
            "Dusklane Audio Library couldn't reach the configured homeserver, so offline mode is active. No downloaded "
            "tracks are available on this computer yet.");
  const BootstrapPayload& library = state->bootstrap;
  EXPECT_TRUE(library.library.tracks.empty());
  EXPECT_EQ(library.library.album_count, 0u);
  ASSERT_EQ(library.playlists.size(), 1u);
  // The playlist itself stays, although its only track is not available offline.
  EXPECT_TRUE(library.playlists[0].track_paths.empty());
  EXPECT_TRUE(library.playback_session.queue_paths.empty());
  EXPECT_EQ(library.playback_session.current_index, 0u);
  EXPECT_EQ(library.playback_session.position_seconds, 0.0);
  EXPECT_TRUE(library.playback_session.paused);
  EXPECT_EQ(library.source_tag_options,
            (std::vector<std::string>{"vinyl-rip", "cd-rip", "digital-purchase", "live", "explicit"}));
  EXPECT_EQ(library.library_change, std::nullopt);
  EXPECT_EQ(library.settings, settings);
}

TEST_F(OfflineLibraryTest, ACachedTrackIsUsedAsItIsAndOthersAreReadFromTheirFiles) {
  Track dated = cached_track("2", "A", "Alpha", 2, "Two");
  // A cached record with an added time of its own; the other two have none and show what is filled
  // in.
  dated.added_at = "2020-01-01T00:00:00Z";
  cache({cached_track("1", "A", "Alpha", 1, "One"), dated, cached_track("3", "A", "Alpha", 3, "Three")});
  copy("1", "2025-01-01T00:00:00.000Z");
  copy("2");
  // This id is not in the cache, so its track has to be built from the file and the row. The slash
  // is encoded in the file name only: id and path keep it.
  copy("x/9", "2025-03-01T00:00:00.000Z");

  const BootstrapPayload library = offline();
  ASSERT_EQ(library.library.tracks.size(), 3u);
  const Track& from_file = library.library.tracks[0];  // no album artist: first
  EXPECT_EQ(from_file.id, "x/9");
  EXPECT_EQ(from_file.path, "tessan-track:x/9");
  EXPECT_EQ(from_file.album_id, std::nullopt);
  // With no cached record, the time of the download serves as the added time.
  EXPECT_EQ(from_file.added_at, "2025-03-01T00:00:00.000Z");
  EXPECT_EQ(from_file.play_count, 0);
  Track expected_one = cached_track("1", "A", "Alpha", 1, "One");
  // Everything else in the cached record must be untouched; only the missing added time is filled
  // in from the copy.
  expected_one.added_at = "2025-01-01T00:00:00.000Z";
  EXPECT_EQ(library.library.tracks[1], expected_one);
  // The copy was downloaded in 2025, but the record's own time from 2020 wins.
  EXPECT_EQ(library.library.tracks[2], dated);  // its own added time stays
}

TEST_F(OfflineLibraryTest, WithoutACachedLibraryTheCopiesAreReadFromTheirFiles) {
  copy("a");
  copy("b");
  // Calls the building step directly with the rows of this account, past the check of who made the
  // cache.
  const auto built = build_offline_backend_bootstrap(
      store.db_path(), settings, *db::list_offline_downloads(store.db_path(), *backend_account(settings)));
  ASSERT_TRUE(built);
  EXPECT_EQ(paths(built->library.tracks), (std::vector<std::string>{"tessan-track:a", "tessan-track:b"}));
  // The id is the reference without its prefix, as there is no cached record to take it from.
  EXPECT_EQ(built->library.tracks[0].id, "a");
  EXPECT_TRUE(built->playlists.empty());
  // Without this server's cached library the copies cannot be told to be its: the offline library is empty.
  const auto state = load_offline_backend_state(store.db_path(), settings);
  ASSERT_TRUE(state);
  EXPECT_TRUE(state->offline_mode);
  EXPECT_TRUE(state->bootstrap.library.tracks.empty());
  EXPECT_EQ(state->startup_notice, offline_startup_notice(0));
}

TEST_F(OfflineLibraryTest, OnlyTheServerAndUserThatMadeTheCacheGetIt) {
  cache({cached_track("1", "A", "Alpha", 1, "One")});
  copy("1");
  struct Case {
    std::string url;
    std::string user;
    bool offline;
  };
  // Blanks around the address or user and a slash at the end of the address make no difference;
  // another host or another user does.
  const Case cases[] = {
      {" https://music.example.lan ", "ada", true},
      {"https://music.example.lan/", " ada ", true},
      {"https://other.example.lan/", "ada", false},
      {"https://music.example.lan/", "bob", false},
  };
  for (const Case& c : cases) {
    AppSettings asked = settings;
    asked.tessan_backend_url = c.url;
    asked.tessan_backend_username = c.user;
    const auto state = load_offline_backend_state(store.db_path(), asked);
    ASSERT_TRUE(state);
    // The state is the offline one in every case, so a mismatch shows only in the missing tracks
    // and is not an error.
    EXPECT_TRUE(state->offline_mode);
    EXPECT_EQ(state->bootstrap.library.tracks.size(), c.offline ? 1u : 0u) << c.url << " " << c.user;
  }
}

TEST_F(OfflineLibraryTest, CopiesOfAnotherServerOrUserStayOut) {
  // All three tracks are in the cache, so a copy left out below can only be left out because of
  // its account.
  cache({cached_track("1", "A", "Alpha", 1, "One"), cached_track("2", "A", "Alpha", 2, "Two"),
         cached_track("3", "A", "Alpha", 3, "Three")});
  AppSettings other_server = settings;
  other_server.tessan_backend_url = "https://other.example.lan";
  AppSettings other_user = settings;
  other_user.tessan_backend_username = "bob";
  copy("1", "2025-01-01T00:00:00.000Z", other_server);
  copy("2", "2025-01-01T00:00:00.000Z", other_user);
  copy("3");
  const BootstrapPayload library = offline();
  EXPECT_EQ(paths(library.library.tracks), std::vector<std::string>{"tessan-track:3"});
  EXPECT_EQ(library.library.track_count, 1u);
}

TEST_F(OfflineLibraryTest, TracksSortByArtistAlbumNumberTitleAndPathInByteOrder) {
  // Cached in the reverse of the expected order, so the result cannot come out right by chance.
  // Track 1 has no album artist and sorts ahead of "A". "Title" comes before "title" and "Alpha"
  // before "alpha", because capitals have lower byte values.
  cache({cached_track("5", "B", "Beta", 1, "x"), cached_track("4", "A", "alpha", 1, "x"),
         cached_track("3", "A", "Alpha", 2, "title"), cached_track("2", "A", "Alpha", 2, "Title"),
         cached_track("1", std::nullopt, "Solo", 9, "z")});
  for (const char* id : {"1", "2", "3", "4", "5"}) copy(id);
  const BootstrapPayload library = offline();
  EXPECT_EQ(paths(library.library.tracks),
            (std::vector<std::string>{"tessan-track:1", "tessan-track:2", "tessan-track:3", "tessan-track:4",
                                      "tessan-track:5"}));
  EXPECT_EQ(library.library.track_count, 5u);
  // Alpha, alpha, Beta and Solo.
  EXPECT_EQ(library.library.album_count, 4u);  // "alpha" and "Alpha" are two albums
  // A, B and Solo: the track without an album artist still counts towards the artists.
  EXPECT_EQ(library.library.artist_count, 3u);
}

TEST_F(OfflineLibraryTest, TheSavedQueueKeepsTheDownloadedTracks) {
  const std::vector<std::string> queue = {"tessan-track:1", "tessan-track:2", "tessan-track:3", "tessan-track:4",
                                          "tessan-track:5"};
  // An empty cached library is still needed: it names the server and user, and without it no
  // copies would be shown. The two tracks are then built from their files.
  cache({});
  copy("2");
  copy("4");
  struct Case {
    std::uint64_t index;
    std::uint64_t trimmed_index;
  };
  // Index 3 is track 4, which becomes entry 1 of the trimmed queue, and index 1 is track 2, which
  // becomes entry 0. Index 4 is track 5, which has no copy; the index falls back to 1, the last
  // entry left.
  for (const Case c : {Case{3, 1}, Case{1, 0}, Case{4, 1}}) {
    save_queue(queue, c.index);
    const PlaybackSession session = offline().playback_session;
    EXPECT_EQ(session.queue_paths, (std::vector<std::string>{"tessan-track:2", "tessan-track:4"}));
    EXPECT_EQ(session.base_queue_paths, session.queue_paths);
    EXPECT_EQ(session.current_index, c.trimmed_index) << c.index;
    // Position and playing state are reset only when the queue ends up empty, as in the first
    // test, and not when it is merely shortened.
    EXPECT_EQ(session.position_seconds, 42.5);
    EXPECT_FALSE(session.paused);
  }
}

TEST(OfflineNoticeTest, NamesTheTrackCount) {
  const std::string lead =
      "Dusklane Audio Library couldn't reach the configured homeserver, so offline mode is active and only "
      "downloaded tracks are shown. Available offline: ";
  // One track takes the singular; any notice with a count above zero also says that only downloads
  // are shown.
  EXPECT_EQ(offline_startup_notice(1), lead + "1 track.");
  EXPECT_EQ(offline_startup_notice(3), lead + "3 tracks.");
}

// The library source as the commands use it, with the server stopped.
class OfflineLoadTest : public testing::OfflineFixture {};

TEST_F(OfflineLoadTest, AnUnreachableServerGivesTheOfflineLibraryOfItsDownloads) {
  // Held in an optional so that the test can stop this server halfway while its library and the
  // saved data live on.
  std::optional<fakes::FakeLibraryServer> own(std::in_place);
  fakes::FakeServerLibrary own_library(*own, {.albums = 3, .tracks_per_album = 2}, *audio_);
  settings = testing::settings_for(*own);
  BackendLibraryAccess access(store.db_path(), settings, {});
  // Loading while the server is up is what fills the cache that the offline state is later built
  // from.
  ASSERT_TRUE(access.load_library());
  ASSERT_TRUE(run_offline_downloads(store.db_path(), settings, {ref(1, 0), ref(1, 1)}, {}, {}));
  PlaybackSession mine;
  // The first queued track is never downloaded, so the offline queue keeps just the second.
  mine.queue_paths = mine.base_queue_paths = {ref(0, 0), ref(1, 1)};
  mine.current_index = 1;
  ASSERT_TRUE(db::save_playback_session(store.db_path(), mine));

  // From here on no request can succeed, and each load has to do with what was saved.
  own.reset();
  const auto state = access.load_library_state();
  ASSERT_TRUE(state) << error_text(state.error());
  EXPECT_TRUE(state->offline_mode);
  EXPECT_NE(state->startup_notice->find("Available offline: 2 tracks."), std::string::npos);
  EXPECT_EQ(paths(state->bootstrap.library.tracks), (std::vector<std::string>{ref(1, 0), ref(1, 1)}));
  EXPECT_EQ(state->bootstrap.library.tracks[0].album, "Album 001");  // the cached record
  EXPECT_EQ(state->bootstrap.playback_session.queue_paths, std::vector<std::string>{ref(1, 1)});
  // The payload-only form cannot say it is the offline library: it gives the failure.
  const auto payload = access.load_library();
  // Same access object and same failure as above, but this form returns an error where the state
  // form falls back to the offline library.
  ASSERT_FALSE(payload);
  EXPECT_TRUE(error_text(payload.error()).starts_with("Unable to reach Tessan backend route"))
      << error_text(payload.error());

  // The cache and the saved session stay as they were.
  EXPECT_EQ(load_cached_backend_bootstrap_state(store.db_path(), settings)->bootstrap.library.tracks.size(), 6u);
  // The trimmed queue exists only in the returned state; the saved one keeps both tracks for when
  // the server is back.
  EXPECT_EQ(db::load_playback_session(store.db_path())->queue_paths, mine.queue_paths);
}

}  // namespace
}  // namespace dusklane::server
