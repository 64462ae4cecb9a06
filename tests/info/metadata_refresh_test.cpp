// The MusicBrainz half of the album-metadata refresh against a fake release
// service: the searches sent (Lucene phrases, percent-encoded with %20), the
// hits kept, the retrying fetch, and the outcome of a whole refresh.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes/services/fake_release_service.hpp"
#include "info/metadata_refresh.hpp"
#include "info/release_search.hpp"
#include "info/services/service_request.hpp"

namespace dusklane::info {
namespace {

using fakes::FakeAnswer;
using fakes::FakeRelease;
using fakes::FakeReleaseService;
using fakes::FakeSearchHit;

// Queued answers go to requests whose target starts with the given text. This prefix covers every
// search, whatever its query, but not the lookups by id.
constexpr const char* kSearchTarget = "/ws/2/release/?query=";

// The path is built before the title is moved from; the other order would lose the name. No file
// exists at that path. The year 1990 and the local artist names differ from the release's, so an
// override shows which side each value came from.
Track local(std::string title, std::int64_t number, std::uint64_t seconds) {
  Track track;
  track.path = "/music/" + title + ".flac";
  track.title = std::move(title);
  track.artist = "Local Artist";
  track.album_artist = "Local Album Artist";
  track.track_number = number;
  track.duration_seconds = seconds;
  track.year = 1990;
  return track;
}

// Track numbers run from 1 and the disc is left unset, so the tracks line up with the first disc
// of a release.
const std::vector<Track> kAlbum{local("Alpha", 1, 100), local("Beta", 2, 200)};

FakeRelease blue_train(std::string id, std::optional<std::string> artist = "Nina") {
  return FakeRelease{std::move(id),     "Blue Train",
                     std::move(artist), "1957-09-15",
                     "group-1",         {{{"Alpha", 100'000, "Nina & Joe"}, {"Beta", 200'400, std::nullopt}}}};
}

class MusicBrainzRefresh : public ::testing::Test {
 protected:
  // Runs the whole refresh: search, lookups, scoring and overrides. search() below stops after the
  // first step and returns the ids.
  Result<RefreshOutcome> refresh(const std::string& album, const std::optional<std::string>& artist,
                                 const std::vector<Track>& tracks = kAlbum) {
    return refresh_album_metadata(endpoints_, album, artist, tracks);
  }

  Result<std::vector<std::string>> search(std::string_view title, const std::optional<std::string>& artist) {
    const net::http::Client client = MUST(make_refresh_client(endpoints_));
    return search_release_ids(client, endpoints_, title, artist);
  }

