// refresh_album_metadata_from_musicbrainz over a real store and real audio
// files (local mode: overrides, or tags written into the files through the
// safe writer) and against the fake library server (server mode), with a
// fake MusicBrainz. Files are checked with the tag library's own ID3v2
// interface, independent of the writer.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "audio_fixtures.hpp"
#include "db/exports.hpp"
#include "db/schema.hpp"
#include "db/settings.hpp"
#include "fakes/server/fake_library_server.hpp"
#include "fakes/server/fake_server_library.hpp"
#include "fakes/services/fake_release_service.hpp"
#include "info/metadata_refresh_command.hpp"
#include "library/library_store.hpp"
#include "library/local_access.hpp"
#include "library/scan.hpp"
#include "platform/secret/memory_secret_store.hpp"
#include "server/backend_access.hpp"

namespace dusklane::info {
namespace {
namespace fs = std::filesystem;
using fakes::FakeAnswer;
using fakes::FakeRelease;
using fakes::FakeReleaseService;
using library::testing::Format;
using library::testing::id3v2_frames;
using library::testing::make_audio;
using library::testing::TempDir;

// Makes a file unwritable even for root, or says it cannot.
class Immutable {
 public:
  // The flag is set through chattr, which needs a privileged user and a file system that supports
  // it. A zero exit status is what counts as success, so a missing tool or a refusal leaves set_
  // false. The shell's complaint goes to /dev/null because the tests turn that case into a skip.
  explicit Immutable(fs::path path) : path_(std::move(path)) {
    set_ = std::system(("chattr +i '" + path_.string() + "' 2>/dev/null").c_str()) == 0;
  }
  // An immutable file cannot be deleted, even by root, so the flag has to be gone before the
  // temporary folder is removed. The tests hold this object as a local of the test body, which is
  // destroyed before the fixture's folders.
  ~Immutable() {
    if (set_) (void)std::system(("chattr -i '" + path_.string() + "'").c_str());
  }
  // Check this straight after construction and skip the test when it is false, since the write
  // would otherwise succeed and the expectations fail.
  bool set() const { return set_; }

 private:
  fs::path path_;
  bool set_ = false;
};

// Reads the frame from the file on disk, so store overrides don't show here. A missing frame and
// an empty one both come back as "".
std::string frame(const fs::path& file, const std::string& id) {
  const auto frames = id3v2_frames(file);
  const auto found = frames.find(id);
  return found == frames.end() ? "" : found->second;
}

// Compares the full path text and returns a pointer into the payload, or null when the path isn't
// there. The payload must outlive the pointer, and callers need to rule out null before reading
// through it.
const Track* track_at(const BootstrapPayload& payload, const fs::path& file) {
  for (const Track& track : payload.library.tracks) {
    if (track.path == file.string()) return &track;
  }
  return nullptr;
}

// The release the wrongly tagged album really is.
FakeRelease blue_train() {
  // The first track has no credit of its own and the second has "Nina & Joe", so the tests can
  // tell a track credit from the album artist. Lengths are in milliseconds.
  return FakeRelease{"r1",   "Blue Train",
                     "Nina", "1957-09-15",
                     "g1",   {{{"Moment's Notice", 1000, std::nullopt}, {"Locomotion", 1000, "Nina & Joe"}}}};
}

// This must equal, character for character, the query built from the trimmed album and artist,
// because the fake release service finds its hits by query text.
constexpr const char* kTitleQuery = R"(release:"Blue Train" AND artist:"Nina")";

// Tests call add_file, then scan, then refresh: the refresh takes the album's tracks from the
// store, which knows a file after a scan has been applied.
class LocalRefresh : public ::testing::Test {
 protected:
  // The schema comes first because refresh() loads the settings from this database. The search hit
  // and the release are registered separately, as a refresh first searches for ids and then looks
  // each one up.
  void SetUp() override {
    ASSERT_TRUE(db::init_database(db_path(), secrets_));
    service_.add_search(kTitleQuery, {{"r1", 100}});
    service_.add_release(blue_train());
  }

  fs::path db_path() const { return app_.path() / "library.sqlite"; }

