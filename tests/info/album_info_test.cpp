// Album descriptions: choosing the release group, the MusicBrainz sentence,
// the lookup against the fake services and the commands with their cache.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/caches.hpp"
#include "info/album_commands.hpp"
#include "info/album_lookup.hpp"
#include "info_fixture.hpp"
#include "json/json.hpp"

namespace dusklane::info {
namespace {

using testing::InfoTest;

constexpr const char* kBackInBlackId = "aaaaaaaa-0000-4000-8000-000000000001";

// Returned by value, so the hits outlive the parsed document they come from.
std::vector<json::Value> hits(std::string_view text) { return MUST(json::parse(text)).as_array(); }

// An exact title comes first, compared without outer spaces or letter case, then the type, then
// the score. "t " as an Album with score 90 therefore beats "T" as a Single with 100, "T Live"
// loses to "T" in spite of its 100, and an Album with 90 beats an unknown type with 99.
TEST(PickReleaseGroup, ExactTitleThenTypeThenScore) {
  struct Case {
    // The cases also fix the limits: 79 is too low a score, and 80.0 does not count as a score
    // although the integer 80 does. Two hits equal in everything go to the later one.
    std::string hits;
    std::optional<std::string> expected;
  };
  // Both ids have the UUID form, unlike the "../x" and the number 7 in the fifth case, which drop
  // their hits even with a matching title and score 100.
  const std::string a = "aaaaaaaa-0000-4000-8000-00000000000a";
  const std::string b = "aaaaaaaa-0000-4000-8000-00000000000b";
  // clang-format off
  const std::vector<Case> cases = {
      {R"([{"id":")" + a + R"(","title":"T","score":100,"primary-type":"Single"},
           {"id":")" + b + R"(","title":"t ","score":90,"primary-type":"Album"}])", b},
      {R"([{"id":")" + a + R"(","title":"T Live","score":100,"primary-type":"Album"},
           {"id":")" + b + R"(","title":"T","score":80,"primary-type":"Single"}])", b},
      {R"([{"id":")" + a + R"(","title":"T","score":79},{"id":")" + b + R"(","title":"T","score":80.0}])", std::nullopt},
      {R"([{"id":")" + a + R"(","title":"T","score":100},{"id":")" + b + R"(","title":"T","score":100}])", b},
      {R"([{"id":"../x","title":"T","score":100},{"id":7,"title":"T","score":100}])", std::nullopt},
      {R"([{"id":")" + a + R"(","title":"T","score":90,"primary-type":"Album"},
           {"id":")" + b + R"(","title":"T","score":99,"primary-type":"whatever"}])", a},
  };
  // clang-format on
  for (const Case& c : cases) EXPECT_EQ(pick_release_group_id(hits(c.hits), "T"), c.expected) << c.hits;
}

// The artist text is each credit's name followed by its join phrase, with the nested artist name
// used where the credit has none: "A" + " & " + "B". A year needs four digits at the start of the
// date, so "1971-05-02" gives 1971 while "197" and "about 1970" leave the clause out. A secondary
// type is put before the primary one, in lower case, as in "live single".
TEST(MusicBrainzSentence, KindArtistAndYear) {
  // The site address is all this test needs: it becomes the start of source_url.
  const ServiceEndpoints endpoints{.musicbrainz_site = "https://mb.test"};
  struct Case {
    std::string group;
    // Empty where no description may be built at all: for a blank title, or an id that is not a
    // string.
    std::optional<std::string> sentence;
  };
  const std::vector<Case> cases = {
      {R"({"id":"x1","title":"Live in Paris","primary-type":"Album","secondary-types":["Live"],
           "artist-credit":[{"name":"A","joinphrase":" & "},{"artist":{"name":"B"}}],"first-release-date":"1971-05-02"})",
       "Live in Paris is a live album by A & B, first released in 1971."},
      {R"({"id":"x1","title":"E","primary-type":"EP","first-release-date":"197"})", "E is a EP."},
      {R"({"id":"x1","title":"R","first-release-date":"about 1970","artist-credit":[{"joinphrase":"x"}]})",
       "R is a release."},
      {R"({"id":"x1","title":"S","primary-type":"single","secondary-types":["live"],"first-release-date":"2001"})",
       "S is a live single, first released in 2001."},
      {R"({"id":"x1","title":"  ","primary-type":"Album"})", std::nullopt},
      {R"({"id":5,"title":"No Id"})", std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<AlbumInfo> info = musicbrainz_fallback_info(endpoints, MUST(json::parse(c.group)));
    // Presence is compared first, so below this line a description that exists also has an
    // expected sentence.
    ASSERT_EQ(info.has_value(), c.sentence.has_value()) << c.group;
    if (!info) continue;
    EXPECT_EQ(info->description, c.sentence);
    EXPECT_EQ(info->source_url, "https://mb.test/release-group/x1");
    EXPECT_EQ(info->source, "musicbrainz");
  }
}

