// Artist profiles and descriptions: name comparison, choosing the
// MusicBrainz artist, gender texts, and the commands against the fake
// services with their cache.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/caches.hpp"
#include "info/artist_info_commands.hpp"
#include "info/artist_profile.hpp"
#include "info_fixture.hpp"
#include "json/json.hpp"

namespace dusklane::info {
namespace {

using testing::InfoTest;

// Letters are lower-cased beyond ASCII and keep their accents. Each run of other characters
// becomes one space, and the ends are trimmed: in "Guns N' Roses" the apostrophe and the space
// after it give a single space. A name made of punctuation alone becomes empty.
TEST(ArtistNames, NormalizedForComparison) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"AC/DC", "ac dc"}, {"Guns N' Roses", "guns n roses"}, {"Beyoncé", "beyoncé"},
      {"  --!! ", ""},    {"ÆON ΣΟΦΙΑ", "æon σοφια"},        {"...Baby One More", "baby one more"},
  };
  for (const auto& [name, expected] : cases) EXPECT_EQ(normalized_artist_name(name), expected) << name;
}

// The MusicBrainz reader ignores outer spaces and letter case and takes a hyphen or a space
// between the words; the store's reader takes the underscore form. Neither accepts the other's
// spelling, so the two must not be swapped.
TEST(ArtistGenders, TwoReadersAcceptDifferentSpellings) {
  EXPECT_EQ(gender_from_musicbrainz(" Non-binary "), ArtistGender::non_binary);
  EXPECT_EQ(gender_from_musicbrainz("non binary"), ArtistGender::non_binary);
  EXPECT_EQ(gender_from_musicbrainz("non_binary"), std::nullopt);
  EXPECT_EQ(gender_from_musicbrainz("Not applicable"), ArtistGender::not_applicable);
  EXPECT_EQ(gender_from_musicbrainz(""), std::nullopt);
  EXPECT_EQ(artist_gender_from_db_str("non_binary"), ArtistGender::non_binary);
  EXPECT_EQ(artist_gender_from_db_str("non binary"), std::nullopt);
}

// Hits are ranked by how the name matches, then by type, then by score. "wanted!" equals "Wanted"
// once normalized, so it wins with 75 over an alias match with 100. Among equal names a Person
// with 80 beats a Group with 100.
TEST(PickArtist, NameMatchThenAliasThenTypeThenScore) {
  const std::string a = "aaaaaaaa-0000-4000-8000-00000000000a";
  const std::string b = "aaaaaaaa-0000-4000-8000-00000000000b";
  struct Case {
    // Further limits in the cases: 75 is the lowest accepted score and must be an integer, so 74
    // and 75.0 both drop out. A matching sort name counts, the type is read without regard to
    // case, and a full tie goes to the later hit.
    std::string hits;
    std::optional<std::string> expected;
  };
  // clang-format off
  const std::vector<Case> cases = {
      // A name match beats an alias match, whatever the type and score.
      {R"([{"id":")" + a + R"(","name":"X","score":100,"type":"Person","aliases":[{"name":"Wanted"}]},
           {"id":")" + b + R"(","name":"wanted!","score":75,"type":"Character"}])", b},
      {R"([{"id":")" + a + R"(","name":"Wanted","score":100,"type":"Group"},
           {"id":")" + b + R"(","name":"Wanted","score":80,"type":"Person"}])", b},
      {R"([{"id":")" + a + R"(","name":"Wanted","score":90,"type":"Person"},
           {"id":")" + b + R"(","name":"Wanted","score":91,"type":"person"}])", b},
      {R"([{"id":")" + a + R"(","name":"Wanted","score":80},{"id":")" + b + R"(","name":"Wanted","score":80}])", b},
      {R"([{"id":")" + a + R"(","name":"Wanted","score":74},{"id":")" + b + R"(","name":"Wanted","score":75.0}])",
       std::nullopt},
      {R"([{"id":")" + a + R"(","name":"Other","sort-name":"Wanted","score":75}])", a},
      {R"([{"id":")" + a + R"(","name":"Wanted","score":100,"type":"Character"},
           {"id":")" + b + R"(","name":"Wanted","score":80}])", a},
      {R"([{"id":"not-a-uuid","name":"Wanted","score":100}])", std::nullopt},
  };
  // clang-format on
  for (const Case& c : cases) {
    EXPECT_EQ(pick_artist_id(MUST(json::parse(c.hits)).as_array(), "Wanted"), c.expected) << c.hits;
  }
  // "?!" normalizes to an empty name, which must match nothing, although these same hits gave an
  // id for "Wanted".
  EXPECT_EQ(pick_artist_id(MUST(json::parse(cases[0].hits)).as_array(), "?!"), std::nullopt);
}