  // An album whose files carry wrong titles and no year.
  fs::path add_file(const std::string& name, const std::string& number, const std::string& title) {
    // The name may hold a subfolder, as in "a/01.mp3", which lets a test lock one file's folder
    // and leave the other's alone.
    const fs::path file = make_audio(Format::mp3, music_.path() / name);
    // No disc number is written, yet the refresh treats such files as disc 1. The track number is
    // what ties a file to its place on the release, so two files with the same number collide.
    library::testing::set_id3v2(
        file, {{"TIT2", title}, {"TPE1", "Nina"}, {"TALB", "Blue Train"}, {"TPE2", "Nina"}, {"TRCK", number}});
    return file;
  }
  // Reads the tags as they are now, so call it after the last add_file. A failed ASSERT here
  // leaves this helper but not the calling test.
  void scan() {
    ASSERT_TRUE(
        library::apply_folder_scan(db_path(), music_.path().string(), library::scan_folder(music_.path().string())));
  }

  // The edit mode is set on a loaded copy of the settings and handed to the library access
  // directly. It isn't saved, so a later load_settings in the same test doesn't see it.
  TextResult<AlbumMetadataRefreshResult> refresh(MetadataEditMode mode,
                                                 std::optional<std::string> artist = std::string("Nina"),
                                                 const std::string& album = "Blue Train") {
    AppSettings settings = MUST(db::load_settings(db_path(), secrets_));
    settings.metadata_edit_mode = mode;
    library::LocalLibraryAccess library(db_path(), settings);
    return refresh_album_metadata_from_musicbrainz(library, service_.endpoints(), album, artist);
  }

  // The database and the music live in separate folders, so a scan of the music folder doesn't
  // meet the store's own files.
  TempDir app_;
  TempDir music_;
  secret::MemorySecretStore secrets_;
  FakeReleaseService service_;
};

// The padded names check trimming: the search is registered for "Blue Train" and "Nina" without
// spaces, and the result must report them that way too.
TEST_F(LocalRefresh, InLibraryOnlyModeTheReleaseBecomesOverridesAndTheFilesStay) {
  const fs::path one = add_file("01.mp3", "1", "track one");
  const fs::path two = add_file("02.mp3", "2", "track two");
  scan();
  const auto result = refresh(MetadataEditMode::tessan_only, std::string(" Nina "), "  Blue Train ");
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->status, AlbumMetadataRefreshStatus::matched);
  EXPECT_EQ(result->album, "Blue Train");
  EXPECT_EQ(result->album_artist, "Nina");
  EXPECT_EQ(result->updated_track_count, 2u);
  // Everything but the titles agrees.
  EXPECT_EQ(result->confidence, 0.9);
  EXPECT_EQ(result->release_title, "Blue Train");
  EXPECT_EQ(result->source_url, "https://musicbrainz.test/release/r1");
  EXPECT_EQ(result->message, "Metadata refreshed from MusicBrainz.");
  // The assertion guards the lines below, which read through the pointer.
  ASSERT_TRUE(track_at(result->bootstrap, two));
  EXPECT_EQ(track_at(result->bootstrap, two)->title, "Locomotion");
  EXPECT_EQ(track_at(result->bootstrap, two)->artist, "Nina & Joe");
  // The files have no year, so 1957 can only come from the release date "1957-09-15", cut down to
  // its year.
  EXPECT_EQ(track_at(result->bootstrap, two)->year, 1957);
  // The frames are read from disk, which proves that the new titles in the payload are overrides
  // and that the files kept their old ones.
  EXPECT_EQ(frame(one, "TIT2"), "track one");
  EXPECT_EQ(frame(two, "TIT2"), "track two");
}

// Same album as in the library-only test, but the release must now be found in the tags themselves
// and the store must hold just the remainder.
TEST_F(LocalRefresh, InWriteToFilesModeTheFilesCarryTheRelease) {
  const fs::path one = add_file("01.mp3", "1", "track one");
  const fs::path two = add_file("02.mp3", "2", "track two");
  scan();
  const auto result = refresh(MetadataEditMode::write_to_files);
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->status, AlbumMetadataRefreshStatus::matched);
  EXPECT_EQ(result->updated_track_count, 2u);

  EXPECT_EQ(frame(one, "TIT2"), "Moment's Notice");
  EXPECT_EQ(frame(two, "TIT2"), "Locomotion");
  EXPECT_EQ(frame(two, "TPE1"), "Nina & Joe");
  EXPECT_EQ(frame(two, "TPE2"), "Nina");
  EXPECT_EQ(frame(two, "TALB"), "Blue Train");
  EXPECT_EQ(frame(two, "TRCK"), "2");
  // The files started without this frame, so the 1 is the position of the release's first disc.
  EXPECT_EQ(frame(two, "TPOS"), "1");
  EXPECT_EQ(frame(two, "TDRC"), "1957");
  // A copy left by the writer would show up as a name starting with a dot. The loop looks at the
  // music folder itself, which is where both files are.
  for (const auto& entry : fs::directory_iterator(music_.path())) {
    EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << "a write copy was left behind";
  }
  ASSERT_TRUE(track_at(result->bootstrap, one));
  EXPECT_EQ(track_at(result->bootstrap, one)->title, "Moment's Notice");

