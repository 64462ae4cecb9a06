// Moving the desktop's state to the library server: which local folder maps
// to which server folder, what the upload carries, what the store keeps, the
// texts of each failure, and a run repeated after a failure part-way that
// leaves the server holding each row once.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/library_roots.hpp"
#include "db/playlists.hpp"
#include "db/analysis.hpp"
#include "db/caches.hpp"
#include "db/scans.hpp"
#include "db/settings.hpp"
#include "db/sqlite.hpp"
#include "db/track_state.hpp"
#include "fakes/server/fake_collection.hpp"
#include "json/json.hpp"
#include "net/http/http_test_support.hpp"
#include "server/migration.hpp"
#include "server/migration_roots.hpp"
#include "server/server_test_support.hpp"

namespace dusklane::server {
namespace {

using namespace std::chrono_literals;
using fakes::Delivery;
using fakes::FakeCollection;
using fakes::FakeLibraryServer;
using fakes::Knob;
using testing::TempStore;
using Paths = std::vector<std::string>;

// Checks folder mapping and summary parsing as plain functions, then runs whole migrations from a
// fixture. SetUp fills a local store and tells the fake server which tracks it has; migrate()
// loads the settings from that store, asks the server for its status and uploads the state. Tests
// then compare the returned report with what the fake collection received and holds. Faults are
// staged by setting a knob on a route before the run, this import route above all. The fixture is
// built anew for each test, so knobs and rows do not carry over.
constexpr const char* kImportRoute = "/api/tessan/import/desktop-state";

TEST(LibraryPaths, SameComponentsMakeTheSamePath) {
  // The comparison works on the text's components: repeated and trailing slashes and `.` drop out,
  // but `..` is not resolved, so /srv/a/../music differs from /srv/music. Letter case counts, and
  // so does a leading slash. A leading `.` also stays, which keeps ./music apart from music.
  const struct {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"/srv/music/", "/srv/music", true},
      {"/srv//music/./", "/srv/music", true},
      {"/srv/Music", "/srv/music", false},
      {"/srv/a/../music", "/srv/music", false},
      {"music", "/music", false},
      {"./music", "music", false},
      {"/", "//", true},
      {"", "/", false},
  };
  for (const auto& c : cases) EXPECT_EQ(same_library_path(c.a, c.b), c.same) << c.a << " vs " << c.b;