  FakeReleaseService service_;
  // Taken from service_, so it must be declared after it.
  ServiceEndpoints endpoints_ = service_.endpoints();
};

// A quote and a backslash each get a backslash in front, so the two characters \" become four
// inside the phrase. Queries go from narrow to wide: one per artist in the given order, then the
// title alone, which is also what remains without artists.
TEST(ReleaseSearchQueries, PhrasesAreEscapedForLucene) {
  EXPECT_EQ(quoted_search_phrase(R"(Say "Hi" \ Bye)"), R"("Say \"Hi\" \\ Bye")");
  EXPECT_EQ(quoted_search_phrase(R"(\")"), R"("\\\"")");
  EXPECT_EQ(release_search_queries("Blue", {"Nina & Joe", "Nina"}),
            (std::vector<std::string>{R"(release:"Blue" AND artist:"Nina & Joe")",
                                      R"(release:"Blue" AND artist:"Nina")", R"(release:"Blue")"}));
  EXPECT_EQ(release_search_queries("Blue", {}), (std::vector<std::string>{R"(release:"Blue")"}));
}

TEST_F(MusicBrainzRefresh, SearchesGoOutEncodedAndKeepEachGoodHitOnce) {
  // A score of 70 is kept and 69 is dropped. Ids are trimmed, so " b " is the same as the "b"
  // found later, and an empty id is dropped in spite of its score of 100.
  service_.add_search(R"(release:"Say \"Hi\" \\ Bye" AND artist:"Nina & Joe")",
                      {{"a", 100}, {" b ", 70}, {"low", 69}, {"", 100}});
  service_.add_search(R"(release:"Say \"Hi\" \\ Bye" AND artist:"Joe")", {{"b", 90}, {"c", 80}});
  const auto ids = search(R"(Say "Hi" \ Bye)", std::string(" Nina & Joe "));
  ASSERT_TRUE(ids) << ids.error().full_text();
  // The order is that of first discovery across the queries: a and b from the first, c from the
  // one for "Joe".
  EXPECT_EQ(*ids, (std::vector<std::string>{"a", "b", "c"}));
  // The credit "Nina & Joe" is tried whole and then by each name, and the title alone comes last,
  // which makes four requests. The searches go on although the first already found ids.
  EXPECT_EQ(
      service_.targets(),
      (std::vector<std::string>{
          "/ws/2/release/?query=release%3A%22Say%20%5C%22Hi%5C%22%20%5C%5C%20Bye%22%20AND%20artist%3A%22Nina%20%26%20Joe%22&fmt=json&limit=8",
          "/ws/2/release/?query=release%3A%22Say%20%5C%22Hi%5C%22%20%5C%5C%20Bye%22%20AND%20artist%3A%22Nina%22&fmt=json&limit=8",
          "/ws/2/release/?query=release%3A%22Say%20%5C%22Hi%5C%22%20%5C%5C%20Bye%22%20AND%20artist%3A%22Joe%22&fmt=json&limit=8",
          "/ws/2/release/?query=release%3A%22Say%20%5C%22Hi%5C%22%20%5C%5C%20Bye%22&fmt=json&limit=8"}));
}

// Blanks count as no artist. Otherwise the query would ask for an empty artist phrase.
TEST_F(MusicBrainzRefresh, ABlankArtistSearchesTheTitleAlone) {
  ASSERT_TRUE(search("Blue", std::string("  ")));
  EXPECT_EQ(service_.searches(), (std::vector<std::string>{R"(release:"Blue")"}));
}

TEST_F(MusicBrainzRefresh, AFailedQueryIsPassedOverWhileAnotherFindsIds) {
  // The 500 uses up the query with the artist, which isn't retried, and the title-only query then
  // gives the id.
  service_.queue_answers(kSearchTarget, {{500, "down"}});
  service_.add_search(R"(release:"Blue")", {{"a", 100}});
  const auto ids = search("Blue", std::string("Nina"));
  ASSERT_TRUE(ids) << ids.error().full_text();
  EXPECT_EQ(*ids, (std::vector<std::string>{"a"}));
}

TEST_F(MusicBrainzRefresh, ThrottledAnswersAreAskedAgainTwice) {
  // Two throttled answers are followed by the registered one, so the search succeeds on its third
  // and last attempt. Both 429 and 503 lead to a retry.
  service_.queue_answers(kSearchTarget, {{429, "slow down"}, {503, "busy"}});
  service_.add_search(R"(release:"Blue")", {{"a", 100}});
  const auto ids = search("Blue", std::nullopt);
  ASSERT_TRUE(ids) << ids.error().full_text();
  EXPECT_EQ(*ids, (std::vector<std::string>{"a"}));
  EXPECT_EQ(service_.searches().size(), 3u);
}

TEST_F(MusicBrainzRefresh, FailedFetchesAreNamedByTheirLabel) {
  struct Case {
    std::vector<FakeAnswer> answers;
    std::size_t attempts;
    std::string text;
  };
  // Only the throttled case uses three attempts, and its text comes from the last answer. With an
  // empty body the message still ends in ": ". The long body is 5 << 20 = 5,242,880 bytes, over
  // the limit of 4,194,304.
  const Case cases[] = {
      {{{429, "a"}, {429, "b"}, {429, "Your requests exceed the allowable rate limit"}},
       3,
       "MusicBrainz release search returned 429 Too Many Requests: Your requests exceed the allowable rate limit"},
      {{{500, "boom"}}, 1, "MusicBrainz release search returned 500 Internal Server Error: boom"},
      {{{599, ""}}, 1, "MusicBrainz release search returned 599 <unknown status code>: "},
      {{{200, "{not json"}}, 1, "MusicBrainz release search returned invalid JSON"},
      {{{200, std::string(5 << 20, ' ')}},
       1,
       "MusicBrainz release search failed: error reading response body: the body exceeds the limit of 4194304 bytes"},
  };
  for (const Case& c : cases) {
    // A new service for each case starts the request count at zero and leaves no queued answers
    // behind.
    FakeReleaseService service;
    service.queue_answers(kSearchTarget, c.answers);
    const ServiceEndpoints endpoints = service.endpoints();
    const net::http::Client client = MUST(make_refresh_client(endpoints));
    const auto ids = search_release_ids(client, endpoints, "Blue", std::nullopt);
    ASSERT_FALSE(ids) << c.text;
    EXPECT_EQ(ids.error().outermost(), c.text);
    EXPECT_EQ(service.searches().size(), c.attempts) << c.text;
  }

  ServiceEndpoints nowhere = endpoints_;
  // Nothing is expected to listen on this port, so the connection itself fails. The outer text is
  // then the bare label, without a status or a cause.
  nowhere.musicbrainz = "http://127.0.0.1:9";
  const net::http::Client client = MUST(make_refresh_client(nowhere));
  const auto ids = search_release_ids(client, nowhere, "Blue", std::nullopt);
  ASSERT_FALSE(ids);
  EXPECT_EQ(ids.error().outermost(), "MusicBrainz release search failed");
}

TEST_F(MusicBrainzRefresh, AClearBestReleaseBecomesOneOverridePerTrack) {
  service_.add_search(R"(release:"Blue Train" AND artist:"Nina")", {{"r1", 100}});
  service_.add_release(blue_train("r1"));
  const auto outcome = refresh("Blue Train", std::string("Nina"));
  ASSERT_TRUE(outcome) << outcome.error().full_text();
  EXPECT_EQ(outcome->status, AlbumMetadataRefreshStatus::matched);
  EXPECT_EQ(outcome->message, "Metadata refreshed from MusicBrainz.");
  EXPECT_EQ(outcome->confidence, 1.0);
  EXPECT_EQ(outcome->release_title, "Blue Train");
  EXPECT_EQ(outcome->release_artist, "Nina");
  EXPECT_EQ(outcome->source_url, "https://musicbrainz.test/release/r1");
  // Title, album, album artist and year come from the release, so 1957 replaces the local 1990.
  // The two empty values are the tempo and the genre, which the release doesn't supply. The
  // recording and track ids end in disc and track number, such as 1-2 for Beta.
  const std::vector<db::TrackMetadataOverride> expected{
      {{"Alpha", "Nina & Joe", "Blue Train", "Nina", 1, 1, std::nullopt, std::nullopt, 1957, "rec-r1-1-1", "trk-r1-1-1",
        "r1", "group-1", 1.0},
       "/music/Alpha.flac"},
      // Without a credit of its own the track keeps the file's artist.
      {{"Beta", "Local Artist", "Blue Train", "Nina", 1, 2, std::nullopt, std::nullopt, 1957, "rec-r1-1-2",
        "trk-r1-1-2", "r1", "group-1", 1.0},
       "/music/Beta.flac"},
  };
  EXPECT_EQ(outcome->overrides, expected);
  EXPECT_EQ(service_.lookups(), (std::vector<std::string>{"r1"}));
}

// None of these outcomes may produce an override. They differ in whether a release was good enough
// to be named in the result.
TEST_F(MusicBrainzRefresh, OutcomesWithoutAClearRelease) {
  struct Case {
    const char* name;
    std::vector<FakeRelease> releases;
    AlbumMetadataRefreshStatus status;
    std::string message;
    bool has_release;
  };
  // The album has two tracks, so releases with three or one can't be paired with it and are left
  // out before any scoring.
  FakeRelease three_tracks = blue_train("r1");
  three_tracks.media[0].push_back({"Gamma", 1000, std::nullopt});
  FakeRelease one_track = blue_train("r1");
  one_track.media[0].pop_back();
  // The track count fits, so this release is scored, but titles and lengths are far off. The
  // result is no_match and still names the release and its confidence.
  FakeRelease unlike = FakeRelease{"r1",         "Green Day",
                                   std::nullopt, std::nullopt,
                                   std::nullopt, {{{"Omega", 5'000, std::nullopt}, {"Psi", 5'000, std::nullopt}}}};
  const Case cases[] = {
      {"nothing found",
       {},
       AlbumMetadataRefreshStatus::no_match,
       "No MusicBrainz release candidates were found for this album.",
       false},
      {"a track more",
       {three_tracks},
       AlbumMetadataRefreshStatus::no_match,
       "No usable MusicBrainz release data was returned for this album.",
       false},
      {"a track fewer",
       {one_track},
       AlbumMetadataRefreshStatus::no_match,
       "No usable MusicBrainz release data was returned for this album.",
       false},
      {"too unlike",
       {unlike},
       AlbumMetadataRefreshStatus::no_match,
       "No confident MusicBrainz match was found for this album.",
       true},
      {"two equally good",
       {blue_train("r1"), blue_train("r2")},
       AlbumMetadataRefreshStatus::ambiguous,
       "Multiple MusicBrainz releases looked similarly plausible, so Dusklane Audio Library left your imported tags "
       "untouched.",
       true},
  };
  for (const Case& c : cases) {
    FakeReleaseService service;
    std::vector<FakeSearchHit> hits;
    // Each hit scores 100, so the search keeps every release and the outcome depends on the
    // comparison with the local tracks. The two equally good releases differ just in their id.
    for (const FakeRelease& release : c.releases) {
      service.add_release(release);
      hits.push_back({release.id, 100});
    }
    service.add_search(R"(release:"Blue Train")", hits);
    const auto outcome = refresh_album_metadata(service.endpoints(), "Blue Train", std::nullopt, kAlbum);
    ASSERT_TRUE(outcome) << c.name << ": " << outcome.error().full_text();
    EXPECT_EQ(outcome->status, c.status) << c.name;
    EXPECT_EQ(outcome->message, c.message) << c.name;
    EXPECT_TRUE(outcome->overrides.empty()) << c.name;
    // Release title, source address and confidence are present together or absent together.
    EXPECT_EQ(outcome->release_title.has_value(), c.has_release) << c.name;
    EXPECT_EQ(outcome->source_url.has_value(), c.has_release) << c.name;
    EXPECT_EQ(outcome->confidence.has_value(), c.has_release) << c.name;
  }
}

TEST_F(MusicBrainzRefresh, EveryTitleVariantIsSearchedAndEachReleaseLookedUpOnce) {
  // The raw string needs the delimiter q because the query contains )" itself, which would end a
  // plain one early.
  service_.add_search(R"q(release:"Blue Train (Deluxe Edition)")q", {{"r1", 100}});
  // The title without its bracketed ending is searched as well, even though the full title already
  // had a hit. r1 turns up in both searches and must be looked up once.
  service_.add_search(R"(release:"Blue Train")", {{"r1", 95}, {"r2", 90}});
  service_.add_release(blue_train("r1"));
  // One track against the album's two makes r2 unusable, so it can't turn the match into an
  // ambiguous one.
  service_.add_release(
      FakeRelease{"r2", "Other", std::nullopt, std::nullopt, std::nullopt, {{{"x", 1, std::nullopt}}}});
  const auto outcome = refresh("Blue Train (Deluxe Edition)", std::nullopt);
  ASSERT_TRUE(outcome) << outcome.error().full_text();
  EXPECT_EQ(outcome->status, AlbumMetadataRefreshStatus::matched);
  EXPECT_EQ(service_.searches(),
            (std::vector<std::string>{R"q(release:"Blue Train (Deluxe Edition)")q", R"(release:"Blue Train")"}));
  EXPECT_EQ(service_.lookups(), (std::vector<std::string>{"r1", "r2"}));
}

TEST_F(MusicBrainzRefresh, ALaterFailureEndsTheRefreshDespiteEarlierCandidates) {
  service_.add_search(R"q(release:"Blue Train (Deluxe Edition)")q", {{"r1", 100}});
  service_.add_release(blue_train("r1"));
  // The closing %22 limits this to the short title; in the deluxe query, %20 follows "Train"
  // instead. Without an artist this title has a single query, so no other can make up for the
  // failure, and r1 from the first title doesn't save the refresh.
  service_.queue_answers("/ws/2/release/?query=release%3A%22Blue%20Train%22", {{500, "down"}});
  const auto variant = refresh("Blue Train (Deluxe Edition)", std::nullopt);
  ASSERT_FALSE(variant);
  EXPECT_EQ(variant.error().outermost(), "MusicBrainz release search returned 500 Internal Server Error: down");

  FakeReleaseService service;
  // "gone" is a search hit with no registered release, so its lookup is answered with 404. That
  // ends the refresh although r1 alone would have matched.
  service.add_search(R"(release:"Blue Train")", {{"r1", 100}, {"gone", 100}});
  service.add_release(blue_train("r1"));
  const auto lookup = refresh_album_metadata(service.endpoints(), "Blue Train", std::nullopt, kAlbum);
  ASSERT_FALSE(lookup);
  EXPECT_EQ(lookup.error().outermost(), "MusicBrainz release lookup returned 404 Not Found: {\"error\":\"Not Found\"}");
}

// An empty album is an ordinary no_match and not an error, and it is settled before the first
// request.
TEST_F(MusicBrainzRefresh, NoTracksSendNothing) {
  const auto outcome = refresh("Blue Train", std::nullopt, {});
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->status, AlbumMetadataRefreshStatus::no_match);
  EXPECT_EQ(outcome->message, "No eligible tracks were found for this album.");
  EXPECT_TRUE(service_.targets().empty());
}

}  // namespace
}  // namespace dusklane::info