  // The store keeps what no tag holds; what the files show needs no override.
  const auto overrides = MUST(db::list_track_metadata_overrides_for_backend(db_path()));
  // Both tracks still have a row although their titles and years need no override: the release id
  // and the confidence have no place in the tags.
  ASSERT_EQ(overrides.size(), 2u);
  for (const auto& entry : overrides) {
    EXPECT_EQ(entry.title, std::nullopt) << entry.track_path;
    EXPECT_EQ(entry.year, std::nullopt) << entry.track_path;
    EXPECT_EQ(entry.release_mbid, "r1") << entry.track_path;
    EXPECT_EQ(entry.confidence, 0.9) << entry.track_path;
  }
}

// The writable file comes first and the locked one second. If files were checked one at a time
// just before writing, the first would already be changed when the second was refused.
TEST_F(LocalRefresh, AReadOnlyFileStopsTheRefreshBeforeAnyFileChanges) {
  const fs::path one = add_file("01.mp3", "1", "track one");
  const fs::path two = add_file("02.mp3", "2", "track two");
  scan();
  // The lock comes after tagging and scanning, because set_id3v2 could not write to a locked file.
  const Immutable locked(two);
  if (!locked.set()) GTEST_SKIP() << "cannot make a file read-only for this user here";
  const auto result = refresh(MetadataEditMode::write_to_files);
  ASSERT_FALSE(result);
  // "Operation not permitted" is the system's text for an immutable file; plain permission bits
  // would give "Permission denied". The expected text depends on how the file was locked.
  EXPECT_EQ(result.error(), "Metadata refresh changed no file because these files cannot be written: " + two.string() +
                                " (Operation not permitted)");
  EXPECT_EQ(frame(one, "TIT2"), "track one");
  EXPECT_TRUE(MUST(db::list_track_metadata_overrides_for_backend(db_path())).empty());
}

// Covers the failure that the check up front can't foresee, where one file is already written and
// can't be reported as untouched.
TEST_F(LocalRefresh, AWriteFailingPartWayNamesTheFilesChangedAndNot) {
  // The second file's folder refuses the writer's copy, so its write fails
  // after the first file was written.
  const fs::path one = add_file("a/01.mp3", "1", "track one");
  const fs::path two = add_file("b/02.mp3", "2", "track two");
  scan();
  // An immutable folder refuses new entries, while the file already in it can still be opened for
  // writing. The early check therefore passes, and the write fails when the copy is to be created.
  const Immutable locked_folder(music_.path() / "b");
  if (!locked_folder.set()) GTEST_SKIP() << "cannot make a folder read-only for this user here";
  const auto result = refresh(MetadataEditMode::write_to_files);
  ASSERT_FALSE(result);
  // The start and the end of the message are pinned, and the cause between them is left open.
  EXPECT_TRUE(result.error().starts_with("Metadata refresh stopped at " + two.string() + ": ")) << result.error();
  EXPECT_TRUE(result.error().ends_with(". Changed: " + one.string() + ". Not changed: " + two.string() + "."))
      << result.error();
  EXPECT_EQ(frame(one, "TIT2"), "Moment's Notice");
  EXPECT_EQ(frame(two, "TIT2"), "track two");
  // The file that changed is in the store as it now reads.
  library::LocalLibraryAccess library(db_path(), MUST(db::load_settings(db_path(), secrets_)));
  // The failed result carries no library, so the store is read again through a fresh access.
  const BootstrapPayload payload = *library.load_library();
  EXPECT_EQ(track_at(payload, one)->title, "Moment's Notice");
  EXPECT_EQ(track_at(payload, two)->title, "track two");
}

// Both files say track 1 and neither has a disc number, so both land on disc 1, track 1. A release
// track could not be assigned to one of them, and the clash is reported before MusicBrainz is
// contacted.
TEST_F(LocalRefresh, FilesSharingAPositionAreNamedAndNothingIsAsked) {
  const fs::path one = add_file("01.mp3", "1", "track one");
  const fs::path two = add_file("02.mp3", "1", "track two");
  scan();
  const auto result = refresh(MetadataEditMode::write_to_files);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Disc 1, track 1 is claimed by more than one file (" + one.string() + ", " + two.string() +
                                "). Number them apart and refresh again; no file was changed.");
  EXPECT_TRUE(service_.targets().empty());
  EXPECT_EQ(frame(one, "TIT2"), "track one");
}

