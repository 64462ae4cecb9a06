// The library commands against a real store: roots, rescans, maintenance,
// ratings, playlists and album edits.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <thread>

#include "audio_fixtures.hpp"
#include "db/album_file_jobs.hpp"
#include "db/library_roots.hpp"
#include "db/library.hpp"
#include "db/schema.hpp"
#include "db/settings.hpp"
#include "db/track_state.hpp"
#include "library/commands.hpp"
#include "library/library_store.hpp"

namespace dusklane::library {
namespace {

using namespace testing;
using Strings = std::vector<std::string>;

// Gives each test its own temporary folder with a fresh database and an empty music folder. The
// database lies beside the music folder, not in it, so tests can rename or scan the music without
// touching the store.
class LibraryCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    db_ = dir_ / "library.sqlite";
    ASSERT_TRUE(db::init_database(db_));
    music_ = dir_ / "music";
    fs::create_directories(music_);
  }

  // Only creates the file; the library does not know it until the next scan. The returned string
  // is the full path, which is the key the commands and find use for the track.
  std::string add_track(const std::string& relative, Format format = Format::flac) {
    return make_audio(format, music_ / relative).string();
  }

  // A failed scan is reported as a non-fatal failure and answered with an empty payload, so the
  // calling test goes on and its later lookups find nothing.
  BootstrapPayload scan() {
    auto payload = scan_library(db_, music_.string());
    EXPECT_TRUE(payload) << payload.error();
    return payload ? *payload : BootstrapPayload{};
  }

  // The pointer leads into the payload and is valid only as long as that lives. Tests that pass a
  // temporary payload read the field in the same expression. Null means that the library has no
  // such track.
  static const Track* find(const BootstrapPayload& payload, const std::string& path) {
    for (const Track& track : payload.library.tracks) {
      if (track.path == path) return &track;
    }
    return nullptr;
  }

  // Waits for a background job's visible effect (bounded; not a timing check).
  template <class Done>
  static bool eventually(Done done) {
    // 400 rounds of 25 ms give a limit of about ten seconds. The check after the loop covers an
    // effect that appears during the last sleep.
    for (int i = 0; i < 400; ++i) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return done();
  }

  // Removes the folder, database included, when the test ends, so background jobs that use the
  // database should be through by then.
  TempDir dir_;
  fs::path db_;
  fs::path music_;
};

// User data hangs on the path: the file that stays keeps its rating, favourite mark and play count
// over a rescan, while the deleted one loses its row and its place in the playlist.
TEST_F(LibraryCommands, RescanKeepsUserDataAndDropsDeletedFiles) {
  BootstrapPayload empty = scan();
  EXPECT_EQ(empty.settings.library_roots, Strings{music_.string()});
  EXPECT_TRUE(empty.library.tracks.empty());

  const std::string kept = add_track("A/01 Kept.flac");
  const std::string gone = add_track("A/02 Gone.mp3", Format::mp3);
  scan();
  ASSERT_TRUE(set_track_rating(db_, kept, 4));
  ASSERT_TRUE(set_track_favorite(db_, kept, true));
  ASSERT_TRUE(record_play(db_, kept));
  // Both files are in the playlist, so the rescan below has one entry to keep and one to drop.
  ASSERT_TRUE(create_playlist(db_, "Mix", {kept, gone}, std::nullopt));

  fs::remove(gone);
  BootstrapPayload rescanned = scan();
  const Track* track = find(rescanned, kept);
  ASSERT_NE(track, nullptr);
  EXPECT_EQ(track->rating, 4);
  EXPECT_TRUE(track->is_favorite);
  EXPECT_EQ(track->play_count, 1);
  EXPECT_EQ(find(rescanned, gone), nullptr);
  ASSERT_EQ(rescanned.playlists.size(), 1u);
  EXPECT_EQ(rescanned.playlists[0].track_paths, Strings{kept});

  // The refused folder must not be stored either, hence the look at the root list after the error
  // text.
  auto missing = scan_library(db_, (dir_ / "nowhere").string());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "Selected folder does not exist");
  EXPECT_EQ(*db::list_library_roots(db_), Strings{music_.string()});
}

