// Builds a 50,000-track library (or --tracks N) with overrides, playlists and analysis rows,
// then times the store's heavy operations and compares the library load with
// the sqlite3 command-line tool dumping the same query as JSON.
//
//   store_bench [--tracks N] [options] [folder]   (default: a fresh folder under /tmp, removed after)
//     --load-only        time only the library load; a library already in the
//                        folder is reused, so profiles see nothing but the load
//     --json-out FILE    write the load's JSON to FILE, to compare builds byte
//                        for byte

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bench_library.hpp"
#include "bench_steps.hpp"
#include "track_count.hpp"
#include "db/analysis.hpp"
#include "db/exports.hpp"
#include "db/library.hpp"
#include "db/playlists.hpp"
#include "db/playlists_internal.hpp"
#include "db/scans.hpp"
#include "db/schema.hpp"
#include "db/settings.hpp"
#include "db/track_rows.hpp"
#include "db/sqlite.hpp"
#include "json/json.hpp"
#include "platform/memory_settings.hpp"
#include "platform/secret/memory_secret_store.hpp"

// Builds a library in SQLite and times the store's heavy operations on it. run creates the
// database, times a first scan, adds user data and playlists, times rescans of the same tracks,
// and hands over to time_library_load, which sets the load and its JSON against a dump by the
// sqlite3 tool. With --load-only, a library already in the folder skips the building. Results pass
// through must, and best_of repeats the timed steps. The library size is shared through
// library_size, which has to be set before the data is made.
extern char** environ;