TEST(ArtistInfoJson, EveryKeyIsWritten) {
  // Empty optionals are written as null and not left out, and the gender uses the store's spelling
  // with an underscore.
  EXPECT_EQ(json::to_json(ArtistInfo{std::nullopt, std::nullopt, ArtistGender::non_binary, "musicbrainz"}),
            R"({"description":null,"source_url":null,"gender":"non_binary","source":"musicbrainz"})");
}

class ArtistInfoCommands : public InfoTest {
 protected:
  TextResult<std::optional<ArtistInfo>> get(const std::string& name) {
    return get_artist_info(services(), db_path(), name);
  }
};

TEST_F(ArtistInfoCommands, SlashInTheNameAndTheTitleStaysOneSegment) {
  const auto info = get(" AC/DC ");
  ASSERT_TRUE(info) << info.error();
  ASSERT_TRUE(*info);
  EXPECT_EQ(**info, (ArtistInfo{"AC/DC are an Australian rock band formed in Sydney in 1973.",
                                "https://en.wikipedia.org/wiki/AC/DC", std::nullopt, "wikipedia"}));
  // The name is trimmed before it is quoted, and its slash is sent as %2F.
  EXPECT_EQ(fakes_.musicbrainz.requests()[0].target, "/ws/2/artist/?query=artist%3A%22AC%2FDC%22&fmt=json&limit=10");
  // An unencoded slash would split the title into two path segments and ask for another resource.
  // The page address in the answer keeps the plain slash.
  EXPECT_EQ(fakes_.wikipedia.count("/en/api/rest_v1/page/summary/AC%2FDC"), 1u);

  // Cached under the trimmed name, answered without a request.
  const std::size_t asked = all_requests();
  const auto cached = get("AC/DC");
  ASSERT_TRUE(cached && *cached);
  EXPECT_EQ((*cached)->source, "cache");
  EXPECT_EQ(all_requests(), asked);
}

// The article's language comes from the link, so its summary is requested under "/is/". The count
// of zero for "/en/" shows that English is not tried as well when that works.
TEST_F(ArtistInfoCommands, ArticleOnAnotherLanguagesWikipediaIsAskedThere) {
  const auto info = get("Björk");
  ASSERT_TRUE(info) << info.error();
  ASSERT_TRUE(*info);
  EXPECT_EQ((*info)->description, "Björk Guðmundsdóttir er íslensk söngkona.");
  EXPECT_EQ((*info)->gender, ArtistGender::female);
  EXPECT_EQ(fakes_.wikipedia.count("/is/api/rest_v1/page/summary/Bj%C3%B6rk"), 1u);
  EXPECT_EQ(fakes_.wikipedia.count("/en/"), 0u);
}

TEST_F(ArtistInfoCommands, DisambiguationAndMissingSummariesFallBackToWikidata) {
  const auto info = get("Wikidata Only");
  ASSERT_TRUE(info) << info.error();
  ASSERT_TRUE(*info);
  // Wikidata gives a description but no article, hence the empty source_url beside a known gender.
  EXPECT_EQ(**info, (ArtistInfo{"English writer and humourist", std::nullopt, ArtistGender::male, "wikidata"}));
  // The linked title (a disambiguation page), then the name itself (404).
  EXPECT_EQ(fakes_.wikipedia.count("/en/api/rest_v1/page/summary/Douglas_Adams"), 1u);
  EXPECT_EQ(fakes_.wikipedia.count("/en/api/rest_v1/page/summary/Wikidata_Only"), 1u);
}

TEST_F(ArtistInfoCommands, UnknownArtistIsAMissAndAnIdThatIsNoUuidIsNeverAsked) {
  for (const char* name : {"Nobody Known", "Path Trick"}) {
    const auto info = get(name);
    ASSERT_TRUE(info) << info.error();
    EXPECT_FALSE(*info) << name;
    EXPECT_EQ(MUST(db::get_artist_info(db_path(), name)).state, db::CacheState::recorded_miss) << name;
  }
  // Each request has to be a search. A lookup built from an id that is no UUID would show up here
  // with a path in place of the "?".
  for (const auto& request : fakes_.musicbrainz.requests()) {
    EXPECT_TRUE(request.target.starts_with("/ws/2/artist/?query=")) << request.target;
  }
}