// The parts are joined by bars after a "v2" prefix. É must become é, which lower-casing ASCII
// letters alone would not do. A missing artist still leaves its bar, as in "v2|album|".
TEST(AlbumCacheKey, TrimmedAndLowerCasedInFull) {
  EXPECT_EQ(album_info_cache_key("  ÉTÉ Album ", std::string("ABBA")), "v2|été album|abba");
  EXPECT_EQ(album_info_cache_key("Album", std::nullopt), "v2|album|");
}

class AlbumLookup : public InfoTest {};

TEST_F(AlbumLookup, ReleaseGroupLinksToItsWikipediaArticle) {
  const auto info = fetch_album_info(endpoints_, "Back in Black", std::string("AC/DC"));
  ASSERT_TRUE(info) << info.error().full_text();
  EXPECT_EQ(*info, (AlbumInfo{"Back in Black is the seventh studio album by AC/DC.",
                              "https://en.wikipedia.org/wiki/Back_in_Black", "wikipedia"}));
  const auto asked = fakes_.musicbrainz.requests();
  // One search, then one lookup by the id it gave. The assertion ends the test before the indexing
  // below could run past a shorter list.
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[1].target, "/ws/2/release-group/" + std::string(kBackInBlackId) + "?inc=url-rels&fmt=json");
  EXPECT_EQ(asked[0].user_agent, kServiceUserAgent);
  // The Wikipedia link wins over the Wikidata one listed before it.
  EXPECT_EQ(fakes_.wikidata.requests().size(), 0u);
}

// No group is found for the edition title, so the search is widened step by step: edition title
// with artist, edition title alone, then the plain title with artist. The group found has no
// article to quote, and the answer is the sentence built from MusicBrainz data.
TEST_F(AlbumLookup, EditionTitleFallsBackToThePlainTitleAndTheSentence) {
  const auto info = fetch_album_info(endpoints_, "Homogenic (Deluxe Edition)", std::string("Björk"));
  ASSERT_TRUE(info) << info.error().full_text();
  EXPECT_EQ(*info,
            (AlbumInfo{"Homogenic is a album by Björk, first released in 1997.",
                       "https://musicbrainz.test/release-group/aaaaaaaa-0000-4000-8000-000000000002", "musicbrainz"}));
  // The targets are kept in the order of arrival, since the order of the attempts is what the
  // checks below are about.
  std::vector<std::string> searched;
  for (const auto& request : fakes_.musicbrainz.requests()) searched.push_back(request.target);
  ASSERT_EQ(searched.size(), 4u);
  // Compared in encoded form: %28 and %29 are the brackets, %22 the quotes around a phrase, and ö
  // is sent as its two UTF-8 bytes %C3%B6.
  EXPECT_NE(searched[0].find("Homogenic%20%28Deluxe%20Edition%29%22%20AND%20artist%3A%22Bj%C3%B6rk%22"),
            std::string::npos);
  // The closing quote followed at once by "&" shows that the artist clause was dropped while the
  // edition stayed.
  EXPECT_NE(searched[1].find("Homogenic%20%28Deluxe%20Edition%29%22&"), std::string::npos);
  EXPECT_NE(searched[2].find("releasegroup%3A%22Homogenic%22%20AND"), std::string::npos);
}

TEST_F(AlbumLookup, BlankTitleAsksNothing) {
  const auto info = fetch_album_info(endpoints_, " \t", std::nullopt);
  // The result holds two levels: the call succeeded, and the optional inside it is empty. A blank
  // title is thus no error.
  ASSERT_TRUE(info);
  EXPECT_FALSE(*info);
  EXPECT_EQ(all_requests(), 0u);
}

class AlbumCommands : public InfoTest {};

