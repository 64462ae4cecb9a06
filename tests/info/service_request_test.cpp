// The rules every request to the public services shares: which ids may go
// into an address, how values are encoded, which Wikipedia article a link
// names, and which picture addresses the page may be handed.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "info/services/service_request.hpp"
#include "json/json.hpp"

namespace dusklane::info {
namespace {

TEST(ServiceIds, OnlyUuidsAndItemIdsGoIntoPaths) {
  // An accepted id is 36 characters long: lower-case hex digits in groups of 8, 4, 4, 4 and 12
  // with hyphens between them.
  EXPECT_TRUE(is_musicbrainz_id("66c662b6-6e2f-4930-8610-912e24c63ed1"));
  // The last two are also 36 characters long, so a check of the length alone would accept them:
  // one has its first hyphen moved to the end, the other has a g among its hex digits.
  for (const char* id : {"", "66C662B6-6E2F-4930-8610-912E24C63ED1", "66c662b6-6e2f-4930-8610-912e24c63ed",
                         "66c662b6-6e2f-4930-8610-912e24c63ed1/../x", "../../release-group/x",
                         "66c662b66e2f-4930-8610-912e24c63ed1-", "66c662b6-6e2f-4930-8610-912e24c63eg1"}) {
    EXPECT_FALSE(is_musicbrainz_id(id)) << id;
  }
  EXPECT_TRUE(is_wikidata_id("Q42"));
  // An item id is a capital Q followed by digits and nothing else. "Q%34" would decode to Q4, so
  // the id has to be judged as written and not after decoding.
  for (const char* id : {"", "Q", "q42", "Q42a", "Q4/2", "P18", "Q42.json", "Q%34"})
    EXPECT_FALSE(is_wikidata_id(id)) << id;
}

TEST(ServiceIds, ComponentsAreEncodedWhole) {
  // Encoding works on bytes, so ö, which is C3 B6 in UTF-8, becomes two escapes. The slash is
  // escaped as well, which keeps a value such as AC/DC from splitting into two path segments.
  EXPECT_EQ(encode_component("artist:\"AC/DC\" Björk~_.-"), "artist%3A%22AC%2FDC%22%20Bj%C3%B6rk~_.-");
}

TEST(WikipediaArticles, TitleIsTheWholePathAndTheLanguageIsKept) {
  struct Case {
    std::string url;
    std::string language;
    std::string title;
  };
  // The host supplies nothing but the language: "de.m" gives de, and a host that does not end in
  // wikipedia.org falls back to en while its title is still read. A fragment is cut off before the
  // title is decoded.
  const std::vector<Case> cases = {
      {"https://en.wikipedia.org/wiki/AC/DC", "en", "AC/DC"},
      {"https://en.wikipedia.org/wiki/AC%2FDC", "en", "AC/DC"},
      {"https://is.wikipedia.org/wiki/Bj%C3%B6rk", "is", "Björk"},
      {"https://de.m.wikipedia.org/wiki/The_Beatles", "de", "The_Beatles"},
      {"https://en.wikipedia.org/wiki/Sigur_R%C3%B3s#History", "en", "Sigur_Rós"},
      // Bytes that are no UTF-8 stay as written.
      {"https://en.wikipedia.org/wiki/Bad%FFTitle", "en", "Bad%FFTitle"},
      {"https://evil.example/wiki/Thing", "en", "Thing"},
      {"https://xn--evil.wikipedia.org.example/wiki/Thing", "en", "Thing"},
  };
  for (const Case& c : cases) {
    const WikipediaArticle article = wikipedia_article_from_url(c.url);
    EXPECT_EQ(article.language, c.language) << c.url;
    EXPECT_EQ(article.title, c.title) << c.url;
  }
}

// Spaces turn into underscores, as in article addresses, instead of %20. Dots stay as they are,
// but every slash and question mark is escaped, so "../" cannot climb out of the summary path and
// "?x" cannot start a query.
TEST(WikipediaArticles, SummaryAddressKeepsTheTitleOneSegment) {
  EXPECT_EQ(wikipedia_summary_url("https://en.wikipedia.org", "AC/DC"),
            "https://en.wikipedia.org/api/rest_v1/page/summary/AC%2FDC");
  EXPECT_EQ(wikipedia_summary_url("https://en.wikipedia.org", "The Beatles"),
            "https://en.wikipedia.org/api/rest_v1/page/summary/The_Beatles");
  EXPECT_EQ(wikipedia_summary_url("https://en.wikipedia.org", "../../../w/api.php?x"),
            "https://en.wikipedia.org/api/rest_v1/page/summary/..%2F..%2F..%2Fw%2Fapi.php%3Fx");
}

TEST(PageImages, OnlyHttpsAndDrawableDataUrls) {
  // The image type is matched in either case, and an empty payload passes.
  for (const char* url : {"https://upload.wikimedia.org/a.jpg", "data:image/png;base64,AAAA",
                          "data:image/JPEG;base64,AAAA", "data:image/webp;base64,"}) {
    EXPECT_TRUE(is_page_image_url(url)) << url;
  }
  for (const char* url : {"http://upload.wikimedia.org/a.jpg", "javascript:alert(1)", "file:///etc/passwd",
                          "data:text/html;base64,PGI+", "data:image/svg+xml;base64,PHN2Zz4=", "https://",
                          "https://a.test/x\" onerror=\"y", "https://a.test/x y", "HTTPS://a.test/x.jpg", ""}) {
    EXPECT_FALSE(is_page_image_url(url)) << url;
  }
}

TEST(JsonPaths, MissingOrMistypedStepsReadAsAbsent) {
  const json::Value doc = MUST(json::parse(R"({"a":[{"b":"x"},{"b":3}],"c":null})"));
  // Steps are texts even for arrays, where "0" selects the first element.
  EXPECT_EQ(json_text_at(doc, {"a", "0", "b"}), "x");
  // This path exists but leads to the number 3, which is not converted to text.
  EXPECT_EQ(json_text_at(doc, {"a", "1", "b"}), std::nullopt);
  EXPECT_EQ(json_text_at(doc, {"a", "2", "b"}), std::nullopt);
  EXPECT_EQ(json_text_at(doc, {"a", "x"}), std::nullopt);
  EXPECT_EQ(json_text_at(doc, {"c", "d"}), std::nullopt);
  const json::Value array = MUST(json::parse("[]"));
  EXPECT_EQ(json_text_at(array, {"release-groups"}), std::nullopt);
}

}  // namespace
}  // namespace dusklane::info