  // The name is the last component once a trailing slash or `.` is dropped. The root, an empty
  // path and a path ending in `..` have none. A byte that is not valid UTF-8, such as a lone E9,
  // becomes U+FFFD.
  const struct {
    const char* path;
    std::optional<std::string> name;
  } names[] = {{"/home/u/Music/", "Music"}, {"/srv/music/.", "music"}, {"/", std::nullopt},
               {"", std::nullopt},          {"/srv/..", std::nullopt}, {"/srv/caf\xE9", "caf\uFFFD"}};
  for (const auto& n : names) EXPECT_EQ(library_folder_name(n.path), n.name) << n.path;
}

TEST(LibraryRootMapping, SamePathFirstThenOneFolderOfTheSameName) {
  // A server root with the same path wins; failing that, a single root with the same folder name
  // is taken. Two name matches give no mapping, since either could be the wrong folder. "Music"
  // and "/Music" are different paths but share a name, so they map. "/" has no name, so only a
  // same path such as "//" can match it.
  const struct {
    const char* local;
    Paths server;
    std::optional<std::string> target;
  } cases[] = {
      {"/srv/music/", {"/srv/media", "/srv/music"}, "/srv/music"},
      {"/srv/music", {"/srv/music/", "/srv/music"}, "/srv/music/"},  // the first listed, as listed
      {"/home/u/Music", {"/data/music"}, "/data/music"},
      {"/home/u/Music", {"/data/music", "/backup/MUSIC"}, std::nullopt},  // ambiguous
      {"/srv/Music", {"/srv/music"}, "/srv/music"},
      {"/home/u/Müsik", {"/srv/MÜSIK"}, std::nullopt},  // only ASCII letters fold
      {"/", {"/srv/music"}, std::nullopt},
      {"/", {"//"}, "//"},
      {"Music", {"/Music"}, "/Music"},
      {"/home/u/Music", {}, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto mapping = map_library_root(c.local, c.server);
    EXPECT_EQ(mapping ? std::optional(mapping->target_prefix) : std::nullopt, c.target) << c.local;
    if (mapping) {
      // The source prefix is the local root exactly as written, trailing slash included.
      EXPECT_EQ(mapping->source_prefix, c.local);
    }
  }

  // /c/video matches no server folder by path or name, so it gets no mapping and comes back as
  // unmapped.
  const Paths local{"/a/music", "/b/Music", "/c/video"};
  const auto mappings = map_library_roots(local, {"/srv/music"});
  EXPECT_EQ(mappings, (std::vector<RootPathMapping>{{"/a/music", "/srv/music"}, {"/b/Music", "/srv/music"}}))
      << "two local roots may share one server root";
  EXPECT_EQ(unmapped_library_roots(local, mappings), Paths{"/c/video"});
}

TEST(ImportSummary, ReadsTheServersCountsStrictly) {
  // These counts leave out `playbackSessionTracksMissing`, so that each case below can supply it,
  // omit it or give it a bad value.
  const std::string counts =
      R"("playlistsImported":2,"playlistTracksImported":3,"playlistTracksMissing":1,"artistImagesImported":1,)"
      R"("artistInfosImported":0,"albumInfosImported":0,"albumPrimaryGenresImported":0,)"
      R"("trackMetadataOverridesImported":1,"trackMetadataOverridesMissing":0,"trackLoudnessImported":1,)"
      R"("trackLoudnessMissing":0,"trackAppStateImported":2,"trackAppStateMissing":1,"playbackSessionImported":true)";
  // An unknown key such as `extra` is skipped, and a missing source path is allowed.
  const auto summary = parse_import_summary("{" + counts + R"(,"playbackSessionTracksMissing":0,"extra":[1]})");
  ASSERT_TRUE(summary) << summary.error().full_text();
  EXPECT_EQ(summary->source_database_path, std::nullopt);
  EXPECT_EQ(summary->playlist_tracks_missing, 1u);
  EXPECT_TRUE(summary->playback_session_imported);

  // A missing count, a negative one, a fraction and an HTML page all give the same fixed text.
  for (const std::string& bad :
       {"{" + counts + "}", "{" + counts + R"(,"playbackSessionTracksMissing":-1})",
        "{" + counts + R"(,"playbackSessionTracksMissing":1.5})", std::string("<html>Import done</html>")}) {
    const auto refused = parse_import_summary(bad);
    ASSERT_FALSE(refused) << bad;
    EXPECT_EQ(error_text(refused.error()), kUnreadableImportSummary);
  }
}

// A local library of three tracks under two roots, with everything the
// upload carries, and a server whose one root is /srv/music.
class MigrationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    store.save(testing::settings_for(server));
    const auto db = store.db_path();
    for (const char* root : {"/home/u/Music", "/mnt/extra"}) ASSERT_TRUE(db::insert_or_update_library_root(db, root));
    ASSERT_TRUE(db::replace_tracks(db, "/home/u/Music", {track(kA), track(kB)}));
    ASSERT_TRUE(db::replace_tracks(db, "/mnt/extra", {track(kC)}));
    ASSERT_TRUE(db::set_track_rating(db, kA, 4));
    // Played twice, so the server should later hold a playCount of 2 for kA.
    ASSERT_TRUE(db::record_play(db, kA));
    ASSERT_TRUE(db::record_play(db, kA));
    ASSERT_TRUE(db::set_track_favorite(db, kB, true));
    // The order kB, kA, kC differs from the order in which the tracks were stored, so a test can
    // see that playlist order survives the upload.
    ASSERT_TRUE(db::create_playlist(db, "Mix", {kB, kA, kC}, std::nullopt));
    ASSERT_TRUE(db::set_track_bpm_override(db, kA, 128));
    ASSERT_TRUE(db::save_track_loudness_records(db, {{kA, -14.5f, -1.0f, -3.5f, 100, 200, 2}}));
    ASSERT_TRUE(db::cache_artist_image(db, "Lane", std::nullopt));
    PlaybackSession session;
    // kC is not on the server, so the session should report one missing track.
    session.queue_paths = {kA, kC};
    session.base_queue_paths = {kA, kC};
    session.position_seconds = 12.5;
    ASSERT_TRUE(db::save_playback_session(db, session));
    // Rows of a track whose file went away: kept in the store, not sent.
    sql("INSERT INTO track_metadata_overrides (track_path, bpm) VALUES ('/home/u/Music/gone.flac', 99);"
        "INSERT INTO track_loudness VALUES ('/home/u/Music/gone.flac', -10, -1, -2, 1, 1, 2, '2024-01-01 00:00:00')");
    // The server knows a and b but not c, which is behind the counts of 1 missing in the upload
    // test.
    collection.set_server_track_paths({"/srv/music/a.flac", "/srv/music/b.flac"});
  }