// The first call stores its answer under the edition title and the plain one, so either title is
// answered later. The artist is passed with spaces first and without them afterwards, which works
// because the key is trimmed.
TEST_F(AlbumCommands, FoundDescriptionIsCachedUnderEveryTitleCandidate) {
  const auto first = get_album_info(services(), db_path(), "Homogenic (Deluxe Edition)", std::string(" Björk "));
  ASSERT_TRUE(first) << first.error();
  ASSERT_TRUE(*first);
  EXPECT_EQ((*first)->source, "musicbrainz");
  // Taken after the first call; the same count at the end means the repeats sent nothing.
  const std::size_t asked = all_requests();

  for (const char* title : {"Homogenic (Deluxe Edition)", "Homogenic"}) {
    const auto again = get_album_info(services(), db_path(), title, std::string("Björk"));
    ASSERT_TRUE(again) << again.error();
    ASSERT_TRUE(*again) << title;
    // The stored description comes back unchanged, but the source now says "cache" in place of
    // "musicbrainz".
    EXPECT_EQ((*again)->source, "cache");
    EXPECT_EQ((*again)->description, (*first)->description);
  }
  EXPECT_EQ(all_requests(), asked);
}

TEST_F(AlbumCommands, ALoneExactHitIsLookedUpAndDescribed) {
  const auto info = get_album_info(services(), db_path(), "Single Match", std::nullopt);
  ASSERT_TRUE(info) << info.error();
  ASSERT_TRUE(*info);
  EXPECT_EQ((*info)->description, "Single Match is a album by Solo, first released in 2001.");
  EXPECT_EQ((*info)->source, "musicbrainz");
  // The prefix ends in "?", so it counts lookups of exactly this id and leaves the search out.
  EXPECT_EQ(fakes_.musicbrainz.count("/ws/2/release-group/aaaaaaaa-0000-4000-8000-000000000003?"), 1u);
}

TEST_F(AlbumCommands, AnAlbumNobodyKnowsIsRememberedAsAMiss) {
  const auto first = get_album_info(services(), db_path(), "Unknown Album", std::nullopt);
  ASSERT_TRUE(first) << first.error();
  EXPECT_FALSE(*first);
  const auto row = MUST(db::get_album_info(db_path(), album_info_cache_key("Unknown Album", std::nullopt)));
  // A recorded miss differs from a key that was not cached: it lets the second call answer
  // "nothing" without asking the services again.
  EXPECT_EQ(row.state, db::CacheState::recorded_miss);
  const std::size_t asked = all_requests();
  const auto second = get_album_info(services(), db_path(), "Unknown Album", std::nullopt);
  ASSERT_TRUE(second);
  EXPECT_FALSE(*second);
  EXPECT_EQ(all_requests(), asked);
}

// The edition's key holds a miss and the plain title's key a description. Local mode goes on past
// the miss to the next title, while server mode takes the first row it meets as the answer.
TEST_F(AlbumCommands, AMissBeforeAFoundRowSettlesItOnlyInServerMode) {
  const std::string edition = album_info_cache_key("Homogenic (Deluxe Edition)", std::string("Björk"));
  const std::string plain = album_info_cache_key("Homogenic", std::string("Björk"));
  ASSERT_TRUE(db::cache_album_info(db_path(), edition, std::nullopt));
  ASSERT_TRUE(db::cache_album_info(db_path(), plain, db::CachedAlbumInfo{"Plain text", std::nullopt}));

  const auto local = get_album_info(services(), db_path(), "Homogenic (Deluxe Edition)", std::string("Björk"));
  ASSERT_TRUE(local) << local.error();
  EXPECT_EQ(*local, (AlbumInfo{"Plain text", std::nullopt, "cache"}));
  // Copied to the edition's own key on the way.
  EXPECT_EQ(MUST(db::get_album_info(db_path(), edition)).state, db::CacheState::cached);

  // The miss has to be written again, because the local call has just replaced it with the
  // description.
  ASSERT_TRUE(db::cache_album_info(db_path(), edition, std::nullopt));
  use_server();
  const auto server = get_album_info(services(), db_path(), "Homogenic (Deluxe Edition)", std::string("Björk"));
  ASSERT_TRUE(server) << server.error();
  EXPECT_FALSE(*server);
  // Covers both calls: the rows alone settled the answer in either mode.
  EXPECT_EQ(all_requests(), 0u);
}

