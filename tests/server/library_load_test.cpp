// Loading the server's library: the live load against the fake server (its
// order, its counts, each way of failing), the cached copy and which
// settings it belongs to, and the order of two loads at once.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "db/backend_cache.hpp"
#include "db/settings.hpp"
#include "fakes/server/fake_server_library.hpp"
#include "net/http/http_test_support.hpp"
#include "net/http/transport_error.hpp"
#include "server/library_load.hpp"
#include "server/server_test_support.hpp"

namespace dusklane::server {
namespace {

using fakes::Delivery;
using fakes::FakeLibraryServer;
using fakes::FakeServerLibrary;
using fakes::Knob;
using net::http::ClientKind;
using net::http::testing_support::make_scaled_client;

constexpr const char* kBootstrapRoute = "/api/tessan/desktop/bootstrap";
// For a server that answered with something that is not a library. kUnreachable covers a
// connection that failed, even after the answer had begun.
constexpr const char* kUnreadable = "Tessan backend returned unreadable JSON for /api/tessan/desktop/bootstrap";
constexpr const char* kUnreachable = "Unable to reach Tessan backend route /api/tessan/desktop/bootstrap";

// The loads take the settings and both clients straight from these members, so a test changes its
// conditions by assigning to them before it calls load().
class LibraryLoadTest : public ::testing::Test {
 protected:
  Result<BootstrapPayload> load() { return load_backend_bootstrap(settings, probe_client, library_client); }
  // The comparison adds 1 for a match and 0 otherwise. It looks at the path, so a query would make
  // no difference.
  std::size_t requests_to(const std::string& path) const {
    std::size_t count = 0;
    for (const auto& request : server.requests()) count += request.path == path;
    return count;
  }