TEST_F(ArtistInfoCommands, FailuresAnswerTheirTextAndCacheNothing) {
  struct Case {
    // The prefix picks the step that fails: "/ws/2/artist/?" fits the search, "/ws/2/artist/1" a
    // lookup whose id begins with 1.
    std::string prefix;
    fakes::ServiceFault fault;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"/ws/2/artist/?", {.status = 503, .headers = {{"Retry-After", "5"}}}, "musicbrainz search returned non-2xx"},
      {"/ws/2/artist/?",
       {.body = "<html>maintenance</html>", .content_type = "text/html"},
       "musicbrainz search response invalid"},
      {"/ws/2/artist/1", {.status = 404}, "musicbrainz lookup returned non-2xx"},
      {"/ws/2/artist/1", {.body = "{\"relations\": [}"}, "musicbrainz lookup response invalid"},
  };
  for (const Case& c : cases) {
    // Faults on different prefixes would add up: a search fault left in place would end the call
    // before the lookup cases reach their own.
    fakes_.musicbrainz.clear_faults();
    fakes_.musicbrainz.set_fault(c.prefix, c.fault);
    const auto info = get("Wikidata Only");
    ASSERT_FALSE(info) << c.text;
    EXPECT_EQ(info.error(), c.text);
    EXPECT_EQ(MUST(db::get_artist_info(db_path(), "Wikidata Only")).state, db::CacheState::not_cached);
  }
  // With MusicBrainz answering again, the command gets as far as Wikidata, whose failure is then
  // the one reported.
  fakes_.musicbrainz.clear_faults();
  fakes_.wikidata.set_fault("/wiki/Special:EntityData/Q42.json", {.status = 500});
  const auto info = get("Wikidata Only");
  ASSERT_FALSE(info);
  EXPECT_EQ(info.error(), "wikidata lookup returned non-2xx");
}

// Unlike the album refresh, this one keeps the stored answer: when the search fails, the earlier
// text is returned with "cache" as its source.
TEST_F(ArtistInfoCommands, RefreshKeepsThePreviousAnswerWhenTheLookupFails) {
  ASSERT_TRUE(get("AC/DC"));
  fakes_.musicbrainz.set_fault("/ws/2/artist/?", {.status = 500});
  const auto refreshed = refresh_artist_info(services(), db_path(), "AC/DC");
  ASSERT_TRUE(refreshed) << refreshed.error();
  ASSERT_TRUE(*refreshed);
  EXPECT_EQ((*refreshed)->source, "cache");
  EXPECT_EQ((*refreshed)->source_url, "https://en.wikipedia.org/wiki/AC/DC");

  // Nothing was stored for this name, so there is no earlier answer to return and the error
  // reaches the caller.
  const auto without_previous = refresh_artist_info(services(), db_path(), "Björk");
  ASSERT_FALSE(without_previous);
  EXPECT_EQ(without_previous.error(), "musicbrainz search returned non-2xx");
}

TEST_F(ArtistInfoCommands, LocalRefreshMergesWhatTheNewAnswerLacks) {
  ASSERT_TRUE(db::cache_artist_info(db_path(), "Wikidata Only",
                                    db::CachedArtistInfo{"Old text", "https://old.test/page", ArtistGender::female}));
  // An entity without description or article links, so the new answer has a gender but no text.
  fakes_.wikidata.set_fault("/wiki/Special:EntityData/Q42.json", {.body = R"({"entities":{"Q42":{"sitelinks":{}}}})"});
  const auto refreshed = refresh_artist_info(services(), db_path(), "Wikidata Only");
  ASSERT_TRUE(refreshed) << refreshed.error();
  // Merged field by field: text and address come from the old row because the new answer lacks
  // them, while the new gender, male, replaces the stored female. The source names the new answer
  // and not the cache.
  const ArtistInfo expected{"Old text", "https://old.test/page", ArtistGender::male, "musicbrainz"};
  EXPECT_EQ(*refreshed, expected);
  // The merged values are also written back, so the next cached answer holds the same text,
  // address and gender.
  const auto row = MUST(db::get_artist_info(db_path(), "Wikidata Only"));
  EXPECT_EQ(row.info, (db::CachedArtistInfo{"Old text", "https://old.test/page", ArtistGender::male}));
}

TEST_F(ArtistInfoCommands, LocalRefreshWhoseSummariesFailKeepsTheKnownDescription) {
  ASSERT_TRUE(db::cache_artist_info(db_path(), "Björk",
                                    db::CachedArtistInfo{"Old text", "https://old.test/page", std::nullopt}));
  // This artist's article is the Icelandic one, so the fault hits the summary while MusicBrainz
  // still answers.
  fakes_.wikipedia.set_fault("/is/", {.status = 500});
  const auto refreshed = refresh_artist_info(services(), db_path(), "Björk");
  ASSERT_TRUE(refreshed) << refreshed.error();
  // The failed summary does not fail the refresh: the gender just learned is joined to the old
  // text and address.
  const ArtistInfo expected{"Old text", "https://old.test/page", ArtistGender::female, "musicbrainz"};
  EXPECT_EQ(*refreshed, expected);
}

TEST_F(ArtistInfoCommands, BlankNameAnswersNullWithoutTheStore) {
  // Removed so that the check below notices if the command creates the store for a blank name.
  std::filesystem::remove(db_path());
  const auto info = get(" \u00a0 ");
  ASSERT_TRUE(info);
  EXPECT_FALSE(*info);
  EXPECT_FALSE(std::filesystem::exists(db_path()));
  EXPECT_EQ(all_requests(), 0u);
}

}  // namespace
}  // namespace dusklane::info