TEST_F(AlbumCommands, BlankTitleAnswersNullWithoutTheStore) {
  // Removed first, so the last check can tell whether the command created the file again.
  std::filesystem::remove(db_path());
  const auto answer = get_album_info(services(), db_path(), "   ", std::string("A"));
  ASSERT_TRUE(answer);
  EXPECT_FALSE(*answer);
  EXPECT_FALSE(std::filesystem::exists(db_path()));
}

TEST_F(AlbumCommands, FailingServicesAnswerTheirTextAndCacheNothing) {
  struct Case {
    std::string name;
    fakes::ServiceFault fault;
    std::string text;
  };
  // 5 << 20 is 5,242,880 spaces, more than the limit of 4,194,304 bytes. Between brackets they are
  // still valid JSON, an empty array, so the size is the one thing that can be refused.
  const std::string big(5 << 20, ' ');
  const std::vector<Case> cases = {
      {"busy", {.status = 503, .headers = {{"Retry-After", "120"}}}, "MusicBrainz release-group search non-2xx"},
      {"missing", {.status = 404}, "MusicBrainz release-group search non-2xx"},
      {"html",
       {.status = 200, .body = "<html><body>Down for maintenance</body></html>", .content_type = "text/html"},
       "MusicBrainz release-group search invalid JSON"},
      {"malformed",
       {.status = 200, .body = R"({"release-groups": [)"},
       "MusicBrainz release-group search invalid JSON"},
      {"huge",
       {.status = 200, .body = "[" + big + "]"},
       "MusicBrainz release-group search failed: error reading response body: the body exceeds the limit of "
       "4194304 bytes"},
      {"slow", {.delay = std::chrono::milliseconds(3500)}, "MusicBrainz release-group search failed"},
  };
  const std::string key = album_info_cache_key("Back in Black", std::string("AC/DC"));
  for (const Case& c : cases) {
    fakes_.musicbrainz.clear_faults();
    // With its final "?" the prefix fits the search and not a lookup, whose path goes on with an
    // id.
    fakes_.musicbrainz.set_fault("/ws/2/release-group/?", c.fault);
    const auto answer = get_album_info(services(), db_path(), "Back in Black", std::string("AC/DC"));
    ASSERT_FALSE(answer) << c.name;
    EXPECT_EQ(answer.error(), c.text) << c.name;
    // A failure must not be stored as a miss, or later calls would answer "no description" from
    // the cache once the service works again.
    EXPECT_EQ(MUST(db::get_album_info(db_path(), key)).state, db::CacheState::not_cached) << c.name;
  }
}

// MusicBrainz has answered by then and its sentence could be built, but a failed article request
// ends the command with an error, and the weaker text is not passed off as the answer.
TEST_F(AlbumCommands, FailingSummaryIsAnErrorNotTheSentence) {
  fakes_.wikipedia.set_fault("/en/api/rest_v1/page/summary/Back_in_Black", {.status = 404});
  const auto answer = get_album_info(services(), db_path(), "Back in Black", std::string("AC/DC"));
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "Wikipedia summary non-2xx");
}

// A local refresh deletes the cached rows before it asks. When the search then fails, the old
// description is gone and the key reads as not cached, neither restored nor turned into a miss.
TEST_F(AlbumCommands, LocalRefreshThatFailsLeavesTheRowsDeleted) {
  ASSERT_TRUE(get_album_info(services(), db_path(), "Back in Black", std::string("AC/DC")));
  fakes_.musicbrainz.set_fault("/ws/2/release-group/?", {.status = 500});
  const auto refreshed = refresh_album_info(services(), db_path(), "Back in Black", std::string("AC/DC"));
  ASSERT_FALSE(refreshed);
  EXPECT_EQ(refreshed.error(), "MusicBrainz release-group search non-2xx");
  const std::string key = album_info_cache_key("Back in Black", std::string("AC/DC"));
  EXPECT_EQ(MUST(db::get_album_info(db_path(), key)).state, db::CacheState::not_cached);
}

// Server mode without an address is an error of its own. The command does not fall back to the
// local lookup, as the request count of zero shows.
TEST_F(AlbumCommands, ServerModeWithoutAnAddressSaysSo) {
  use_server(std::nullopt);
  const auto answer = get_album_info(services(), db_path(), "Back in Black", std::string("AC/DC"));
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "Dusklane Audio Library backend URL is not configured");
  EXPECT_EQ(all_requests(), 0u);
}

}  // namespace
}  // namespace dusklane::info