namespace dusklane::db {
namespace {

// Set once from --tracks before anything runs.
int library_size = bench::kDefaultTracks;
// Counts both kinds: the first 20 playlists carry rules and the other 180 are manual.
constexpr int kPlaylists = 200;
constexpr int kRulePlaylists = 20;
using bench::best_of;
using bench::Clock;
using bench::kRuns;
using bench::milliseconds_since;
using bench::must;

// Needs the rows of tracks to be in the database already, since the user state is an UPDATE by
// path, and needs tracks to hold library_size entries, since the manual playlists index it by that
// number.
void add_user_data(const std::filesystem::path& db_path, const std::vector<Track>& tracks) {
  auto connection = must(Connection::open(db_path), "open");
  auto transaction = must(Transaction::begin(connection), "begin");
  // The four statements are prepared once and reused for each row. Each is reset before it is
  // bound again, because SQLite refuses to bind a statement that has been stepped and not reset.
  auto user_state = must(connection.prepare("UPDATE tracks SET play_count = ?2, rating = ?3, is_favorite = ?4, "
                                            "last_played_at = '2024-05-01 10:00:00' WHERE path = ?1"),
                         "prepare");
  auto override_row = must(connection.prepare("INSERT INTO track_metadata_overrides (track_path, genre, bpm, source) "
                                              "VALUES (?1, 'Funk', ?2, 'user')"),
                           "prepare");
  auto bpm_row = must(
      connection.prepare("INSERT INTO track_bpm_analysis (track_path, bpm, confidence, file_size, file_modified_at, "
                         "analysis_version) VALUES (?1, ?2, 0.8, 1000000, 1700000000, 1)"),
      "prepare");
  auto loudness_row = must(
      connection.prepare("INSERT INTO track_loudness (track_path, integrated_lufs, true_peak_db, target_gain_db, "
                         "file_size, file_modified_at, analysis_version) "
                         "VALUES (?1, -12.5, -0.8, -5.5, 1000000, 1700000000, 2)"),
      "prepare");
  for (std::size_t i = 0; i < tracks.size(); ++i) {
    const std::string& path = tracks[i].path;
    // Every third track gets user state. Track 33 has play count 33, rating 1 + 33 % 5 = 4 and is
    // a favourite, as 33 is also a multiple of 11; track 36 has rating 2 and is not.
    if (i % 3 == 0) {
      user_state.reset();
      must(user_state
               .bind_all(path, static_cast<std::int64_t>(i % 50), static_cast<std::int64_t>(1 + i % 5), i % 11 == 0)
               .run(),
           "user state");
    }
    // One track in ten gets an override whose tempo can differ from the measured one below: track
    // 150 has 90 + 30 = 120 here and 60 + 10 = 70 in its analysis row.
    if (i % 10 == 0) {
      override_row.reset();
      must(override_row.bind_all(path, static_cast<std::int64_t>(90 + i % 60)).run(), "override");
    }
    bpm_row.reset();
    must(bpm_row.bind_all(path, static_cast<std::int64_t>(60 + i % 140)).run(), "bpm row");
    loudness_row.reset();
    must(loudness_row.bind_all(path).run(), "loudness row");
  }
  // Every 25th album gets a genre, with four albums to an artist: album 50 belongs to "Artist 12".
  // At 50,000 tracks there are 4,166 albums, which makes 167 rows.
  for (int album = 0; album < library_size / 12; album += 25) {
    must(connection.execute("INSERT INTO album_primary_genres (album, album_artist, primary_genre) "
                            "VALUES (?1, ?2, 'Soul')",
                            "Album " + std::to_string(album), "Artist " + std::to_string(album / 4)),
         "primary genre");
  }
  // Has to come before the rule playlists: create_playlist gets the path rather than this
  // connection, and SQLite lets only one connection write at a time.
  must(transaction.commit(), "commit");

  static const char* const kVibes[] = {"slowdown", "cruise", "groove", "lift", "energy", "chaos"};
  // p % 4 picks the main condition and every fifth playlist adds a first year. Playlist 0 asks for
  // R&B from 1990 on, playlist 5 for chaos from 1990 on, and playlist 6 for "Artist 60" with no
  // year.
  for (int p = 0; p < kRulePlaylists; ++p) {
    SavedPlaylistRule rule;
    if (p % 4 == 0) rule.genre = "R&B";
    if (p % 4 == 1) rule.vibe = kVibes[p % 6];
    if (p % 4 == 2) rule.artist = "Artist " + std::to_string(p * 10);
    if (p % 4 == 3) rule.search = "track 1";
    if (p % 5 == 0) rule.year_from = 1990;
    must(create_playlist(db_path, "Rules " + std::to_string(p), {}, rule), "rule playlist");
  }
  // Manual playlists of 50 tracks each, written in one transaction rather
  // than one create_playlist each.
  auto manual = must(Connection::open(db_path), "open");
  auto manual_transaction = must(Transaction::begin(manual), "begin");
  for (int p = kRulePlaylists; p < kPlaylists; ++p) {
    must(manual.execute("INSERT INTO playlists (name) VALUES (?1)", "Playlist " + std::to_string(p)), "playlist");
    std::vector<std::string> paths;
    // Steps of 37 spread the tracks out: playlist 20 takes 4220, 4257 and so on up to 6033. The
    // modulo keeps the index in range when the library is small.
    for (int k = 0; k < 50; ++k) paths.push_back(tracks[(p * 211 + k * 37) % library_size].path);
    // The row id is that of the playlist just inserted, so it must be read on the same connection
    // before another insert.
    must(replace_playlist_tracks_tx(manual, manual.last_insert_rowid(), paths), "playlist tracks");
  }
  must(manual_transaction.commit(), "commit");
}

// Everything the one-time move to a library server uploads, read from the
// store the way the migration reads it (the playback session is left out:
// it is one small row).
DesktopStateImportPayload export_for_migration(const std::filesystem::path& db_path) {
  // run times this function together with the JSON writing of its result, as a single figure.
  DesktopStateImportPayload payload;
  payload.playlists = must(export_playlists_for_backend(db_path), "export playlists");
  payload.artist_images = must(list_artist_images_for_backend(db_path), "export artist images");
  payload.artist_infos = must(list_artist_info_for_backend(db_path), "export artist info");
  payload.album_infos = must(list_album_info_for_backend(db_path), "export album info");
  payload.album_primary_genres = must(list_album_primary_genres_for_backend(db_path), "export genres");
  payload.track_metadata_overrides = must(list_track_metadata_overrides_for_backend(db_path), "export overrides");
  payload.track_loudness = must(list_track_loudness_for_backend(db_path), "export loudness");
  payload.track_app_state = must(list_track_app_state_for_backend(db_path), "export track state");
  return payload;
}

// Runs the sqlite3 tool with its output going to /dev/null.
void run_sqlite3_json_dump(const std::filesystem::path& db_path) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's output is opened on /dev/null before the tool starts, so the dump neither mixes
  // with the figures nor waits for a terminal.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  const std::string db_text = db_path.string();
  // The tool gets the SQL that library_track_query gives. The array must end in a null pointer,
  // and db_text has to live until the spawn because the array only points into it.
  const char* argv[] = {"sqlite3", "-json", db_text.c_str(), library_track_query(), nullptr};
  pid_t pid = 0;
  // posix_spawnp looks the tool up on PATH and returns an error number rather than setting errno.
  if (posix_spawnp(&pid, "sqlite3", &actions, nullptr, const_cast<char**>(argv), environ) != 0) {
    std::fprintf(stderr, "cannot start sqlite3\n");
    std::exit(1);
  }
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  waitpid(pid, &status, 0);
  // The exit code means something only if the process ended by itself, hence the order of the two
  // checks. The wait also brings the tool's whole run into the measured time.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "sqlite3 failed\n");
    std::exit(1);
  }
}