  static Track track(const char* path) {
    Track track;
    track.path = path;
    track.title = path;
    return track;
  }

  void sql(db::Sql statements) {
    auto connection = db::Connection::open(store.db_path());
    ASSERT_TRUE(connection);
    ASSERT_TRUE(connection->execute_batch(statements));
  }
  // Answers -1 when the store cannot be opened or the query fails, a number that no row count can
  // equal.
  std::int64_t count(db::Sql query) {
    auto connection = db::Connection::open(store.db_path());
    return connection ? db::query_count(*connection, query).value_or(-1) : -1;
  }

  // Settings are loaded again on each call, so a store.save earlier in a test takes effect.
  // Without a backend_url the address has to come from those settings.
  Result<TessanBackendMigrationReport> migrate(const std::optional<std::string>& backend_url = std::nullopt) {
    const AppSettings settings = MUST(db::load_settings(store.db_path(), store.secrets));
    return migrate_desktop_state_to_backend(store.db_path(), settings, backend_url, status_client, upload_client);
  }
  // An unexpected report gives a placeholder instead of reading an error that is not there, so the
  // caller's text comparison fails too.
  std::string failure_of(const Result<TessanBackendMigrationReport>& report) {
    EXPECT_FALSE(report);
    return report ? "(report)" : error_text(report.error());
  }
  // The server also receives status requests, so only those on the import route are counted.
  std::size_t import_requests() const {
    std::size_t n = 0;
    for (const auto& request : server.requests()) n += request.path == kImportRoute;
    return n;
  }

  // kA and kB lie under the root that maps to /srv/music; kC lies under /mnt/extra, which maps to
  // nothing.
  static constexpr const char* kA = "/home/u/Music/a.flac";
  static constexpr const char* kB = "/home/u/Music/b.flac";
  static constexpr const char* kC = "/mnt/extra/c.flac";

  // The server must be declared before the collection, which is built from it; members are also
  // destroyed in reverse order, so the server outlives the collection.
  FakeLibraryServer server;
  FakeCollection collection{server};
  TempStore store;
  net::http::Client status_client = net::http::testing_support::make_scaled_client(net::http::ClientKind::status_probe);
  // Short bounds, so that an answer that never comes ends the run soon.
  net::http::Client upload_client = [] {
    return MUST(net::http::Client::create(migration_client_options({1500ms, 1500ms})));
  }();
};

TEST_F(MigrationTest, UploadsTheLocalStateAndReportsTheServersCounts) {
  const auto report = migrate();
  ASSERT_TRUE(report) << report.error().full_text();
  EXPECT_EQ(report->backend_status.url, server.origin());
  // "Music" and "music" match by folder name, ignoring ASCII case.
  EXPECT_EQ(report->root_mappings, (std::vector<RootPathMapping>{{"/home/u/Music", "/srv/music"}}));
  EXPECT_EQ(report->unmapped_roots, Paths{"/mnt/extra"});

  const TessanBackendImportSummary& summary = report->import_summary;
  EXPECT_EQ(summary.source_database_path, store.db_path().string());
  EXPECT_EQ(summary.playlists_imported, 1u);
  // Of the playlist's kB, kA and kC, the first two are found and kC is missing.
  EXPECT_EQ(summary.playlist_tracks_imported, 2u);
  EXPECT_EQ(summary.playlist_tracks_missing, 1u);
  // Two imported and one missing make three: kC has no rating, play or favorite, yet its state is
  // sent as well.
  EXPECT_EQ(summary.track_app_state_imported, 2u);
  EXPECT_EQ(summary.track_app_state_missing, 1u);
  EXPECT_EQ(summary.track_metadata_overrides_imported, 1u);
  EXPECT_EQ(summary.track_metadata_overrides_missing, 0u) << "the gone track's override was not sent";
  EXPECT_EQ(summary.track_loudness_imported, 1u);
  EXPECT_EQ(summary.artist_images_imported, 1u);
  EXPECT_TRUE(summary.playback_session_imported);
  EXPECT_EQ(summary.playback_session_tracks_missing, 1u);

  const auto state = collection.imported_track_state("/srv/music/a.flac");
  ASSERT_TRUE(state);
  // `favorite` is false here because the fixture marks kB, not kA.
  EXPECT_NE(state->find(R"("favorite":false,"rating":4,"playCount":2)"), std::string::npos) << *state;
}

