// Edits in server mode against the fake library server: what each edit
// sends (method, route with encoded ids, body) as the server recorded it,
// how its answer is handled, and its faults (refused credentials, 404, 409,
// 5xx, time-outs, cut bodies) with the cached library left at the server's
// truth.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "db/backend_cache.hpp"
#include "db/database.hpp"
#include "fakes/server/fake_server_edits.hpp"
#include "fakes/server/fake_server_library.hpp"
#include "net/http/http_test_support.hpp"
#include "server/album_selection.hpp"
#include "server/album_writeback.hpp"
#include "server/backend_access.hpp"
#include "server/edit_notices.hpp"
#include "server/playlist_operations.hpp"
#include "server/server_test_support.hpp"

namespace dusklane::server {
namespace {

using fakes::Delivery;
using fakes::FakeLibraryServer;
using fakes::FakeServerEdits;
using fakes::FakeServerLibrary;
using fakes::Knob;
using net::http::ClientKind;
using net::http::testing_support::make_scaled_client;
using nlohmann::json;

// Drives library edits through a fresh access object per call, then compares the requests the fake
// server recorded, the library the edit answered with and the copy kept in the store. Track and
// playlist edits send first and answer with the reloaded library, while album edits change the
// cached copy, answer from it and write to the server in the background. The fixture therefore
// loads the library before a test starts and collects the notices that report trouble to the page.
// Tests of background work have to poll or wait for a callback before they look. The closing tests
// cover album matching, the choice between albums of one title, and list moves.
const std::string kT1 = "tessan-track:t00100";
const std::string kT2 = "tessan-track:t00101";
const std::string kT3 = "tessan-track:t00102";

std::shared_ptr<const EditClients> scaled_clients() {
  return std::make_shared<const EditClients>(EditClients{make_scaled_client(ClientKind::standard),
                                                         make_scaled_client(ClientKind::status_probe),
                                                         make_scaled_client(ClientKind::library_load)});
}

// Polls `condition` for up to ten seconds.
template <class Condition>
bool eventually(Condition condition) {
  // The condition is tested before each sleep, so one that already holds costs no wait. 200 rounds
  // of 50 ms make the ten seconds; time spent in the condition itself comes on top.
  for (int i = 0; i < 200; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// Members are open to the tables of cases below.
class ServerEditsTest : public ::testing::Test {
 public:
  // The load fills the cache that album edits answer from, and it is the first bootstrap request
  // that later counts include. The sink is set after it, so the collected notices start with the
  // test's own edits.
  void SetUp() override {
    ASSERT_TRUE(access()->load_library());
    set_edit_notice_sink([this](std::string_view event, std::string payload) {
      // Background write-backs give notices too, so the list is guarded against the test thread
      // reading it.
      std::lock_guard lock(mutex);
      notices.push_back(std::string(event) + " " + payload);
    });
  }
  // The sink captured this fixture, so it is replaced before the members it writes to are
  // destroyed.
  void TearDown() override { set_edit_notice_sink({}); }

  // Builds a new object from the settings as they are now. A test can therefore change the source,
  // user name or password and have the next call use it, while order, reuse and clients stay
  // shared between the objects.
  std::unique_ptr<BackendLibraryAccess> access() {
    // The loads read through the records of the last one, as the program's do.
    auto backend_access = std::make_unique<BackendLibraryAccess>(store.db_path(), settings, nullptr,
                                                                 LoadCoordination{order, {}, {}, reuse});
    backend_access->set_edit_clients(clients);
    return backend_access;
  }

  // The reference points into `received`, which the next call replaces, so finish with one edit
  // before asking for another.
  const fakes::ReceivedEdit& last_edit() {
    received = edits.received();
    EXPECT_FALSE(received.empty());
    return received.back();
  }

  // The cached library's copy of one track.
  Track cached_track(const std::string& reference) {
    // Reads the store and not an edit's answer, because the two can differ: the answer may show a
    // change whose cache write failed.
    auto cached = db::load_backend_bootstrap_cache(store.db_path());
    EXPECT_TRUE(cached && *cached);
    for (const Track& track : (*cached)->library.tracks) {
      if (track.path == reference) return track;
    }
    // A missing track is recorded as a failure, and an empty Track lets the caller's comparison
    // run on.
    ADD_FAILURE() << reference << " is not cached";
    return {};
  }

  // Hands out a copy taken under the lock, so callers can look through it while more notices
  // arrive.
  std::vector<std::string> notices_seen() {
    std::lock_guard lock(mutex);
    return notices;
  }

  // Adds one for each request whose method and target both match exactly. The target is the text
  // as sent, so an encoded id has to be given encoded, as in "/api/playlists/a%20b%2F7".
  std::size_t requests_to(const std::string& method, const std::string& target) const {
    std::size_t count = 0;
    for (const auto& request : server.requests()) count += request.method == method && request.target == target;
    return count;
  }

  // Members are built in the order they are declared. The library, the edits and the settings all
  // take `server` in their initialisers, and the edits take the library too, so these lines cannot
  // be reordered freely.
  FakeLibraryServer server;
  // Twelve albums of three tracks give 36 tracks. The three references at the top are the tracks
  // of "Album 001", which the server knows as a001.
  FakeServerLibrary library{server, {.albums = 12, .tracks_per_album = 3}, {}};
  FakeServerEdits edits{server, library};
  AppSettings settings = testing::settings_for(server);
  testing::TempStore store;
  // Handed to each object that access() builds, and also to the write-backs one test schedules by
  // hand, so that separate loads share one order.
  std::shared_ptr<LibraryLoadOrder> order = std::make_shared<LibraryLoadOrder>();
  std::shared_ptr<TrackReuse> reuse = std::make_shared<TrackReuse>();
  std::shared_ptr<const EditClients> clients = scaled_clients();
  std::vector<fakes::ReceivedEdit> received;
  std::mutex mutex;
  std::vector<std::string> notices;
};

// --- What each edit sends ----------------------------------------------------------------

struct SentCase {
  const char* name;
  std::function<bool(BackendLibraryAccess&)> edit;  // true when it answered success
  const char* method;
  const char* target;
  const char* body;
};

// Turns an answer into the bool a table row needs, and records the error text on the way, since
// the bool alone would lose the reason.
template <class T>
bool ok(const T& answer) {
  if (!answer) ADD_FAILURE() << error_text(answer.error());
  return answer.has_value();
}

TEST_F(ServerEditsTest, EachEditSendsItsRouteAndBody) {
  // The rows run in order against one server, and the playlist rows build on each other. Create
  // makes p1 with t00100 and t00102; append makes it 100, 102, 101; moving 0 to 2 gives 102, 101,
  // 100; removing index 1 leaves 102, 100. Adding, dropping or reordering a row changes the bodies
  // expected after it. Ratings are held to 0 to 5, so 9 goes out as 5, -2 as 0, and a cleared
  // rating as 0 too.
  const std::vector<SentCase> cases = {
      {"play record", [](auto& a) { return ok(a.record_play(kT1)); }, "POST", "/api/scrobble", R"({"id":"t00100"})"},
      {"rating", [](auto& a) { return ok(a.set_track_rating(kT1, 4)); }, "POST", "/api/tracks/rating",
       R"({"id":"t00100","rating":4})"},
      {"rating above 5", [](auto& a) { return ok(a.set_track_rating(kT1, 9)); }, "POST", "/api/tracks/rating",
       R"({"id":"t00100","rating":5})"},
      {"rating below 0", [](auto& a) { return ok(a.set_track_rating(kT1, -2)); }, "POST", "/api/tracks/rating",
       R"({"id":"t00100","rating":0})"},
      {"rating cleared", [](auto& a) { return ok(a.set_track_rating(kT1, std::nullopt)); }, "POST",
       "/api/tracks/rating", R"({"id":"t00100","rating":0})"},
      {"favourite", [](auto& a) { return ok(a.set_track_favorite(kT2, true)); }, "POST", "/api/tracks/favorite",
       R"({"id":"t00101","starred":true})"},
      // The rule is not sent; local paths are left out; the name goes as typed.
      {"create",
       [](auto& a) {
         // The local path has no server id and drops out, so three references become two ids.
         return ok(a.create_playlist(" Mix ", {kT1, "/music/a.flac", kT3}, SavedPlaylistRule{.genre = "Rock"}));
       },
       "POST", "/api/playlists", R"({"name":" Mix ","songIds":["t00100","t00102"]})"},
      {"rename", [](auto& a) { return ok(a.rename_playlist("p1", "Evening")); }, "PATCH", "/api/playlists/p1",
       R"({"name":"Evening"})"},
      {"append",
       [](auto& a) {
         // kT2 is given twice and kT3 is already on the list, so just one id is added. The body
         // carries the whole new list and not the addition alone.
         return ok(a.append_tracks_to_playlist("p1", {kT2, kT2, kT3}));
       },
       "PATCH", "/api/playlists/p1", R"({"songIds":["t00100","t00102","t00101"]})"},
      {"move", [](auto& a) { return ok(a.move_playlist_track("p1", 0, 2)); }, "PATCH", "/api/playlists/p1",
       R"({"songIds":["t00102","t00101","t00100"]})"},
      {"move in place", [](auto& a) { return ok(a.move_playlist_track("p1", 1, 1)); }, "PATCH", "/api/playlists/p1",
       R"({"songIds":["t00102","t00101","t00100"]})"},
      {"remove", [](auto& a) { return ok(a.remove_playlist_track("p1", 1)); }, "PATCH", "/api/playlists/p1",
       R"({"songIds":["t00102","t00100"]})"},
      {"replace with none", [](auto& a) { return ok(a.replace_playlist_tracks("p1", {})); }, "PATCH",
       "/api/playlists/p1", R"({"songIds":[]})"},
      {"delete", [](auto& a) { return ok(a.delete_playlist("p1")); }, "DELETE", "/api/playlists/p1", ""},
      // No tracks: only a title that is unique on the server is changed.
      {"primary genre", [](auto& a) { return ok(a.set_album_primary_genre("album 004", " Artist 04", " Jazz")); },
       "POST", "/api/albums/genre", R"({"id":"a004","genre":" Jazz","mode":"tessan_only"})"},
  };
  for (const SentCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Stops at the first row that fails, as the playlist rows after it would start from the wrong
    // list.
    ASSERT_TRUE(c.edit(*access()));
    const auto& sent = last_edit();
    EXPECT_EQ(sent.method, c.method);
    EXPECT_EQ(sent.target, c.target);
    // Compared as text, so the order of the keys and the lack of spaces count as well as the
    // values.
    EXPECT_EQ(sent.body, c.body);
  }
}

TEST_F(ServerEditsTest, AnAcceptedEditAnswersAndCachesTheServersLibrary) {
  const auto rated = access()->set_track_rating(kT1, 4);
  ASSERT_TRUE(rated) << error_text(rated.error());
  // Looks in the store, which shows that the answered library was cached and not merely returned.
  EXPECT_EQ(cached_track(kT1).rating, 4);
  const auto favourite = access()->set_track_favorite(kT1, true);
  ASSERT_TRUE(favourite) << error_text(favourite.error());
  EXPECT_TRUE(cached_track(kT1).is_favorite);

  const auto created = access()->create_playlist("Evening", {kT2}, std::nullopt);
  ASSERT_TRUE(created) << error_text(created.error());
  ASSERT_EQ(created->playlists.size(), 1u);
  EXPECT_EQ(created->playlists[0].name, "Evening");
  // The request carried the bare id, but the answer holds the full reference again, which is what
  // the edits take as input.
  EXPECT_EQ(created->playlists[0].track_paths, std::vector<std::string>{kT2});

  // A play record changes nothing here and reloads nothing.
  const std::size_t loads = requests_to("GET", "/api/tessan/desktop/bootstrap");
  ASSERT_TRUE(access()->record_play(kT1));
  EXPECT_EQ(requests_to("GET", "/api/tessan/desktop/bootstrap"), loads);
}

TEST_F(ServerEditsTest, EditsInARowAnswerTheLibraryAPlainLoadReads) {
  for (int edit = 0; edit < 3; ++edit) {
    // The rounds set the rating to 2, then the favourite mark on another track, then the rating to
    // 4, so each load has a different record changed since the last.
    const auto answer = edit == 1 ? access()->set_track_favorite(kT2, true) : access()->set_track_rating(kT1, 2 + edit);
    ASSERT_TRUE(answer) << error_text(answer.error());
    // This load is given the settings alone and none of the fixture's reuse records. A stale
    // record kept by the edit's own reload would show up as a difference between the two
    // libraries.
    const auto plain = load_backend_bootstrap(settings);
    ASSERT_TRUE(plain) << plain.error().full_text();
    EXPECT_EQ(answer->library, plain->library) << "edit " << edit;
  }
  const auto answer = access()->set_track_rating(kT1, 5);
  ASSERT_TRUE(answer);
  EXPECT_EQ(cached_track(kT1).rating, 5);
}

TEST_F(ServerEditsTest, PlaylistIdsAreEncodedAndAPatchRefusedAs405IsSentAgainAsPut) {
  ASSERT_TRUE(access()->create_playlist("Mix", {kT1}, std::nullopt));
  // Refuses PATCH alone, so the repeated request can succeed as PUT on the same route.
  edits.refuse("PATCH", "/api/playlists/p1", 405, "Method Not Allowed");
  const auto renamed = access()->rename_playlist("p1", "Night");
  ASSERT_TRUE(renamed) << error_text(renamed.error());
  EXPECT_EQ(renamed->playlists[0].name, "Night");
  EXPECT_EQ(requests_to("PUT", "/api/playlists/p1"), 1u);

  (void)access()->rename_playlist("a b/7", "x");
  EXPECT_EQ(requests_to("PATCH", "/api/playlists/a%20b%2F7"), 1u);
}

TEST_F(ServerEditsTest, ListEditsRefusedBeforeAnythingIsSent) {
  // Three tracks make 0 to 2 the valid indexes, so 3 is the first one out of range, both as a
  // source and as a destination.
  ASSERT_TRUE(access()->create_playlist("Mix", {kT1, kT2, kT3}, std::nullopt));
  struct Case {
    const char* name;
    std::function<Result<BootstrapPayload>(BackendLibraryAccess&)> edit;
    const char* error;
  };
  const std::vector<Case> cases = {
      {"move past the end", [](auto& a) { return a.move_playlist_track("p1", 3, 0); },
       "Playlist track index is out of range"},
      {"move onto the end", [](auto& a) { return a.move_playlist_track("p1", 0, 3); },
       "Playlist track index is out of range"},
      {"remove past the end", [](auto& a) { return a.remove_playlist_track("p1", 3); },
       "Playlist track index is out of range"},
      {"unknown playlist", [](auto& a) { return a.append_tracks_to_playlist("p9", {kT1}); },
       "Playlist not found in Tessan backend"},
      {"not a server track", [](auto& a) { return a.set_track_rating("TESSAN-TRACK:t00100", 3); },
       "Invalid backend track reference"},
      {"blank server id", [](auto& a) { return a.set_track_favorite("tessan-track:  ", true); },
       "Invalid backend track reference"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Marks where this row starts, so that the create above and the earlier rows are not counted
    // against it.
    const std::size_t before = edits.received().size();
    const auto answer = c.edit(*access());
    ASSERT_FALSE(answer);
    EXPECT_EQ(error_text(answer.error()), c.error);
    const auto after = edits.received();
    // Reading is allowed, since a list edit has to fetch the playlist to know its length. What
    // must not appear is a request that changes something.
    for (std::size_t i = before; i < after.size(); ++i) EXPECT_EQ(after[i].method, "GET") << after[i].target;
  }
}

TEST_F(ServerEditsTest, OutsideServerModeNothingIsSent) {
  // Changed after the load in SetUp, so the cache and the server address are still there and the
  // source setting alone stops the edit.
  settings.library_source = LibrarySource::local_folders;
  const std::size_t before = server.requests().size();
  const auto rated = access()->set_track_rating(kT1, 3);
  ASSERT_FALSE(rated);
  EXPECT_EQ(error_text(rated.error()), "Dusklane Audio Library backend URL is not configured");
  // Counts requests of every kind, so a read would fail the test as well as a write.
  EXPECT_EQ(server.requests().size(), before);
}

// --- Faults ------------------------------------------------------------------------------------

// Every blocking edit against every fault: the page gets the server's error
// (or the unreachable text) and the cached library stays as it was.
TEST_F(ServerEditsTest, ARefusedOrLostEditAnswersItsErrorAndLeavesTheCacheAlone) {
  // Made before any fault is set, so that rename, append and delete have a p1 to work on.
  ASSERT_TRUE(access()->create_playlist("Mix", {kT1}, std::nullopt));
  using Edit = std::function<Result<BootstrapPayload>(BackendLibraryAccess&)>;
  struct Operation {
    const char* name;
    std::vector<const char*> methods;  // a PATCH refused with 404 is sent again as PUT
    const char* route;
    Edit edit;
  };
  const std::vector<Operation> operations = {
      {"rating", {"POST"}, "/api/tracks/rating", [](auto& a) { return a.set_track_rating(kT1, 5); }},
      {"favourite", {"POST"}, "/api/tracks/favorite", [](auto& a) { return a.set_track_favorite(kT1, true); }},
      {"rename", {"PATCH", "PUT"}, "/api/playlists/p1", [](auto& a) { return a.rename_playlist("p1", "Other"); }},
      {"append",
       {"PATCH", "PUT"},
       "/api/playlists/p1",
       [](auto& a) { return a.append_tracks_to_playlist("p1", {kT2}); }},
      {"delete", {"DELETE"}, "/api/playlists/p1", [](auto& a) { return a.delete_playlist("p1"); }},
  };
  // `text` is the beginning of the expected error, with {} standing for the route of the operation
  // under test.
  struct Fault {
    const char* name;
    int status;  // 0: no answer in time
    std::string text;
  };
  const std::vector<Fault> faults = {
      {"404", 404, "Tessan backend request failed. [route={}; status=404 Not Found]"},
      {"409", 409, "Tessan backend request failed. [route={}; status=409 Conflict]"},
      {"503", 503, "Tessan backend request failed. [route={}; status=503 Service Unavailable]"},
      {"time-out", 0, "Unable to reach Tessan backend route {}\nerror sending request for url ("},
  };
  // Reads the store anew at each call, so comparing two results compares the stored library and
  // not one object with itself.
  const auto cached = [&] { return MUST(db::load_backend_bootstrap_cache(store.db_path())); };
  const auto before = cached();
  for (const Operation& op : operations) {
    for (const Fault& fault : faults) {
      SCOPED_TRACE(std::string(op.name) + " " + fault.name);
      // Each method the edit may fall back to has to be refused. With PATCH alone refused as 404,
      // the PUT would go through and the edit would succeed.
      for (const char* method : op.methods) {
        // The "No" given here does not turn up in the expected text, which names the status by its
        // standard phrase, such as "409 Conflict".
        if (fault.status) edits.refuse(method, op.route, fault.status, "No");
      }
      // Four seconds has to stay longer than the time-out of the scaled clients, or the edit would
      // get its answer and succeed.
      if (!fault.status) server.set_knob(op.route, Knob::delayed(std::chrono::seconds(4)));
      const auto answer = op.edit(*access());
      ASSERT_FALSE(answer);
      std::string expected = fault.text;
      expected.replace(expected.find("{}"), 2, op.route);
      // Compares the beginning only, because the unreachable text goes on with the address of the
      // server, which differs between runs.
      EXPECT_TRUE(error_text(answer.error()).starts_with(expected)) << error_text(answer.error());
      // Waiting in vain says that it timed out.
      if (!fault.status) {
        EXPECT_TRUE(error_text(answer.error()).ends_with("operation timed out")) << error_text(answer.error());
      }
      // Compares the whole cached payload, so a change to some other track or playlist would be
      // noticed too.
      EXPECT_EQ(cached(), before);
      // Status 0 lifts the refusal. Without this and the line after it, a fault would carry over
      // into the next pair, and the time-out row would meet the 503 of the row before.
      for (const char* method : op.methods) edits.refuse(method, op.route, 0);
      server.clear_knob(op.route);
    }
  }
  // Refused credentials: nothing goes through, whatever the edit.
  settings.tessan_backend_password = "wrong";
  for (const Operation& op : operations) {
    const auto answer = op.edit(*access());
    ASSERT_FALSE(answer);
    EXPECT_TRUE(error_text(answer.error()).starts_with("Tessan backend authentication failed"))
        << op.name << ": " << error_text(answer.error());
  }
  EXPECT_EQ(cached(), before);
}

TEST_F(ServerEditsTest, ACreateWhoseAnswerIsCutOrNoArrayFailsWithItsReason) {
  // The last two answers carry status 201, so the failure comes from the body: an object where an
  // array is needed, then no text at all. A success status alone does not make a create succeed.
  const struct {
    Knob knob;
    std::string text;
  } cases[] = {
      {Knob::broken(Delivery::cut_midway),
       "Unable to reach Tessan backend route /api/playlists\nerror reading response body: unexpected eof"},
      {Knob::answer(201, R"({"id":"p1"})"), "Tessan backend returned unreadable JSON for /api/playlists\n"},
      {Knob::answer(201, ""), "Tessan backend returned unreadable JSON for /api/playlists\nEOF while parsing"},
  };
  for (const auto& c : cases) {
    server.set_knob("/api/playlists", c.knob);
    const auto created = access()->create_playlist("Mix", {kT1}, std::nullopt);
    ASSERT_FALSE(created);
    EXPECT_TRUE(error_text(created.error()).starts_with(c.text)) << error_text(created.error());
  }
}

TEST_F(ServerEditsTest, ASavedEditWhoseReloadFailsIsReportedAsSaved) {
  // Set after the load in SetUp, so the edit itself goes through and only the reload that follows
  // it fails.
  server.set_knob("/api/tessan/desktop/bootstrap", Knob::error(503, "Reloading"));
  const auto rated = access()->set_track_rating(kT1, 4);
  ASSERT_TRUE(rated) << error_text(rated.error());
  bool shown = false;
  // With no reloaded library to answer with, the answer still has to show the new rating, or the
  // page would appear to have lost a saved change.
  for (const Track& track : rated->library.tracks) shown = shown || (track.path == kT1 && track.rating == 4);
  EXPECT_TRUE(shown);

  const auto created = access()->create_playlist("Mix", {kT1}, std::nullopt);
  ASSERT_TRUE(created) << error_text(created.error());
  // The failed reload must not lead to the create being sent again, which would make a second
  // playlist.
  EXPECT_EQ(requests_to("POST", "/api/playlists"), 1u);
  const auto seen = notices_seen();
  // One notice for the rating and one for the create. They are read without polling, so a blocking
  // edit has to give its notice before it returns.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_TRUE(seen[1].starts_with(
      R"(backend-edit-notice {"message":"Saved on the Tessan backend, but the library could not be reloaded: )"
      R"(Tessan backend request failed. [route=/api/tessan/desktop/bootstrap; status=503)"))
      << seen[1];
  EXPECT_TRUE(seen[1].ends_with(R"(,"libraryChanged":false})")) << seen[1];
}

// The answer does not wait for the cached copy: it is written afterwards, in
// the order of the answers, and a write that fails is told to the page with
// the store's text while the saved change stays answered.
TEST_F(ServerEditsTest, TheCachedCopyIsWrittenAfterTheAnswerAndItsFailureIsTold) {
  // Three edits follow each other without a wait between them; were their cache writes to land out
  // of order, an older rating could end up in the store.
  for (const std::int64_t stars : {1, 2, 3}) ASSERT_TRUE(access()->set_track_rating(kT1, stars));
  EXPECT_EQ(cached_track(kT1).rating, 3);

  // The trigger makes SQLite itself abort an update of the cache table, so the failure takes the
  // same path as a real one. It fires on updates only and so relies on the row that the earlier
  // loads stored.
  const auto refuse = [&](bool on) {
    auto connection = MUST(db::open_database(store.db_path()));
    ASSERT_TRUE(on ? connection.execute_batch("CREATE TRIGGER refuse_cache BEFORE UPDATE ON backend_bootstrap_cache "
                                              "BEGIN SELECT RAISE(ABORT, 'the disk is full'); END")
                   : connection.execute_batch("DROP TRIGGER refuse_cache"));
  };
  refuse(true);
  const auto rated = access()->set_track_rating(kT1, 5);
  ASSERT_TRUE(rated) << error_text(rated.error());
  bool shown = false;
  for (const Track& track : rated->library.tracks) shown = shown || (track.path == kT1 && track.rating == 5);
  EXPECT_TRUE(shown);
  // The write comes after the answer, so its failure may not have been told yet when the edit
  // returns.
  ASSERT_TRUE(eventually([&] { return !notices_seen().empty(); }));
  // The whole list is compared, which also shows that the three writes before the trigger gave no
  // notice.
  EXPECT_EQ(notices_seen(),
            std::vector<std::string>{R"(backend-edit-notice {"message":"the disk is full","libraryChanged":false})"});
  // The trigger lives in the store and not in a connection, so it has to be dropped explicitly.
  refuse(false);
  EXPECT_EQ(cached_track(kT1).rating, 3) << "the failed write left the cache as it was";
}

TEST_F(ServerEditsTest, ACutReloadAfterASavedChangeIsStillSaved) {
  server.set_knob("/api/tessan/desktop/bootstrap", Knob::broken(Delivery::cut_midway));
  const auto favourite = access()->set_track_favorite(kT2, true);
  ASSERT_TRUE(favourite) << error_text(favourite.error());
  // Asks the fake server for its own record, as the answer alone could show a change that never
  // arrived.
  EXPECT_EQ(json::parse(edits.track_json("t00101"))["is_favorite"], true);
  ASSERT_EQ(notices_seen().size(), 1u);
  // The notice is JSON, where a line break is written as a backslash and an n. The doubled
  // backslash in this literal matches those two characters.
  EXPECT_NE(notices_seen()[0].find("Unable to reach Tessan backend route /api/tessan/desktop/bootstrap\\n"
                                   "error reading response body: unexpected eof"),
            std::string::npos)
      << notices_seen()[0];
}

// A list edit reads the playlist from the server first; when that read is
// cut off, nothing is written.
TEST_F(ServerEditsTest, AListEditWhoseReadIsCutSendsNothing) {
  ASSERT_TRUE(access()->create_playlist("Mix", {kT1}, std::nullopt));
  // The same cut read as in the test before, but here it comes ahead of the write. Nothing was
  // saved, so the edit fails instead of answering with a notice.
  server.set_knob("/api/tessan/desktop/bootstrap", Knob::broken(Delivery::cut_midway));
  const auto appended = access()->append_tracks_to_playlist("p1", {kT2});
  ASSERT_FALSE(appended);
  EXPECT_TRUE(
      error_text(appended.error()).starts_with("Unable to reach Tessan backend route /api/tessan/desktop/bootstrap\n"))
      << error_text(appended.error());
  EXPECT_EQ(requests_to("PATCH", "/api/playlists/p1"), 0u);
}

// --- Album edits -----------------------------------------------------------------------------

TEST_F(ServerEditsTest, AnAlbumGenreAnswersFromTheCacheAndReachesTheServerInTheBackground) {
  // The blanks around the genre are there to tell the two copies apart: the answer built from the
  // cache has them trimmed, while the request to the server keeps them.
  const auto saved = access()->save_album_genre("Album 001", std::nullopt, {kT1, kT2, kT3}, " Rock ",
                                                MetadataEditMode::write_to_files);
  ASSERT_TRUE(saved) << error_text(saved.error());
  for (const Track& track : saved->library.tracks) {
    if (track.album == "Album 001") {
      EXPECT_EQ(track.genre, "Rock");
    }
  }
  // The edit has already answered by now, so the request is waited for; looking once could come
  // too early.
  ASSERT_TRUE(eventually([&] { return requests_to("POST", "/api/albums/genre") == 1; }));
  EXPECT_EQ(last_edit().body, R"({"id":"a001","genre":" Rock ","mode":"write_to_files"})");
  // The reload after it is cached: the server's text, untrimmed.
  EXPECT_TRUE(eventually([&] { return cached_track(kT1).genre == " Rock "; }));
}

TEST_F(ServerEditsTest, SourceTagsAreSentAsKeysAndMarkVinyl) {
  // Only kT1 and kT2 are listed. The album is found on the server by title and artist, and the
  // request names it by id without listing tracks.
  const auto saved = access()->save_album_source_tags("Album 001", "Artist 01", {kT1, kT2}, {"vinyl-rip", "lp"},
                                                      MetadataEditMode::tessan_only);
  ASSERT_TRUE(saved) << error_text(saved.error());
  for (const Track& track : saved->library.tracks) {
    // The answer comes from the cached copy, so the vinyl flag has to be worked out here from the
    // tags before the server has seen them.
    if (track.path == kT1) {
      EXPECT_TRUE(track.is_vinyl_rip);
    }
  }
  ASSERT_TRUE(eventually([&] { return requests_to("POST", "/api/albums/source-tags") == 1; }));
  EXPECT_EQ(last_edit().body, R"({"id":"a001","sourceTags":["vinyl-rip","lp"],"mode":"tessan_only"})");
  // The write-back ends with its reload, before the store goes away.
  ASSERT_TRUE(eventually([&] { return requests_to("GET", "/api/tessan/desktop/bootstrap") == 2; }));
  // The count shows that the reload was asked for, not that its answer has been stored. The pause
  // gives the background job time to finish with the store and settings.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
}

TEST_F(ServerEditsTest, ARefusedWriteBackIsToldToThePageAndTheCacheReturnsToTheServersState) {
  edits.refuse("POST", "/api/albums/genre", 500, "Disk full");
  const auto saved = access()->save_album_genre("Album 001", std::nullopt, {kT1}, "Rock",
                                                MetadataEditMode::tessan_only);
  ASSERT_TRUE(saved) << error_text(saved.error());
  // The cache takes the new genre before the server has agreed to it, which is why a refusal has
  // to bring the old one back.
  EXPECT_EQ(cached_track(kT1).genre, "Rock");
  ASSERT_TRUE(eventually([&] { return !notices_seen().empty(); }));
  const std::string notice = notices_seen()[0];
  EXPECT_TRUE(notice.starts_with(R"(backend-edit-notice {"message":"The album genre of \"Album 001\" was not saved)"
                                 R"( on the Tessan backend: Tessan backend request failed. [route=/api/albums/genre;)"))
      << notice;
  // True here because the cached library was replaced after the edit had answered, so what the
  // page shows is out of date.
  EXPECT_TRUE(notice.ends_with(R"(,"libraryChanged":true})")) << notice;
  // Checked without polling, so the cache has to be restored before the notice goes out. A page
  // that reloads on the notice then reads "Ambient", the server's genre.
  EXPECT_EQ(cached_track(kT1).genre, "Ambient");
}

TEST_F(ServerEditsTest, AWriteBackTakenByTheServerIsToldAsSavedWhenItsReloadFails) {
  // The album list and the genre route still answer, so the write is taken and just the reload
  // after it fails.
  server.set_knob("/api/tessan/desktop/bootstrap", Knob::error(503, "scan in progress"));
  ::testing::internal::CaptureStderr();
  const auto saved = access()->save_album_genre("Album 001", std::nullopt, {kT1}, "Rock",
                                                MetadataEditMode::tessan_only);
  ASSERT_TRUE(saved) << error_text(saved.error());
  ASSERT_TRUE(eventually([&] { return !notices_seen().empty(); }));
  // The capture ends once the notice is seen, so the line on stderr has to be printed before the
  // notice is given.
  const std::string printed = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(requests_to("POST", "/api/albums/genre"), 1u);
  const std::string notice = notices_seen()[0];
  EXPECT_TRUE(
      notice.starts_with(R"(backend-edit-notice {"message":"The album genre of \"Album 001\" was saved on the )"
                         R"(Tessan backend, but the library could not be reloaded: Tessan backend request failed.)"))
      << notice;
  // False, since no newer library reached the cache and there is nothing for the page to fetch.
  EXPECT_TRUE(notice.ends_with(R"(,"libraryChanged":false})")) << notice;
  EXPECT_TRUE(
      printed.starts_with("Failed to save backend album genre in the background: Tessan backend request failed."))
      << printed;
  // The page keeps the edit it shows.
  EXPECT_EQ(cached_track(kT1).genre, "Rock");
}

TEST_F(ServerEditsTest, AlbumEditsBeforeTheCacheOrForOtherTracksAreRefused) {
  EXPECT_EQ(access()
                ->save_album_genre("Album 001", std::nullopt, {}, "Rock", MetadataEditMode::tessan_only)
                .error()
                .outermost(),
            "No tracks were provided for this album edit");
  // The list is not empty, but none of its paths is in the cached library, which gives a different
  // error from the one above.
  EXPECT_EQ(access()
                ->save_album_genre("Album 001", std::nullopt, {"/music/x.flac"}, "Rock", MetadataEditMode::tessan_only)
                .error()
                .outermost(),
            "No cached tracks were found for this album edit");
  // The stored library was loaded for another user name, so it no longer matches the settings and
  // the edit is refused before the tracks are looked at.
  settings.tessan_backend_username = "someone else";
  EXPECT_EQ(access()
                ->save_album_source_tags("Album 001", std::nullopt, {kT1}, {}, MetadataEditMode::tessan_only)
                .error()
                .outermost(),
            "Dusklane Audio Library's backend library cache is out of date. Please let the backend refresh finish, "
            "then try again.");
  // Covers both album routes, as a refused edit must not leave a write-back running in the
  // background.
  EXPECT_EQ(requests_to("POST", "/api/albums/genre") + requests_to("POST", "/api/albums/source-tags"), 0u);
}

// Write-backs of one album wait for each other: the second asks for the
// album list only after the first wrote.
TEST_F(ServerEditsTest, WriteBacksOfOneAlbumRunInOrder) {
  // The delay opens a window for the jobs to overlap. If they did not wait for each other, the
  // second list request would arrive during the first one's 300 ms and the order would read GET,
  // GET, POST, POST.
  server.set_knob("/api/albums", Knob::delayed(std::chrono::milliseconds(300)));
  std::mutex done_mutex;
  std::condition_variable done_changed;
  int done = 0;
  for (const char* genre : {"First", "Second"}) {
    // Scheduled directly and not through save_album_genre, because only this call takes a callback
    // that tells when a job is done.
    AlbumWriteBack job{
        store.db_path(), settings,
        AlbumEdit{"Album 001", std::nullopt, {kT1}, MetadataEditMode::tessan_only, AlbumEdit::Genre{genre}},
        LoadCoordination{order, {}}, clients};
    // The callback refers to locals of this test, so the test has to wait for both jobs before it
    // ends.
    schedule_album_write_back(std::move(job), [&] {
      std::lock_guard lock(done_mutex);
      ++done;
      done_changed.notify_all();
    });
  }
  std::unique_lock lock(done_mutex);
  // The count is tested under the lock before waiting, so callbacks that ran earlier are not
  // missed.
  ASSERT_TRUE(done_changed.wait_for(lock, std::chrono::seconds(20), [&] { return done == 2; }));
  std::vector<std::string> order_seen;
  for (const auto& request : server.requests()) {
    // Leaves out the bootstrap loads, which come from SetUp and from the reloads and say nothing
    // about the order of the writes.
    if (request.target == "/api/albums" || request.target == "/api/albums/genre") {
      order_seen.push_back(request.method + " " + request.target);
    }
  }
  EXPECT_EQ(order_seen, (std::vector<std::string>{"GET /api/albums", "POST /api/albums/genre", "GET /api/albums",
                                                  "POST /api/albums/genre"}));
  // The later edit must also win in the store, so the first job's reload may not overwrite the
  // second's.
  EXPECT_EQ(cached_track(kT1).genre, "Second");
}

// --- Album choice ------------------------------------------------------------------------------

TEST(AlbumMatches, TitleAndArtistTrimmedWithAsciiCaseOnly) {
  // The second field is absent, so the third gives the title, and it matches after trimming and
  // with the case ignored.
  const RawSubsonicAlbum lanterns{"1", std::nullopt, " Night Trains ", std::nullopt, "THE LANTERNS"};
  // The second field is present but empty and still wins over the third. The title "X" therefore
  // does not match, while " ", which trims to nothing, does.
  const RawSubsonicAlbum empty_name{"2", "", "X", std::nullopt, std::nullopt};
  // Folding stops at ASCII, so a capital and a small o with umlaut stay different letters.
  const RawSubsonicAlbum umlaut{"3", "\u00d6lmaa", std::nullopt, std::nullopt, std::nullopt};
  struct Case {
    // A reference, so the albums above have to outlive the table.
    const RawSubsonicAlbum& album;
    const char* title;
    std::optional<std::string> artist;
    bool matches;
  };
  // A blank artist counts as none given and matches on the title alone. Blanks inside a title are
  // not collapsed, so two spaces do not match one.
  const std::vector<Case> cases = {
      {lanterns, "night trains", "The Lanterns", true},
      {lanterns, "Night Trains", std::nullopt, true},
      {lanterns, "Night Trains", "  ", true},
      {lanterns, "Night Trains", "The Lanterns Trio", false},
      {lanterns, "Night  Trains", std::nullopt, false},
      {empty_name, "X", std::nullopt, false},
      {empty_name, " ", std::nullopt, true},
      {empty_name, "X", "Anyone", false},
      {umlaut, "\u00f6lmaa", std::nullopt, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(album_matches(c.album, c.title, c.artist), c.matches) << c.title << " / " << c.artist.value_or("-");
  }
}

// Two albums share a title; the edit goes to the one holding its tracks,
// and is refused rather than guessed when that cannot be told.
class AlbumChoiceTest : public ServerEditsTest {
 protected:
  void SetUp() override {
    // Runs first, so that the routes below are put in place after the library has been loaded and
    // cached.
    ServerEditsTest::SetUp();
    // The first two albums both match "Hits" by "Band", one through its name and the other through
    // a title with other case and a trailing blank. The third shares only the artist.
    server.on("GET", "/api/albums",
              fakes::Reply::json(200, R"([{"id":"x 1","name":"Hits","artist":"Band"},)"
                                      R"({"id":"x2","title":"hits ","artist":"band"},)"
                                      R"({"id":"x3","name":"Other","artist":"Band"}])"));
    server.on("GET", "/api/album/:id", [](const fakes::RecordedRequest& request, const fakes::RouteParams&) {
      // Targets are compared as sent, so "x 1" arrives as x%201 and falls to the other answer,
      // which holds s1.
      const bool second = request.target == "/api/album/x2";
      return fakes::Reply::json(
          200, second ? R"({"album":{"song":[{"id":"s3"},{"id":"s4"}]}})" : R"({"album":{"song":[{"id":"s1"}]}})");
    });
  }

  // Title and artist are fixed here, so the references alone decide between the two albums.
  Result<RawSubsonicAlbum> choose(const std::vector<std::string>& references) {
    auto target = EditTarget::open(settings, *clients);
    EXPECT_TRUE(target);
    return select_backend_album(*target, "Hits", "Band", references);
  }
};

TEST_F(AlbumChoiceTest, TheAlbumHoldingTheTracksIsChosenByItsId) {
  // s4 is listed only in the details of x2, the second match, so taking the first album of that
  // title would fail.
  const auto chosen = choose({"tessan-track:s4"});
  ASSERT_TRUE(chosen) << error_text(chosen.error());
  EXPECT_EQ(chosen->id, "x2");
  // Both details asked for, the first by its encoded id.
  EXPECT_EQ(requests_to("GET", "/api/album/x%201"), 1u);
  EXPECT_EQ(requests_to("GET", "/api/album/x2"), 1u);
}

TEST_F(AlbumChoiceTest, AnAlbumThatCannotBeToldIsRefused) {
  // s9 is in neither album, so knowing the title is not enough to pick one.
  const auto unknown = choose({"tessan-track:s9"});
  ASSERT_FALSE(unknown);
  EXPECT_EQ(error_text(unknown.error()), "No Tessan backend album named \"Hits\" by \"Band\" holds the edited tracks");
  // A local path yields no server id, which leaves two albums and nothing to tell them apart by.
  const auto ambiguous = choose({"/music/local.flac"});
  ASSERT_FALSE(ambiguous);
  EXPECT_TRUE(error_text(ambiguous.error()).starts_with("Several Tessan backend albums are named \"Hits\""));
  auto target = EditTarget::open(settings, *clients);
  ASSERT_TRUE(target);
  const auto missing = select_backend_album(*target, "Nothing", std::nullopt, {});
  ASSERT_FALSE(missing);
  EXPECT_EQ(error_text(missing.error()), "Album not found in Tessan backend");
  // No detail is needed when no track is listed.
  EXPECT_EQ(requests_to("GET", "/api/album/x2"), 1u);
}

TEST(PlaylistEntries, MovesAndRemovesByIndex) {
  struct Case {
    std::uint64_t from, to;
    std::vector<std::string> expected;
  };
  // The destination is the index in the finished list, after the entry was taken out. Moving 0 to
  // 2 takes A from A B C D and puts it at index 2 of B C D, which gives B C A D.
  for (const Case& c :
       std::vector<Case>{{0, 2, {"B", "C", "A", "D"}}, {3, 1, {"A", "D", "B", "C"}}, {2, 2, {"A", "B", "C", "D"}}}) {
    std::vector<std::string> list{"A", "B", "C", "D"};
    ASSERT_TRUE(move_playlist_entry(list, c.from, c.to));
    EXPECT_EQ(list, c.expected) << c.from << "->" << c.to;
  }
  std::vector<std::string> one{"A"};
  // With one entry only index 0 exists; the end of the list is not a valid destination.
  EXPECT_FALSE(move_playlist_entry(one, 0, 1));
  std::vector<std::string> repeated{"A", "B", "A"};
  // Removal goes by index and not by value, so of the two A entries the last one goes and the
  // first stays.
  ASSERT_TRUE(remove_playlist_entry(repeated, 2));
  EXPECT_EQ(repeated, (std::vector<std::string>{"A", "B"}));
  std::vector<std::string> empty;
  EXPECT_FALSE(remove_playlist_entry(empty, 0));
}

}  // namespace
}  // namespace dusklane::server
