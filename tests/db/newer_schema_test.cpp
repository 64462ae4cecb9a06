// A database stamped by a newer version of the program: every way into the
// store refuses it before writing a byte.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>

#include "db/analysis.hpp"
#include "db/backend_cache.hpp"
#include "db/caches.hpp"
#include "db/library.hpp"
#include "db/library_roots.hpp"
#include "db/offline.hpp"
#include "db/playlists.hpp"
#include "db/scans.hpp"
#include "db/schema.hpp"
#include "db/settings.hpp"
#include "db/track_state.hpp"
#include "store_fixture.hpp"

namespace dusklane::db {
namespace {

using testing::StoreTest;

// The whole text is compared, so every entry point has to give this same message. 99 is the stamp
// the test sets, and 3 is the version a fresh file gets.
constexpr const char* kRefusal =
    "The library database was written by a newer version of Dusklane Audio Library "
    "(schema 99; this version reads up to 3)";

// Turns results of any value type into text, so that calls with different return types fit one
// table. The value itself is never read, and a success gives a text that cannot equal the refusal.
template <class T>
std::string failure_of(const Result<T>& result) {
  return result ? std::string("<succeeded>") : error_text(result.error());
}

class NewerSchemaTest : public StoreTest {
 protected:
  // Reads the whole file in binary mode, so a change to any byte shows in a comparison.
  std::string bytes() {
    std::ifstream in(db(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
};

TEST_F(NewerSchemaTest, NewAndOlderFilesAreStampedWithTheCurrentVersion) {
  init();
  EXPECT_EQ(text_of("SELECT CAST(user_version AS TEXT) FROM pragma_user_version"), "3");
  sql("PRAGMA user_version = 0");  // as written before the version was stamped
  // The file already has its tables, so this start-up only has to raise the stamp from 0 to 3.
  init();
  EXPECT_EQ(text_of("SELECT CAST(user_version AS TEXT) FROM pragma_user_version"), "3");
}

TEST_F(NewerSchemaTest, EveryEntryPointRefusesAndWritesNothing) {
  // The store is filled while its version is still current, because the same calls are refused
  // once the stamp is 99. The track, the playlist and the settings give the later calls something
  // they could change.
  init();
  scan("/music", {file("/music/a.flac")});
  ASSERT_TRUE(create_playlist(db(), "Kept", {"/music/a.flac"}, std::nullopt));
  // A clear-text password of an old file: a refused start-up must not move it.
  sql("INSERT INTO settings (key, value) VALUES ('theme', 'dark') "
      "ON CONFLICT(key) DO UPDATE SET value = excluded.value;"
      "INSERT INTO settings (key, value) VALUES ('tessan_backend_url', 'https://music.example'), "
      "('tessan_backend_password', 'pw');"
      "PRAGMA user_version = 99");
  // Taken after the last deliberate write, so any difference later comes from one of the calls
  // below.
  const std::string before = bytes();
  ASSERT_FALSE(before.empty());

  AppSettings settings;
  // Theme and password both differ from the stored 'dark' and 'pw', so a save that got through
  // would change something.
  settings.theme = ThemeMode::light;
  settings.tessan_backend_password = "new";
  const TrackBpmAnalysisRecord tempo{"/music/a.flac", 120, 0.5f, 1, 1, 1};
  OfflineDownloadEntry download;
  download.track_path = "tessan-track:1";
  download.local_path = "/tmp/x.flac";
  download.downloaded_at = "2024-01-01T00:00:00Z";

  // The calls capture the locals above by reference and run in the loop below, while those are
  // still alive. Pure readers are listed beside the writers, down to current_timestamp, because
  // reading must be refused as well.
  const std::pair<const char*, std::function<std::string()>> entry_points[] = {
      {"init_database", [&] { return failure_of(init_database(db(), secrets_)); }},
      {"load_settings", [&] { return failure_of(load_settings(db(), secrets_)); }},
      {"save_settings", [&] { return failure_of(save_settings(db(), settings, secrets_)); }},
      {"load_bootstrap", [&] { return failure_of(load_bootstrap(db(), secrets_)); }},
      {"load_playback_session", [&] { return failure_of(load_playback_session(db())); }},
      {"save_playback_session", [&] { return failure_of(save_playback_session(db(), PlaybackSession{})); }},
      {"record_maintenance_run", [&] { return failure_of(record_maintenance_run(db())); }},
      {"replace_tracks", [&] { return failure_of(replace_tracks(db(), "/music", {})); }},
      {"record_play", [&] { return failure_of(record_play(db(), "/music/a.flac")); }},
      {"set_track_rating", [&] { return failure_of(set_track_rating(db(), "/music/a.flac", 5)); }},
      {"load_playlists", [&] { return failure_of(load_playlists(db())); }},
      {"create_playlist", [&] { return failure_of(create_playlist(db(), "New", {}, std::nullopt)); }},
      {"rename_playlist", [&] { return failure_of(rename_playlist(db(), "1", "Renamed")); }},
      {"insert_or_update_library_root", [&] { return failure_of(insert_or_update_library_root(db(), "/x")); }},
      {"remove_library_root", [&] { return failure_of(remove_library_root(db(), "/music")); }},
      {"purge_dotfile_tracks", [&] { return failure_of(purge_dotfile_tracks(db())); }},
      {"save_backend_bootstrap_cache", [&] { return failure_of(save_backend_bootstrap_cache(db(), {})); }},
      {"cache_album_info", [&] { return failure_of(cache_album_info(db(), "k", std::nullopt)); }},
      {"upsert_offline_download",
       [&] {
         return failure_of(upsert_offline_download(db(), {"s", "u"}, download));
       }},
      {"save_track_bpm_analysis_records", [&] { return failure_of(save_track_bpm_analysis_records(db(), {tempo})); }},
      {"current_timestamp", [&] { return failure_of(current_timestamp(db())); }},
  };
  for (const auto& [name, call] : entry_points) {
    SCOPED_TRACE(name);
    EXPECT_EQ(call(), kRefusal);
    // Compared after every call, so the trace names the one that wrote. The plain comparison
    // inside EXPECT_TRUE keeps gtest from printing the whole database when it fails.
    EXPECT_TRUE(bytes() == before) << "the file changed";
  }
  // Two passwords could have arrived here: 'pw', moved out of the old settings by init_database,
  // and "new", stored by save_settings.
  EXPECT_TRUE(secrets_.passwords.empty()) << "nothing reached the secret store";
}

}  // namespace
}  // namespace dusklane::db