// A name of blanks is empty once trimmed, and an album the store doesn't have leaves no tracks to
// match. One check at the end covers both calls, since the fake records each request it gets.
TEST_F(LocalRefresh, RefusalsBeforeAnyRequest) {
  add_file("01.mp3", "1", "track one");
  scan();
  const auto blank = refresh(MetadataEditMode::tessan_only, std::nullopt, "   ");
  ASSERT_FALSE(blank);
  EXPECT_EQ(blank.error(), "Album name is required");
  const auto unknown = refresh(MetadataEditMode::tessan_only, std::string("Nina"), "Unknown Album");
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error(), "No tracks found for this album");
  EXPECT_TRUE(service_.targets().empty());
}

TEST_F(LocalRefresh, AFailedMusicBrainzExchangeIsAnErrorResultWithTheLibrary) {
  const fs::path one = add_file("01.mp3", "1", "track one");
  add_file("02.mp3", "2", "track two");
  scan();
  // An artist and a title make two queries, "title and artist" and then "title alone", and each is
  // tried three times when throttled. Six answers are needed so that neither query gets through.
  service_.queue_answers("/ws/2/release/?query=", {{429, ""}, {429, ""}, {429, "slow down"}});
  service_.queue_answers("/ws/2/release/?query=", {{429, ""}, {429, ""}, {429, "slow down"}});
  const auto result = refresh(MetadataEditMode::write_to_files);
  // A MusicBrainz failure is a successful call with an error status, unlike the refusals above,
  // which have no result value. The caller still gets the library to show.
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->status, AlbumMetadataRefreshStatus::error);
  EXPECT_EQ(result->message, "MusicBrainz is rate-limiting requests right now. Please try again in a minute or two.");
  EXPECT_EQ(result->updated_track_count, 0u);
  EXPECT_EQ(result->confidence, std::nullopt);
  EXPECT_EQ(result->release_title, std::nullopt);
  EXPECT_EQ(result->bootstrap.library.tracks.size(), 2u);
  EXPECT_EQ(frame(one, "TIT2"), "track one");
}

// Either sign is enough: the status 429, or the words "rate limit" in any letter case. A 503
// without those words counts as an ordinary failure.
TEST(MusicBrainzErrorMessage, RateLimitingIsToldApart) {
  const std::string limited = "MusicBrainz is rate-limiting requests right now. Please try again in a minute or two.";
  const std::string other =
      "Dusklane Audio Library couldn't refresh metadata from MusicBrainz right now. Please try again later.";
  const std::pair<const char*, const std::string*> cases[] = {
      {"MusicBrainz release search returned 429 Too Many Requests: ", &limited},
      {"x returned 503 Service Unavailable: over the Rate Limit", &limited},
      {"x returned 503 Service Unavailable: maintenance", &other},
      {"Your requests exceed the ALLOWABLE RATE LIMIT", &limited},
      {"MusicBrainz release search returned 500 Internal Server Error: boom", &other},
      {"MusicBrainz release lookup failed", &other},
      {"Failed to build HTTP client", &other},
  };
  for (const auto& [text, message] : cases) EXPECT_EQ(musicbrainz_refresh_error_message(text), *message) << text;
}

// --- Server mode --------------------------------------------------------------------------