struct Options {
  bool load_only = false;
  std::optional<std::filesystem::path> json_out;
  std::optional<std::filesystem::path> folder;
};

// Expects take_track_count to have removed --tracks, which would be rejected here. A --json-out
// with no value after it, an unknown option and a second folder all end in the usage text and exit
// code 2.
Options parse_options(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--load-only") {
      options.load_only = true;
    } else if (arg == "--json-out" && i + 1 < argc) {
      options.json_out = argv[++i];
    } else if (!arg.starts_with("--") && !options.folder) {
      options.folder = arg;
    } else {
      std::fprintf(stderr, "usage: store_bench [--tracks N] [--load-only] [--json-out FILE] [folder]\n");
      std::exit(2);
    }
  }
  return options;
}

void write_file(const std::filesystem::path& path, const std::string& text) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  // The checks run left to right, so nothing is written through a null file. fclose is checked as
  // well, because buffered data may reach the disk only then and a full disk would show up there.
  if (!file || std::fwrite(text.data(), 1, text.size(), file) != text.size() || std::fclose(file) != 0) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    std::exit(1);
  }
}

// Times the library load as a whole and by its larger steps, then its JSON
// writing, against the sqlite3 tool's dump of the same track query.
void time_library_load(const std::filesystem::path& db_path, secret::SecretStore& secrets, const Options& options) {
  // Keeps the result of the last load; the steps below take their track count, JSON input and
  // playlist figures from it, so the load has to come first.
  BootstrapPayload payload;
  const double load_ms = best_of([&] { payload = must(load_bootstrap(db_path, secrets), "load_bootstrap"); });
  TrackList tracks;
  const double tracks_ms = best_of([&] {
    auto connection = must(Connection::open(db_path), "open");
    tracks = must(read_library_tracks(connection, payload.library.tracks.size()), "read tracks");
  });
  const double parts_ms = best_of([&] {
    auto connection = must(Connection::open(db_path), "open");
    tracks = must(read_library_tracks_in_parts(db_path, connection, payload.library.tracks.size()), "read parts");
  });
  // Works on the tracks left by the last read in parts, so it must follow that step.
  const double playlists_ms = best_of([&] { must(load_playlists_over(db_path, &tracks), "load playlists"); });
  std::string json_text;
  const double json_ms = best_of([&] { json_text = json::to_json(payload); });
  const double sqlite3_ms = best_of([&] { run_sqlite3_json_dump(db_path); });
  // Written after the timing, so the disk has no part in the JSON figure.
  if (options.json_out) write_file(*options.json_out, json_text);

  const auto rule_playlists = std::ranges::count_if(
      payload.playlists, [](const SavedPlaylist& playlist) { return playlist.rule.has_value(); });
  std::printf("library: %zu tracks, %zu playlists (%td with rules), %llu albums, %llu artists\n",
              payload.library.tracks.size(), payload.playlists.size(), rule_playlists,
              static_cast<unsigned long long>(payload.library.album_count),
              static_cast<unsigned long long>(payload.library.artist_count));
  std::printf("load_bootstrap, query and map:        %9.1f ms\n", load_ms);
  // The "of which" figures come from separate runs, each with its own best time, so they need not
  // add up to the whole.
  std::printf("  of which the track query and rows:  %9.1f ms\n", tracks_ms);
  std::printf("  the same rows read in parts:        %9.1f ms\n", parts_ms);
  std::printf("  of which the playlists:             %9.1f ms\n", playlists_ms);
  std::printf("load_bootstrap, JSON writing:         %9.1f ms (%.1f MB)\n", json_ms,
              static_cast<double>(json_text.size()) / 1e6);
  std::printf("load_bootstrap with JSON:             %9.1f ms\n", load_ms + json_ms);
  std::printf("sqlite3 -json dump of the track join: %9.1f ms\n", sqlite3_ms);
  // Below 1 means that load and JSON together beat the tool: 300 ms and 100 ms against 800 ms give
  // 0.50.
  std::printf("ours / sqlite3:                       %9.2f\n", (load_ms + json_ms) / sqlite3_ms);
}