// A root is an existing folder given by an absolute path, outside the
// system's device and kernel trees; nothing else is stored as one.
TEST_F(LibraryCommands, OnlyAbsoluteFoldersBecomeRoots) {
  const std::string file = add_track("01 File.flac");
  const fs::path fifo = dir_ / "fifo";
  // A FIFO exists but is no folder, so it has to be refused by its type and not as missing.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const fs::path to_dev = dir_ / "dev-link";
  // The link itself lies in an ordinary folder. Refusing it shows that the check looks at where a
  // path leads and not at how it is spelled.
  fs::create_directory_symlink("/dev", to_dev);
  // The rows also fix which refusal wins. "../../../../etc" is refused as relative whatever it
  // leads to, and "/dev/zero" is reported as not being a folder, although it lies in a system
  // tree.
  const struct {
    std::string folder;
    const char* refusal;
  } cases[] = {
      {"../../../../etc", "Selected folder must be an absolute path"},
      {"music", "Selected folder must be an absolute path"},
      {"", "Selected folder must be an absolute path"},
      {(dir_ / "nowhere").string(), "Selected folder does not exist"},
      {file, "Selected path is not a folder"},
      {fifo.string(), "Selected path is not a folder"},
      {"/dev/zero", "Selected path is not a folder"},
      {"/dev", "Selected folder is a system folder without music"},
      {"/dev/shm", "Selected folder is a system folder without music"},
      {"/proc/self", "Selected folder is a system folder without music"},
      {"/sys", "Selected folder is a system folder without music"},
      {to_dev.string(), "Selected folder is a system folder without music"},
  };
  for (const auto& c : cases) {
    auto refused = scan_library(db_, c.folder);
    ASSERT_FALSE(refused) << c.folder;
    EXPECT_EQ(refused.error(), c.refusal) << c.folder;
  }
  EXPECT_TRUE(db::list_library_roots(db_)->empty());
}

// A file that is absent from a scan normally loses its row. This test covers the two cases where
// absence proves nothing: a folder that could not be opened, and a root that could not be read.
TEST_F(LibraryCommands, UnreadableFolderKeepsItsRowsAndTheirUserData) {
  const std::string inside = add_track("Locked/01 In.flac");
  const std::string outside = add_track("Open/01 Out.flac");
  scan();
  ASSERT_TRUE(set_track_rating(db_, inside, 5));
  ASSERT_TRUE(create_playlist(db_, "Keep", {inside}, std::nullopt));

  // What the walk reports when "Locked" cannot be opened.
  FolderScan partial;
  // Only the outside track is in the result. The unreadable folder entry is what separates the
  // missing inside track from a deleted one; without it, the rating and the playlist entry would
  // go.
  partial.tracks.push_back(media::read_track(outside));
  partial.unreadable_folders.push_back((music_ / "Locked").string());
  ASSERT_TRUE(apply_folder_scan(db_, music_.string(), partial));

  FolderScan unreadable_root;
  // The track list is empty here, and without this flag the result would look like a library whose
  // files have all been deleted.
  unreadable_root.root_readable = false;
  ASSERT_TRUE(apply_folder_scan(db_, music_.string(), unreadable_root));

  auto payload = scan_library(db_, music_.string());  // readable again: nothing was lost
  ASSERT_TRUE(payload);
  const Track* track = find(*payload, inside);
  ASSERT_NE(track, nullptr);
  EXPECT_EQ(track->rating, 5);
  // The file carries no tags, so the title comes from its name without the extension.
  EXPECT_EQ(track->title, "01 In");
  EXPECT_EQ(payload->playlists.at(0).track_paths, Strings{inside});
}

TEST_F(LibraryCommands, MissingAndRemovedRoots) {
  const std::string track = add_track("x.flac");
  scan();
  ASSERT_TRUE(create_playlist(db_, "P", {track}, std::nullopt));
  EXPECT_EQ(*get_missing_library_roots(db_), Strings{});
  // Renaming the folder makes the stored root path lead nowhere while the root itself stays
  // configured, which is what the missing list reports.
  fs::rename(music_, dir_ / "renamed");
  EXPECT_EQ(*get_missing_library_roots(db_), Strings{music_.string()});

  // Removal works although the folder is gone from disk. The tracks below the root go with it, and
  // the playlist remains, but empty.
  auto removed = remove_library_root(db_, music_.string());
  ASSERT_TRUE(removed);
  EXPECT_TRUE(removed->library.tracks.empty());
  EXPECT_TRUE(removed->settings.library_roots.empty());
  EXPECT_TRUE(removed->playlists.at(0).track_paths.empty());
}