TEST_F(MigrationTest, TheUploadCarriesLocalPathsInItsFixedForm) {
  ASSERT_TRUE(migrate());
  const auto body = collection.last_import_body();
  ASSERT_TRUE(body);
  EXPECT_TRUE(body->starts_with(R"({"sourceDatabasePath":")")) << *body;
  EXPECT_NE(body->find(R"("rootMappings":[{"sourcePrefix":"/home/u/Music","targetPrefix":"/srv/music"}])"),
            std::string::npos);
  // kC is in the list although its root is unmapped: tracks are not filtered by mapping before the
  // upload, and the server counts what it cannot find.
  EXPECT_NE(body->find(R"("trackPaths":["/home/u/Music/b.flac","/home/u/Music/a.flac","/mnt/extra/c.flac"],)"
                       R"("ruleJson":null)"),
            std::string::npos)
      << "paths stay local; the server translates them";
  EXPECT_EQ(body->find("gone.flac"), std::string::npos);
  // The body must also read back through the payload type itself, so writing and reading have to
  // agree on the keys.
  const auto payload = json::from_json_text<DesktopStateImportPayload>(*body);
  ASSERT_TRUE(payload) << payload.error().full_text();
  ASSERT_EQ(payload->playlists.size(), 1u);
  EXPECT_TRUE(payload->playlists[0].id.starts_with("desktop-playlist-"));
  ASSERT_TRUE(payload->playback_session);
  EXPECT_EQ(payload->playback_session->position_seconds, 12.5);
  // Twenty characters is the length of a UTC time in whole seconds, such as 2024-05-01T00:00:00Z.
  EXPECT_EQ(payload->playback_session->updated_at.size(), 20u) << payload->playback_session->updated_at;
  // The upload is the last request of a run, so back() is the import.
  EXPECT_EQ(server.requests().back().header("Content-Type"), "application/json");
}

// The same store used in server mode: the information the server gave, rows
// of its tracks and its shared session stay out; local rows still go.
TEST_F(MigrationTest, AStoreAlsoUsedInServerModeSendsOnlyItsLocalState) {
  const auto db = store.db_path();
  constexpr auto server_row = db::CacheOrigin::server;
  // Without an origin argument the row counts as local; the rows below pass server_row and must
  // stay out.
  ASSERT_TRUE(db::cache_album_info(db, "v2|local album|lane", db::CachedAlbumInfo{"Local words", std::nullopt}));
  ASSERT_TRUE(
      db::cache_album_info(db, "v2|server album|x", db::CachedAlbumInfo{"Server words", std::nullopt}, server_row));
  ASSERT_TRUE(db::cache_artist_info(db, "Server Artist", db::CachedArtistInfo{"Server bio", std::nullopt, std::nullopt},
                                    server_row));
  ASSERT_TRUE(db::cache_artist_image_file(db, "Server Artist", "data:image/png;base64,iVBORw0KGgo=", std::nullopt,
                                          std::nullopt, server_row));
  sql("INSERT INTO track_metadata_overrides (track_path, bpm) VALUES ('tessan-track:7', 90);"
      "INSERT INTO track_loudness VALUES ('tessan-track:7', -9, -1, -2, 1, 1, 2, '2024-01-01 00:00:00')");
  PlaybackSession shared;
  // All three queue entries are server references, and the index points at the last of them.
  shared.queue_paths = shared.base_queue_paths = {"tessan-track:5", "tessan-track:6", "tessan-track:7"};
  shared.current_index = 2;
  ASSERT_TRUE(db::save_playback_session(db, shared));

  ASSERT_TRUE(migrate());
  const auto body = collection.last_import_body();
  ASSERT_TRUE(body);
  EXPECT_EQ(body->find("tessan-track:"), std::string::npos) << *body;
  // Each cached row marked as the server's has "Server" in its name or text, so one search covers
  // the album, the artist and the image.
  EXPECT_EQ(body->find("Server"), std::string::npos) << *body;
  const auto payload = json::from_json_text<DesktopStateImportPayload>(*body);
  ASSERT_TRUE(payload) << payload.error().full_text();
  ASSERT_EQ(payload->album_infos.size(), 1u);
  EXPECT_EQ(payload->album_infos[0].description, "Local words");
  ASSERT_EQ(payload->artist_images.size(), 1u);
  EXPECT_EQ(payload->artist_images[0].name, "Lane");
  EXPECT_TRUE(payload->artist_infos.empty());
  // The store holds three overrides: kA's, the one for gone.flac and the one for tessan-track:7.
  // Only kA's goes, and the loudness records work the same way.
  EXPECT_EQ(payload->track_metadata_overrides.size(), 1u);
  EXPECT_EQ(payload->track_loudness.size(), 1u);
  ASSERT_TRUE(payload->playback_session);
  // The session is still sent, but with its server tracks removed. The index returns from 2 to 0,
  // since it would otherwise point past an empty queue.
  EXPECT_TRUE(payload->playback_session->queue_paths.empty());
  EXPECT_EQ(payload->playback_session->current_index, 0u);
}

TEST_F(MigrationTest, TheExportOnlyReadsTheStore) {
  ASSERT_TRUE(migrate());
  // Two rows remain: kA's and the one for gone.flac, which was left out of the upload but must not
  // be deleted.
  EXPECT_EQ(count("SELECT COUNT(*) FROM track_metadata_overrides"), 2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM track_loudness"), 2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM playlist_tracks"), 3);
  EXPECT_EQ(count("SELECT COUNT(*) FROM tracks"), 3);
}