int run(int argc, char** argv) {
  // Goes first, since it shortens argv for parse_options and sets the size that the rest of the
  // run uses.
  library_size = bench::take_track_count(argc, argv);
  const Options options = parse_options(argc, argv);
  const bool own_folder = !options.folder;
  const std::filesystem::path folder = own_folder ? std::filesystem::temp_directory_path() /
                                                        ("dusklane-store-bench-" + std::to_string(getpid()))
                                                  : *options.folder;
  std::filesystem::create_directories(folder);
  const std::filesystem::path db_path = folder / "library.sqlite";
  secret::MemorySecretStore secrets;

  // The size of a reused library is whatever the folder holds, whatever --tracks says. The early
  // return leaves the folder in place for the next run.
  if (options.load_only && std::filesystem::exists(db_path)) {
    must(init_database(db_path, secrets), "init_database");
    time_library_load(db_path, secrets, options);
    std::printf("(best of %d runs each)\n", kRuns);
    return 0;
  }

  // A library from an earlier run would turn the first scan into a rescan. Removing a file that
  // does not exist is not an error.
  std::filesystem::remove(db_path);
  must(init_database(db_path, secrets), "init_database");
  const std::vector<Track> tracks = bench::library_tracks(library_size, false);

  // Timed once and not with best_of, because the paths are new only the first time.
  auto start = Clock::now();
  must(replace_tracks(db_path, "/music", tracks), "replace_tracks");
  const double first_scan_ms = milliseconds_since(start);
  add_user_data(db_path, tracks);
  // Runs after the user data is in, so the rescan meets tracks that have ratings, overrides and
  // playlists.
  const double rescan_ms = best_of([&] { must(replace_tracks(db_path, "/music", tracks), "rescan"); });
  std::printf("replace_tracks, %d new paths:     %9.1f ms\n", library_size, first_scan_ms);
  std::printf("replace_tracks, rescan of %d:     %9.1f ms\n", library_size, rescan_ms);

  time_library_load(db_path, secrets, options);
  if (!options.load_only) {
    const double settings_ms = best_of([&] { must(load_settings(db_path, secrets), "load_settings"); });
    std::string export_text;
    const double export_ms = best_of([&] { export_text = json::to_json(export_for_migration(db_path)); });
    std::printf("load_settings:                        %9.3f ms\n", settings_ms);
    std::printf("migration export with JSON:           %9.1f ms (%.1f MB)\n", export_ms,
                static_cast<double>(export_text.size()) / 1e6);
  }
  std::printf("(best of %d runs each)\n", kRuns);

  // A folder named on the command line is kept, so that a later --load-only can reuse its library.
  if (own_folder) std::filesystem::remove_all(folder);
  return 0;
}

}  // namespace
}  // namespace dusklane::db

// The allocator is set up before run, so the settings hold while the library is built as well as
// during the timed loads.
int main(int argc, char** argv) {
  // The program's own allocator settings, which decide how its heaps grow.
  dusklane::memory::return_large_blocks_when_freed();
  return dusklane::db::run(argc, argv);
}