class ServerRefresh : public ::testing::Test {
 protected:
  // The settings are kept in the fixture and passed to the library access, not saved, so a test
  // can change them between two refreshes.
  void SetUp() override {
    ASSERT_TRUE(db::init_database(db_path(), secrets_));
    settings_.library_source = LibrarySource::tessan_backend;
    settings_.tessan_backend_url = server_.origin();
    settings_.tessan_backend_username = server_.options().username;
    settings_.tessan_backend_password = server_.options().password;
    // The space in "al 0" makes the album id need percent-encoding in the next request's path. The
    // other album is listed first, so taking the first entry would fail.
    server_.on("GET", "/api/albums",
               fakes::Reply::json(
                   200, R"([{"id":"x","name":"Other"},{"id":"al 0","name":"Album 000","artist":"Artist 00"}])"));
    // The first song has no artist and the second has "Guest", which shows in the sent overrides
    // what becomes of a missing artist and of a present one.
    server_.on("GET", "/api/album/:id", fakes::Reply::json(200, R"({"album":{"song":[
        {"id":"t00000","title":"Song 01","duration":20,"discNumber":1,"track":1},
        {"id":"t00001","title":"Song 02","artist":"Guest","duration":20,"discNumber":1,"track":2}]}})"));
    server_.on("POST", "/api/tessan/desktop/album-metadata-refresh", fakes::Reply::empty(204));
    service_.add_search(R"(release:"Album 000" AND artist:"Artist 00")", {{"r9", 100}});
    service_.add_release(FakeRelease{"r9",
                                     "Album 000",
                                     "Artist 00",
                                     "2001",
                                     std::nullopt,
                                     {{{"First Light", 20'000, std::nullopt}, {"Second Wind", 20'000, std::nullopt}}}});
  }

  fs::path db_path() const { return app_.path() / "library.sqlite"; }

  // The access is built anew on each call from the current settings_. The session callback does
  // nothing, as these tests don't look at playback.
  TextResult<AlbumMetadataRefreshResult> refresh(const std::string& album = "Album 000") {
    server::BackendLibraryAccess library(db_path(), settings_, [](const PlaybackSession&) {});
    return refresh_album_metadata_from_musicbrainz(library, service_.endpoints(), album, std::string("Artist 00"));
  }

  // Leaves out the GET requests that load albums and the library, so what remains is what the
  // refresh wrote to the server.
  std::vector<fakes::RecordedRequest> posts() const {
    std::vector<fakes::RecordedRequest> found;
    for (const auto& request : server_.requests()) {
      if (request.method == "POST") found.push_back(request);
    }
    return found;
  }

  TempDir app_;
  secret::MemorySecretStore secrets_;
  AppSettings settings_;
  fakes::FakeLibraryServer server_;
  // Built on server_, so it must stay declared after it.
  fakes::FakeServerLibrary library_{server_, {.albums = 1, .tracks_per_album = 2, .artists = 1}, {}};
  FakeReleaseService service_;
};

// The whole body is compared as text, so key order and explicit nulls are part of what is checked.
TEST_F(ServerRefresh, TheServersTracksAreMatchedAndTheOverridesSentInOneRequest) {
  const auto result = refresh();
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->status, AlbumMetadataRefreshStatus::matched);
  EXPECT_EQ(result->updated_track_count, 2u);
  EXPECT_EQ(result->bootstrap.library.tracks.size(), 2u);
  const auto sent = posts();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].header("Authorization"), server_.authorization());
  // The release gives neither track a credit, so the artist is the server's own value: null for
  // the first song and "Guest" for the second. The confidence is 0.9, as in local mode, since
  // again just the titles differ.
  EXPECT_EQ(sent[0].body,
            R"({"overrides":[)"
            R"({"id":"t00000","title":"First Light","artist":null,"album":"Album 000","albumArtist":"Artist 00",)"
            R"("discNumber":1,"trackNumber":1,"bpm":null,"genre":null,"year":2001,"recordingMbid":"rec-r9-1-1",)"
            R"("releaseTrackMbid":"trk-r9-1-1","releaseMbid":"r9","releaseGroupMbid":null,"confidence":0.9},)"
            R"({"id":"t00001","title":"Second Wind","artist":"Guest","album":"Album 000","albumArtist":"Artist 00",)"
            R"("discNumber":1,"trackNumber":2,"bpm":null,"genre":null,"year":2001,"recordingMbid":"rec-r9-1-2",)"
            R"("releaseTrackMbid":"trk-r9-1-2","releaseMbid":"r9","releaseGroupMbid":null,"confidence":0.9}]})");
  bool encoded = false;
  // Album id "al 0" must arrive as "al%200". The flag stays true once one request matches,
  // wherever it falls in the log.
  for (const auto& request : server_.requests()) encoded |= request.target == "/api/album/al%200";
  EXPECT_TRUE(encoded);
}

// Three failures with no result value: an album the server doesn't list, a refused write, and a
// missing address.
TEST_F(ServerRefresh, FailuresOutsideMusicBrainzAreErrorTexts) {
  const auto missing = refresh("Album 999");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "Album not found in Tessan backend");

  // Here the match itself succeeds and the POST fails, so the error must carry the server's reason
  // and not a matched status.
  server_.set_knob("/api/tessan/desktop/album-metadata-refresh", fakes::Knob::error(500, "write refused"));
  const auto refused = refresh();
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("write refused"), std::string::npos) << refused.error();

  // Takes effect because the next refresh() builds its access from settings_ again.
  settings_.tessan_backend_url.reset();
  const auto unconfigured = refresh();
  ASSERT_FALSE(unconfigured);
  EXPECT_EQ(unconfigured.error(), "Dusklane Audio Library backend URL is not configured");
}

}  // namespace
}  // namespace dusklane::info