// The server has imported, but the answer never arrives whole: the user runs
// the migration again, and the server holds each row once, with the same values.
TEST_F(MigrationTest, ARunRepeatedAfterAFailurePartWayDoublesNothing) {
  // The three faults differ in what the client sees: an error status with its body quoted, a
  // success whose body is incomplete, and no answer until the upload client's short bound runs
  // out.
  const struct {
    const char* what;
    Knob knob;
    std::string text;
  } failures[] = {
      {"gateway error after the import", Knob::html(502, "<html>Bad gateway</html>"),
       "Tessan backend request failed. [route=/api/tessan/import/desktop-state; status=502 Bad Gateway] Server "
       "message: <html>Bad gateway</html>"},
      {"answer cut off", Knob::broken(Delivery::cut_midway), kUnreadableImportSummary},
      {"no answer in time", Knob::broken(Delivery::stall), "Unable to send desktop state to " + server.origin()},
  };
  for (const auto& failure : failures) {
    server.set_knob(kImportRoute, failure.knob);
    EXPECT_EQ(failure_of(migrate()), failure.text) << failure.what;
  }
  // Without this the stalled answer would stay in place and the fourth run would fail as well.
  server.clear_knob(kImportRoute);
  const auto report = migrate();
  ASSERT_TRUE(report) << report.error().full_text();

  // Three failed runs and the final one make four imports, while the counts below stay at what a
  // single run gives.
  EXPECT_EQ(collection.import_count(), 4u);
  EXPECT_EQ(collection.imported_playlist_count(), 1u);
  EXPECT_EQ(collection.imported_track_state_count(), 2u);
  EXPECT_EQ(collection.imported_override_count(), 1u);
  EXPECT_EQ(collection.imported_loudness_count(), 1u);
  // The one cache row is the artist image for "Lane".
  EXPECT_EQ(collection.imported_cache_row_count(), 1u);
  const auto state = collection.imported_track_state("/srv/music/a.flac");
  ASSERT_TRUE(state);
  EXPECT_NE(state->find(R"("playCount":2)"), std::string::npos) << "counts are set, never added: " << *state;
  // The playlist is looked up by the id in the last upload. A single playlist after four imports
  // means that the id stayed the same from run to run.
  const auto playlist = collection.imported_playlist(
      MUST(json::from_json_text<DesktopStateImportPayload>(*collection.last_import_body())).playlists[0].id);
  ASSERT_TRUE(playlist);
  // kC is dropped, and the other two keep their order under the server's prefix.
  EXPECT_EQ(*playlist, R"({"name":"Mix","trackPaths":["/srv/music/b.flac","/srv/music/a.flac"]})");
  EXPECT_EQ(report->import_summary.playlists_imported, 1u);
}