// Runs maintenance twice, first with no roots and then with one present and one missing. The
// payloads are JSON strings, which is why the expected texts contain escaped quotes.
TEST_F(LibraryCommands, MaintenanceLogLines) {
  std::vector<std::pair<std::string, std::string>> events;
  const EventSink sink = [&](std::string_view event, std::string payload) {
    events.emplace_back(std::string(event), std::move(payload));
  };
  auto none = run_maintenance(db_, sink);
  ASSERT_TRUE(none);
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[0].first, "maintenance-log");
  EXPECT_EQ(events[0].second, "\"Starting library maintenance for 0 folders.\"");
  EXPECT_EQ(events[1].second, "\"Removed 0 dotfile entries from the library database.\"");
  EXPECT_EQ(events[2].second, "\"No library folders are configured, so there was nothing to rescan.\"");
  EXPECT_EQ(events[3].second, "\"Maintenance finished. Library now has 0 tracks, 0 albums, and 0 artists.\"");
  EXPECT_TRUE(db::load_settings(db_)->last_maintenance_at.has_value());

  const std::string track = add_track("one.flac");
  scan();
  // A second root that has gone keeps its rows until the user removes it.
  const fs::path other = dir_ / "other";
  const std::string away = make_audio(Format::mp3, other / "away.mp3").string();
  ASSERT_TRUE(scan_library(db_, other.string()));
  ASSERT_TRUE(set_track_favorite(db_, away, true));
  fs::remove_all(other);

  // Drops the lines of the first run, so that the indexes below count from the start of the
  // second.
  events.clear();
  auto payload = run_maintenance(db_, sink);
  ASSERT_TRUE(payload);
  std::vector<std::string> lines;
  for (auto& [name, json] : events) lines.push_back(json);
  // One starting line, one for dotfiles, two for each of the two folders and one at the end: 1 + 1
  // + 2 * 2 + 1 = 7.
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[0], "\"Starting library maintenance for 2 folders.\"");
  EXPECT_EQ(lines[2], "\"Checking folder 1/2: " + music_.string() + "\"");
  // The elapsed time in the middle of the line varies, so only the text before and after it is
  // compared.
  EXPECT_TRUE(lines[3].starts_with("\"Scanned 1 track in ")) << lines[3];
  EXPECT_TRUE(lines[3].ends_with(" ms: " + music_.string() + "\"")) << lines[3];
  EXPECT_EQ(lines[4], "\"Checking folder 2/2: " + other.string() + "\"");
  EXPECT_TRUE(lines[5].starts_with("\"Skipped missing folder in ")) << lines[5];
  // One track comes from the folder just scanned, the other is the kept row of the missing root,
  // whose favourite mark is checked next.
  EXPECT_EQ(payload->library.tracks.size(), 2u);
  EXPECT_TRUE(find(*payload, away)->is_favorite);
}

TEST_F(LibraryCommands, RatingsFavouritesAndPlays) {
  const std::string track = add_track("t.flac");
  scan();
  // These values lie just outside the range of 1 to 5, plus a negative one. Zero is no way to
  // clear a rating; that is done with nullopt below.
  for (std::int64_t bad : {0, 6, -1}) {
    auto refused = set_track_rating(db_, track, bad);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Track rating must be between 1 and 5 stars");
  }
  ASSERT_TRUE(set_track_rating(db_, track, 3));
  auto cleared = set_track_rating(db_, track, std::nullopt);
  ASSERT_TRUE(cleared);
  EXPECT_EQ(find(*cleared, track)->rating, std::nullopt);
  EXPECT_EQ(set_track_favorite(db_, "/not/there.flac", true).error(), "Track not found");
  // An unknown path is an error for a favourite but is accepted for a play.
  EXPECT_TRUE(record_play(db_, "/not/there.flac"));
  ASSERT_TRUE(record_play(db_, track));
  ASSERT_TRUE(record_play(db_, track));
  // The two recorded plays of this track make 2. Taking the favourite mark off is used here to
  // obtain a fresh payload and must leave the count alone.
  EXPECT_EQ(find(*set_track_favorite(db_, track, false), track)->play_count, 2);
}