  FakeLibraryServer server;
  // 30 albums of 10 tracks make the 300 tracks that the tests count.
  FakeServerLibrary library{server, {.albums = 30, .tracks_per_album = 10}, {}};
  AppSettings settings = testing::settings_for(server);
  // The second argument divides the client's time bounds: 10 leaves a tenth, 100 a hundredth. That
  // is what lets the stalled cases time out quickly.
  net::http::Client probe_client = make_scaled_client(ClientKind::status_probe, 10);
  net::http::Client library_client = make_scaled_client(ClientKind::library_load, 100);
};

TEST_F(LibraryLoadTest, LoadsTheWholeLibraryInPathOrderWithTheServersCounts) {
  const auto payload = load();
  ASSERT_TRUE(payload) << payload.error().full_text();
  ASSERT_EQ(payload->library.tracks.size(), 300u);
  EXPECT_EQ(payload->library.track_count, 300u);
  EXPECT_EQ(payload->library.album_count, 30u);
  EXPECT_EQ(payload->library.artist_count, 10u);
  EXPECT_TRUE(std::is_sorted(payload->library.tracks.begin(), payload->library.tracks.end(),
                             [](const Track& a, const Track& b) { return a.path < b.path; }));
  EXPECT_EQ(payload->library.tracks.front().path, "tessan-track:t00000");
  EXPECT_EQ(payload->settings, settings);
  EXPECT_EQ(payload->source_tag_options, default_source_tag_options());
  ASSERT_TRUE(payload->library_change);
  EXPECT_EQ(payload->library_change->version, 1);
  // One probe, then the library; the password goes only into the header.
  const auto requests = server.requests();
  // The exact count matters: a second probe or a repeated library request would fail here.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].path, "/api/tessan/status");
  EXPECT_EQ(requests[1].path, kBootstrapRoute);
  EXPECT_EQ(requests[1].header("Authorization"), server.authorization());
}

TEST_F(LibraryLoadTest, SendsNothingWithoutAUsableAddress) {
  // Local-folder mode is refused even with a working address, unlike the collection calls, which
  // run in that mode. An address that is not HTTP and one of blanks give the same text.
  for (const auto& [source, address] : {std::pair{LibrarySource::local_folders, server.origin()},
                                        std::pair{LibrarySource::tessan_backend, std::string("ftp://nas")},
                                        std::pair{LibrarySource::tessan_backend, std::string("   ")}}) {
    settings.library_source = source;
    settings.tessan_backend_url = address;
    const auto payload = load();
    ASSERT_FALSE(payload);
    EXPECT_EQ(payload.error().outermost(), "Dusklane Audio Library backend URL is not configured") << address;
  }
  EXPECT_TRUE(server.requests().empty());
}

// The probe succeeds and its answer says "enabled":false, so the load has to stop between the two
// requests.
TEST_F(LibraryLoadTest, ADisabledServerIsNotAskedForItsLibrary) {
  server.set_status_json(R"({"enabled":false,"scanning":true,"rootsConfigured":0})");
  const auto payload = load();
  ASSERT_FALSE(payload);
  EXPECT_EQ(payload.error().outermost(), "The configured Tessan backend is not enabled for local library mode");
  EXPECT_EQ(requests_to(kBootstrapRoute), 0u);
}

TEST_F(LibraryLoadTest, GivesOneTextPerWayOfFailing) {
  // A body that breaks off or stalls counts as unreachable although the head arrived, while any
  // complete answer, even a 503, leaves the server online. JSON without its "library" key is
  // unreadable, not an empty library. The redirect is reported as a failure with status 302
  // instead of being followed.
  const struct {
    const char* what;
    Knob knob;
    std::vector<std::string> parts;  // the first starts the text, the others are in it
    bool offline;                    // a server not reached: server mode goes offline
  } cases[] = {
      {"html page", Knob::html(200, "<html><body>Sign in</body></html>"), {kUnreadable}, false},
      {"cut body",
       Knob::broken(Delivery::cut_midway),
       {kUnreachable, "\nerror reading response body: unexpected eof"},
       true},
      {"no library key", Knob::answer(200, R"({"playlists":[],"playback_session":{}})"), {kUnreadable}, false},
      {"refused credentials",
       Knob::error(401, "Invalid username or password"),
       {"Tessan backend authentication failed.", "route=/api/tessan/desktop/bootstrap; status=401 Unauthorized"},
       false},
      {"busy",
       Knob::error(503, "scan in progress", std::nullopt, "120"),
       {"Tessan backend", "status=503 Service Unavailable", "Retry-After=120", "scan in progress"},
       false},
      {"redirect",
       Knob::redirect("http://127.0.0.1:1/elsewhere"),
       {"Tessan backend request failed.", "status=302"},
       false},
      {"stalled", Knob::broken(Delivery::stall), {kUnreachable, "operation timed out"}, true},
      {"stalled body", Knob::broken(Delivery::stall_after_head), {kUnreachable, "operation timed out"}, true},
  };
  for (const auto& c : cases) {
    // The knob is on the library route only, so the status probe passes and each failure comes
    // from the second request.
    server.set_knob(kBootstrapRoute, c.knob);
    const auto payload = load();
    ASSERT_FALSE(payload) << c.what;
    EXPECT_EQ(net::http::is_connectivity_failure(payload.error()), c.offline) << c.what;
    const std::string message = payload.error().outermost();
    EXPECT_TRUE(message.starts_with(c.parts.front())) << c.what << ": " << message;
    for (const std::string& part : c.parts)
      EXPECT_NE(message.find(part), std::string::npos) << c.what << ": " << message;
    // No failure may carry the password, so the full text with all its causes is searched, not
    // just the outermost message.
    EXPECT_EQ(payload.error().full_text().find(*settings.tessan_backend_password), std::string::npos) << c.what;
  }
}

// Before any answer: a closed port, and a server that speaks no TLS asked over it.
TEST_F(LibraryLoadTest, AServerNotReachedIsAConnectivityFailureWhateverStoppedIt) {
  // Unscaled: the handshake counts towards the connect bound, and a busy
  // machine can take longer than a tenth of it to answer the hello.
  probe_client = make_scaled_client(ClientKind::status_probe, 1);
  // The part from the last colon on, colon included: an origin ending in ":8080" gives ":8080".
  // rfind is needed because the first colon belongs to "http:".
  const std::string port = server.origin().substr(server.origin().rfind(':'));
  // The first address has no listener. The second is the running fake server, asked over TLS
  // although it speaks plain HTTP, so the connection opens and the handshake fails.
  for (const auto& [address, reason] : {std::pair{std::string("http://127.0.0.1:9"), "connection refused"},
                                        std::pair{"https://127.0.0.1" + port, "TLS handshake failed"}}) {
    settings.tessan_backend_url = address;
    const auto payload = load();
    ASSERT_FALSE(payload) << address;
    EXPECT_TRUE(net::http::is_connectivity_failure(payload.error())) << payload.error().full_text();
    // The probe asked first.
    EXPECT_TRUE(payload.error().outermost().starts_with("Unable to reach Tessan backend route /api/tessan/status"))
        << payload.error().full_text();
    EXPECT_NE(payload.error().full_text().find(reason), std::string::npos) << payload.error().full_text();
  }
}

// Normalizing changes the answer in place. Paths compare by their bytes, so capitals come before
// small letters: b, B, a, B becomes B, B, a, b.
TEST(NormalizeBootstrap, OrdersTracksAndRepairsTheSession) {
  RawDesktopBootstrap answer;
  for (const char* path : {"b", "B", "a", "B"}) answer.library.tracks.list.push_back(Track{.id = path, .path = path});
  // Marks the later of the two equal paths, so that the test can tell whether they kept their
  // order.
  answer.library.tracks.list.edit(3).title = "second B";
  answer.library.track_count = 99;  // as sent, not recounted
  // The base queue is left empty and must be filled from this one. Index 7 is past the end of
  // three entries and is pulled back to the last, 2; the negative position becomes 0.
  answer.playback_session.queue_paths = {"x", "y", "z"};
  answer.playback_session.current_index = 7;
  answer.playback_session.position_seconds = -4.5;
  normalize_backend_bootstrap(answer);
  std::vector<std::string> order;
  for (const Track& track : answer.library.tracks.list) order.push_back(track.path);
  EXPECT_EQ(order, (std::vector<std::string>{"B", "B", "a", "b"}));
  EXPECT_EQ(answer.library.tracks.list[1].title, "second B");  // stable
  EXPECT_EQ(answer.library.track_count, 99u);
  EXPECT_EQ(answer.playback_session.base_queue_paths, answer.playback_session.queue_paths);
  EXPECT_EQ(answer.playback_session.current_index, 2u);
  EXPECT_EQ(answer.playback_session.position_seconds, 0.0);

  // With an empty queue there is no last entry, so the index must become 0; size minus one would
  // wrap round to a huge number. NaN needs care of its own, as a plain "less than zero" test is
  // false for it.
  RawDesktopBootstrap empty;
  empty.playback_session.current_index = 3;
  empty.playback_session.position_seconds = std::nan("");
  normalize_backend_bootstrap(empty);
  EXPECT_EQ(empty.playback_session.current_index, 0u);
  EXPECT_EQ(empty.playback_session.position_seconds, 0.0);
}

// A long list in a scrambled order, with repeated paths: long chains of
// moves, and equal paths keep the server's order.
TEST(NormalizeBootstrap, OrdersALongScrambledListStably) {
  RawDesktopBootstrap answer;
  for (std::size_t i = 0; i < 2000; ++i) {
    // 613 is prime and does not divide 7919, so any 613 entries in a row use every key once. Over
    // 2000 entries, 161 keys occur four times and the others three times. The first keys are 0,
    // 563 and 513.
    const std::size_t key = (i * 7919) % 613;  // every path several times, scattered
    // The id records the original position, so tracks with equal paths still differ and a swap
    // between them shows. Paths sort as text, which puts key 10 before key 9.
    answer.library.tracks.list.push_back(Track{.id = std::to_string(i), .path = "tessan-track:" + std::to_string(key)});
  }
  // Copied before the call, because normalizing reorders the answer's own list.
  std::vector<Track> expected(answer.library.tracks.list.begin(), answer.library.tracks.list.end());
  std::stable_sort(expected.begin(), expected.end(), [](const Track& a, const Track& b) { return a.path < b.path; });
  normalize_backend_bootstrap(answer);
  EXPECT_EQ(answer.library.tracks.list, TrackList(expected));
  normalize_backend_bootstrap(answer);  // in order already: left as it is
  EXPECT_EQ(answer.library.tracks.list, expected);
}

// The cache belongs to a server and a user, compared after trimming blanks and the final slash;
// otherwise the text must be the same. The password plays no part, so changing it does not cost
// the user the cached library.
TEST(CachedLibrary, BelongsToTheSameAddressAndUser) {
  const auto with = [](LibrarySource source, std::optional<std::string> url, std::optional<std::string> user) {
    AppSettings s;
    s.library_source = source;
    s.tessan_backend_url = std::move(url);
    s.tessan_backend_username = std::move(user);
    return s;
  };
  const auto server = LibrarySource::tessan_backend;
  const AppSettings cached = with(server, "http://nas.lan:4533/", "ann");
  const struct {
    const char* what;
    AppSettings current;
    bool matches;
  } cases[] = {
      {"same", with(server, "http://nas.lan:4533/", "ann"), true},
      {"slash and blanks differ", with(server, "  http://nas.lan:4533 ", " ann "), true},
      {"only the password changed",
       [&] {
         AppSettings s = with(server, "http://nas.lan:4533", "ann");
         s.tessan_backend_password = "new";
         return s;
       }(),
       true},
      {"another user", with(server, "http://nas.lan:4533", "bob"), false},
      {"letter case is not folded", with(server, "http://NAS.lan:4533", "ann"), false},
      {"another port", with(server, "http://nas.lan:4534", "ann"), false},
      {"local folders", with(LibrarySource::local_folders, "http://nas.lan:4533", "ann"), false},
      {"no user", with(server, "http://nas.lan:4533", "  "), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cached_backend_bootstrap_matches_settings(cached, c.current), c.matches) << c.what;
  }
  // An address of slashes alone trims down to nothing and equals a missing one, just as an empty
  // user name equals none.
  EXPECT_TRUE(
      cached_backend_bootstrap_matches_settings(with(server, "///", std::nullopt), with(server, std::nullopt, "")));
}

// Adds an empty database to the loading fixture. The loads still use the settings member, so
// nothing is in the store until a test saves or finalizes.
class CachedLibraryStore : public LibraryLoadTest {
 protected:
  testing::TempStore store;
};

TEST_F(CachedLibraryStore, AFinalizedLoadIsTheNextStartsLibrary) {
  auto payload = load();
  ASSERT_TRUE(payload);
  // Changed after the load, so the session found in the database below can only have been written
  // by the finalize call.
  payload->playback_session.queue_paths = {"tessan-track:t00101"};
  // False means that no local session change is waiting to be sent, so the payload's session is
  // the one stored.
  ASSERT_TRUE(finalize_loaded_backend_bootstrap(store.db_path(), *payload, false));
  EXPECT_EQ(db::load_playback_session(store.db_path())->queue_paths, payload->playback_session.queue_paths);

  // The cache never holds the password.
  const auto raw = db::load_backend_bootstrap_cache(store.db_path());
  // Two checks in one: the outer value says that reading worked, the inner one that there is an
  // entry.
  ASSERT_TRUE(raw && *raw);
  EXPECT_FALSE((**raw).settings.tessan_backend_password);

  // A later start with a new password: the cache answers with today's settings.
  AppSettings current = settings;
  current.tessan_backend_password = "changed";
  const auto state = load_cached_backend_bootstrap_state(store.db_path(), current);
  ASSERT_TRUE(state);
  EXPECT_EQ(state->bootstrap.settings, current);
  EXPECT_EQ(state->bootstrap.library.tracks.size(), 300u);
  EXPECT_FALSE(state->startup_notice);
  EXPECT_FALSE(state->offline_mode);

  // The entry is still in the database, but it belongs to another user and must not be handed out.
  current.tessan_backend_username = "someone-else";
  EXPECT_FALSE(load_cached_backend_bootstrap_state(store.db_path(), current));
}

TEST_F(CachedLibraryStore, ALoadKeepsASessionChangeStillWaitingToBeSent) {
  // Stands for a change made on this machine before the load: two queued tracks with the second
  // one current.
  PlaybackSession mine;
  mine.queue_paths = mine.base_queue_paths = {"tessan-track:t00001", "tessan-track:t00002"};
  mine.current_index = 1;
  ASSERT_TRUE(db::save_playback_session(store.db_path(), mine));

  auto payload = load();
  ASSERT_TRUE(payload);
  // True marks the local change as unsent. The stored session then replaces the server's in the
  // returned payload and stays in the database.
  const auto finalized = finalize_loaded_backend_bootstrap(store.db_path(), *payload, true);
  ASSERT_TRUE(finalized);
  EXPECT_EQ(finalized->playback_session.queue_paths, mine.queue_paths);
  EXPECT_EQ(db::load_playback_session(store.db_path())->queue_paths, mine.queue_paths);
  // The library itself is fresh.
  EXPECT_EQ(finalized->library.tracks.size(), 300u);
}

// A load takes its ticket when it starts and offers its result when it finishes. The comparison is
// with what has been stored, not with what has been started: "third" is stored although "fourth"
// is already under way.
TEST(LibraryLoadOrder, TheLaterRequestWins) {
  LibraryLoadOrder order;
  std::vector<std::string> stored;
  const auto older = order.begin();
  const auto newer = order.begin();
  // The newer answer comes back first: the older one is dropped.
  EXPECT_TRUE(order.store_if_newest(newer, [&] { stored.push_back("newer"); }));
  // Besides returning false, the call must not run the function it was given; "older" is missing
  // from the final list.
  EXPECT_FALSE(order.store_if_newest(older, [&] { stored.push_back("older"); }));
  // In order, both are stored and the newer one last.
  const auto third = order.begin();
  const auto fourth = order.begin();
  EXPECT_TRUE(order.store_if_newest(third, [&] { stored.push_back("third"); }));
  EXPECT_TRUE(order.store_if_newest(fourth, [&] { stored.push_back("fourth"); }));
  EXPECT_EQ(stored, (std::vector<std::string>{"newer", "third", "fourth"}));
}

TEST(MapBackendTrack, FillsWhatTheServerLeftOut) {
  // With nothing but an id, the path is the id behind "tessan-track:", and the title falls back to
  // that path. The missing duration stays absent and does not become 0.
  Track bare = map_backend_track(RawSubsonicTrack{.id = "42"});
  EXPECT_EQ(bare.path, "tessan-track:42");
  EXPECT_EQ(bare.title, "tessan-track:42");
  EXPECT_EQ(bare.id, "42");
  EXPECT_FALSE(bare.duration_seconds);
  EXPECT_TRUE(bare.source_tags.empty());
  EXPECT_FALSE(bare.bpm_overridden);
  EXPECT_EQ(bare.play_count, 0);

  // duration takes precedence over duration_seconds, and the result is rounded to the nearest
  // second: 213.5 gives 214 and 2.49 gives 2. Negative values and NaN give 0, and 1e30 gives the
  // largest 64-bit number. The limits have to be applied before the conversion, since converting a
  // double that does not fit the integer type is undefined in C++.
  const struct {
    std::optional<double> duration;
    std::optional<double> duration_seconds;
    std::optional<std::uint64_t> expected;
  } durations[] = {
      {213.5, 999.0, 214},
      {std::nullopt, -4.0, 0},
      {std::nan(""), std::nullopt, 0},
      {2.49, std::nullopt, 2},
      {1e30, std::nullopt, std::numeric_limits<std::uint64_t>::max()},
  };
  for (const auto& d : durations) {
    EXPECT_EQ(
        map_backend_track(RawSubsonicTrack{.id = "1", .duration = d.duration, .duration_seconds = d.duration_seconds})
            .duration_seconds,
        d.expected);
  }
  // Only a missing title is replaced; an empty one that the server did send is kept.
  EXPECT_EQ(map_backend_track(RawSubsonicTrack{.id = "1", .title = ""}).title, "");
}

}  // namespace
}  // namespace dusklane::server