TEST_F(MigrationTest, ADisabledServerGetsNothing) {
  std::string status = FakeLibraryServer::default_status_json();
  // 14 is the length of `"enabled":true`. The text has to be present in the default status,
  // because replace throws when find returns npos.
  status.replace(status.find(R"("enabled":true)"), 14, R"("enabled":false)");
  server.set_status_json(status);
  EXPECT_EQ(failure_of(migrate()), kBackendNotEnabled);
  // The status answer alone ends the run, before the import route is called.
  EXPECT_EQ(import_requests(), 0u);
}

TEST_F(MigrationTest, TheAddressComesFromThePageOrFromServerMode) {
  // The settings are those for the server with only the library source switched to local folders,
  // so a refusal shows that the mode decides whether the saved settings supply an address.
  AppSettings local = testing::settings_for(server);
  local.library_source = LibrarySource::local_folders;
  store.save(local);
  EXPECT_EQ(failure_of(migrate()), "Dusklane Audio Library backend URL is not configured");
  // A blank address from the page counts as none.
  EXPECT_EQ(failure_of(migrate(" ")), "Dusklane Audio Library backend URL is not configured");
  // Both refusals come before any request, even for the status.
  EXPECT_TRUE(server.requests().empty());

  // Surrounding spaces and the trailing slash are removed, so the reported address equals the
  // plain origin. An address given this way works in local-folder mode too.
  const auto report = migrate(" " + server.origin() + "/ ");
  ASSERT_TRUE(report) << report.error().full_text();
  EXPECT_EQ(report->backend_status.url, server.origin());
}

TEST_F(MigrationTest, ServerAnswersThatAreNotASummary) {
  // Error statuses quote the route, the status and the server's message; the code appears only
  // when the server sent one, and 413 has an opening sentence of its own. A 200 is not enough for
  // success: an incomplete summary or an HTML page counts as unreadable.
  const struct {
    Knob knob;
    std::string text;
  } cases[] = {
      {Knob::error(500, "import failed: disk full"),
       "Tessan backend request failed. [route=/api/tessan/import/desktop-state; status=500 Internal Server Error] "
       "Server message: import failed: disk full"},
      {Knob::error(413, "body over 10 MB", "payload_too_large"),
       "Tessan backend rejected an oversized request. Reduce the amount of data sent in one request. [route=/api/"
       "tessan/import/desktop-state; status=413 Payload Too Large; code=payload_too_large] Server message: body "
       "over 10 MB"},
      {Knob::answer(200, R"({"playlistsImported":1})"), kUnreadableImportSummary},
      {Knob::html(200, "<html>ok</html>"), kUnreadableImportSummary},
  };
  for (const auto& c : cases) {
    server.set_knob(kImportRoute, c.knob);
    EXPECT_EQ(failure_of(migrate()), c.text);
  }
}

TEST_F(MigrationTest, TheCommandAnswersTheReportOrTheText) {
  const auto report = migrate_desktop_state_to_tessan_backend(store.db_path(), store.secrets, std::nullopt);
  ASSERT_TRUE(report) << report.error();
  // The report uses snake_case keys, unlike the camelCase of the upload and of the server's
  // summary.
  const std::string json = json::to_json(*report);
  EXPECT_TRUE(json.starts_with(R"({"backend_status":{"url":")")) << json;
  EXPECT_NE(json.find(R"("unmapped_roots":["/mnt/extra"],"import_summary":{"source_database_path":)"),
            std::string::npos)
      << json;

  // The fault is on the status route, so the refusal comes from the first step of the run and not
  // from the import.
  server.set_knob("/api/tessan/status", Knob::error(401, "Invalid username or password"));
  const auto refused = migrate_desktop_state_to_tessan_backend(store.db_path(), store.secrets, std::nullopt);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().starts_with("Tessan backend authentication failed.")) << refused.error();
}

}  // namespace
}  // namespace dusklane::server