TEST_F(LibraryCommands, PlaylistEdits) {
  const std::string a = add_track("1 a.flac"), b = add_track("2 b.flac"), c = add_track("3 c.flac");
  scan();
  EXPECT_EQ(create_playlist(db_, "   ", {a}, std::nullopt).error(), "Playlist name cannot be empty");
  auto created = create_playlist(db_, "Mine", {a, b, c}, std::nullopt);
  ASSERT_TRUE(created);
  const std::string id = created->playlists.at(0).id;
  // Both positions count from zero, and the target is the position in the finished list: taking a
  // out of {a, b, c} leaves {b, c}, and putting it in at 2 gives {b, c, a}. The next line moves it
  // back.
  EXPECT_EQ(move_playlist_track(db_, id, 0, 2)->playlists.at(0).track_paths, (Strings{b, c, a}));
  EXPECT_EQ(move_playlist_track(db_, id, 2, 0)->playlists.at(0).track_paths, (Strings{a, b, c}));
  // Three tracks have the positions 0 to 2, so 3 is the first one out of range.
  EXPECT_EQ(remove_playlist_track(db_, id, 3).error(), "Track is out of range for this playlist");
  // Both tracks are in the playlist already, and appending them again adds no duplicates.
  EXPECT_EQ(append_tracks_to_playlist(db_, id, {a, b})->playlists.at(0).track_paths, (Strings{a, b, c}));
  EXPECT_EQ(replace_playlist_tracks(db_, id, {c})->playlists.at(0).track_paths, Strings{c});
  EXPECT_EQ(rename_playlist(db_, id, "Renamed")->playlists.at(0).name, "Renamed");
  // An id that is not a number gets a different refusal from a numeric one that no playlist has.
  EXPECT_EQ(delete_playlist(db_, "abc").error(), "Playlist is not available in local-library mode");
  EXPECT_EQ(delete_playlist(db_, "999").error(), "Playlist not found");
  EXPECT_TRUE(delete_playlist(db_, id)->playlists.empty());

  SavedPlaylistRule rule;
  // The generated files have no artist tag, so this rule matches none of them.
  rule.artist = "Nobody";
  auto automatic = create_playlist(db_, "Auto", {a}, rule);
  ASSERT_TRUE(automatic);
  EXPECT_TRUE(automatic->playlists.at(0).track_paths.empty());  // the rule decides, not the paths
  EXPECT_EQ(append_tracks_to_playlist(db_, automatic->playlists.at(0).id, {a}).error(),
            "Auto-updating playlists can't be edited manually");
}

// Follows one genre edit through both modes. The first changes only what the library shows, the
// second also writes the files in a background job, which is why the file checks have to wait.
TEST_F(LibraryCommands, AlbumGenreOverrideAndFileWrite) {
  const std::string one = add_track("Album/1 one.flac"), two = add_track("Album/2 two.ogg", Format::ogg);
  scan();
  EXPECT_EQ(save_album_genre(db_, "Album", std::nullopt, {}, "Rock", MetadataEditMode::tessan_only).error(),
            "No tracks were provided for this album edit");
  // The blanks around the name are trimmed before it is stored. The file read below still has no
  // genre, so the value shown comes from the override alone.
  auto stored = save_album_genre(db_, "Album", std::nullopt, {one, two}, " Rock ", MetadataEditMode::tessan_only);
  ASSERT_TRUE(stored);
  EXPECT_EQ(find(*stored, one)->genre, "Rock");
  EXPECT_EQ(media::read_track(one).genre, std::nullopt);

  // Taken before the write, to show that the job changes the tag of the Ogg file and leaves its
  // audio packets as they were.
  const std::string audio_before = audio_md5(two);
  auto written = save_album_genre(db_, "Album", std::nullopt, {one, two}, "Jazz", MetadataEditMode::write_to_files);
  ASSERT_TRUE(written) << written.error();
  EXPECT_EQ(find(*written, two)->genre, "Jazz");
  EXPECT_EQ(find(*written, two)->primary_genre, std::nullopt);
  // Waits for the second file, and the first is then read without waiting. That relies on the job
  // writing the files in the order of the list.
  ASSERT_TRUE(eventually([&] { return media::read_track(two).genre == "Jazz"; }));
  EXPECT_EQ(media::read_track(one).genre, "Jazz");
  EXPECT_EQ(audio_md5(two), audio_before);

  // The edit is recorded for the next start only until its job is through.
  ASSERT_TRUE(
      eventually([&] { return db::load_album_file_jobs(db_).value_or(std::vector<db::AlbumFileJob>{1}).empty(); }));
  EXPECT_EQ(save_album_genre(db_, "Album", std::nullopt, {"/elsewhere.flac"}, "Pop", MetadataEditMode::write_to_files)
                .error(),
            "No cached tracks were found for this album edit");
  // If the load fails, value_or supplies a list of one job, so an error cannot pass for an empty
  // list.
  EXPECT_TRUE(db::load_album_file_jobs(db_).value_or(std::vector<db::AlbumFileJob>{1}).empty())
      << "a job that never starts stays recorded";
  EXPECT_EQ(set_album_primary_genre(db_, "  ", std::nullopt, "Rock").error(), "Album name is required");
}

TEST_F(LibraryCommands, AlbumSourceTagsNormalisedAndWritten) {
  const std::string one = add_track("S/1 one.mp3", Format::mp3), two = add_track("S/2 two.m4a", Format::m4a);
  scan();
  // "Vinyl" and "vinyl rip" both normalise to "vinyl-rip" and "LP" to "lp", so three inputs leave
  // two tags, in the order they first appear.
  auto payload = save_album_source_tags(db_, "S", std::nullopt, {one, two}, {"Vinyl", "vinyl rip", "LP"},
                                        MetadataEditMode::write_to_files);
  ASSERT_TRUE(payload);
  EXPECT_EQ(find(*payload, one)->source_tags, (Strings{"vinyl-rip", "lp"}));
  EXPECT_TRUE(find(*payload, two)->is_vinyl_rip);
  ASSERT_TRUE(eventually([&] { return media::read_track(two).source_tags == Strings{"vinyl-rip", "lp"}; }));
  EXPECT_TRUE(media::read_track(one).is_vinyl_rip);

  // "--" has nothing left after normalising, so the edit amounts to an empty list and clears the
  // tags, and with them the vinyl mark.
  auto emptied = save_album_source_tags(db_, "S", std::nullopt, {one, two}, {"--"}, MetadataEditMode::write_to_files);
  ASSERT_TRUE(emptied);
  EXPECT_TRUE(find(*emptied, one)->source_tags.empty());
  EXPECT_FALSE(find(*emptied, one)->is_vinyl_rip);
  ASSERT_TRUE(eventually([&] { return media::read_track(two).source_tags.empty(); }));
  // The job must be through before the test ends, as the fixture then deletes the files and the
  // database it works on.
  ASSERT_TRUE(
      eventually([&] { return db::load_album_file_jobs(db_).value_or(std::vector<db::AlbumFileJob>{1}).empty(); }));
}

TEST_F(LibraryCommands, FileJobShowsWhatTheFilesHoldAndNamesFilesItCannotWrite) {
  const std::string one = add_track("F/1 one.flac"), two = add_track("F/2 two.flac");
  const std::string three = add_track("F/3 three.flac");
  const std::string extra = add_track("F/4 extra.mp3", Format::mp3);
  // The tag is set before the scan, so the library already knows "web" as this file's source when
  // the edits begin.
  set_id3v2(extra, {{"TXXX:Media_Source", "web"}});
  scan();
  ASSERT_TRUE(save_album_genre(db_, "F", std::nullopt, {one, two, three}, "Blues", MetadataEditMode::tessan_only));

  // The second file cannot be written: the others are, and the second
  // loses its override, so the library shows the genre its file keeps; the
  // user is told which file that is.
  const bool root = ::geteuid() == 0;
  // Root ignores permission bits, so the file is made immutable instead. Where chattr does not
  // work, the test is skipped, since the write would succeed.
  if (root && std::system(("chattr +i '" + two + "' 2>/dev/null").c_str()) != 0) GTEST_SKIP();
  if (!root) fs::permissions(two, fs::perms::owner_read);
  std::vector<std::string> notices;
  // The sink refers to a local vector, so it has to be taken out again before the test returns.
  set_album_file_job_notice_sink([&](const std::string& message) { notices.push_back(message); });
  std::promise<void> done;
  ::testing::internal::CaptureStderr();
  // Scheduling the job directly allows a completion callback, which the save command does not
  // offer. The overrides it works with were stored by the save above.
  schedule_album_genre_file_write(db_, "F", std::nullopt, {one, two, three}, "Blues", [&] { done.set_value(); });
  done.get_future().wait();
  const std::string printed = ::testing::internal::GetCapturedStderr();
  set_album_file_job_notice_sink({});
  // The immutable flag must be cleared, or the temporary folder could not be removed at the end.
  if (root) std::system(("chattr -i '" + two + "'").c_str());
  EXPECT_TRUE(printed.starts_with("Failed to write album genres in the background: ")) << printed;
  EXPECT_EQ(notices, Strings{"Unable to write the album genre into 1 file, which keeps its old genre: " + two});
  EXPECT_EQ(media::read_track(one).genre, "Blues");
  EXPECT_EQ(media::read_track(two).genre, std::nullopt);
  EXPECT_EQ(media::read_track(three).genre, "Blues");
  // Does two things: its payload shows the genres after the job, and it stores the "cd-rip"
  // override that the second half of the test needs.
  auto payload = save_album_source_tags(db_, "F", std::nullopt, {extra}, {"cd"}, MetadataEditMode::tessan_only);
  ASSERT_TRUE(payload);
  EXPECT_EQ(find(*payload, two)->genre, std::nullopt);
  EXPECT_EQ(find(*payload, three)->genre, "Blues");

  // A source-tag item the writer does not own survives in the file, so the
  // file does not show exactly the edited tags and the override stays.
  std::promise<void> tags_done;
  schedule_album_source_tags_file_write(db_, {extra}, {"cd-rip"}, [&] { tags_done.set_value(); });
  tags_done.get_future().wait();
  // The file now holds both values, while the edit asked for "cd-rip" alone. The library must
  // still show the edited list, which the last check reads from a fresh payload.
  EXPECT_EQ(media::read_track(extra).source_tags, (Strings{"web", "cd-rip"}));
  auto after = save_album_genre(db_, "F", std::nullopt, {one}, "Blues", MetadataEditMode::tessan_only);
  ASSERT_TRUE(after);
  EXPECT_EQ(find(*after, extra)->source_tags, Strings{"cd-rip"});
}

// Two jobs overlap on one file. If the genre job stored the first row as it had read it before the
// tag edit, the library would lose "live" once the override was gone, although the file holds it.
TEST_F(LibraryCommands, AnAlbumFileJobStartedLaterIsNotUndoneByAnEarlierOne) {
  Strings paths;
  // The number of files keeps the genre job busy long enough for the second job to be scheduled
  // while the first is still at work.
  for (int i = 0; i < 96; ++i) paths.push_back(add_track("T/" + std::to_string(i) + " t.flac"));
  const std::string first = paths.front();
  scan();
  ASSERT_TRUE(save_album_genre(db_, "T", std::nullopt, paths, "Blues", MetadataEditMode::tessan_only));
  ASSERT_TRUE(save_album_source_tags(db_, "T", std::nullopt, {first}, {"live"}, MetadataEditMode::tessan_only));

  // The genre job has written the first file and reads it back long before
  // it is through the album; the source-tag edit of that file comes then.
  std::promise<void> genre_done, tags_done;
  schedule_album_genre_file_write(db_, "T", std::nullopt, paths, "Blues", [&] { genre_done.set_value(); });
  // Scheduling the tag job only after this point sets the order the test is about: the genre is in
  // the first file before the source tags are.
  ASSERT_TRUE(eventually([&] { return media::read_track(first).genre == "Blues"; }));
  schedule_album_source_tags_file_write(db_, {first}, {"live"}, [&] { tags_done.set_value(); });
  genre_done.get_future().wait();
  // Both jobs must have ended before the store is read, and before the promises that their
  // callbacks refer to go out of scope.
  tags_done.get_future().wait();

  // Both overrides are gone once the file shows the values, so the stored
  // row must hold both edits.
  auto library = db::load_bootstrap(db_);
  ASSERT_TRUE(library) << error_text(library.error());
  const Track* track = find(*library, first);
  ASSERT_NE(track, nullptr);
  EXPECT_EQ(track->genre, "Blues");
  EXPECT_EQ(track->source_tags, Strings{"live"});
}

}  // namespace
}  // namespace dusklane::library
