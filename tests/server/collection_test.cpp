// The physical collection and its release lookups against the fake library
// server: paging and filters as the query carries them, create, read and
// update, ids that must stay one path segment, and the text each failure
// gives the page.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes/server/fake_collection.hpp"
#include "json/json.hpp"
#include "net/http/http_test_support.hpp"
#include "server/collection.hpp"
#include "server/collection_commands.hpp"
#include "server/server_test_support.hpp"

namespace dusklane::server {
namespace {

using fakes::FakeCollection;
using fakes::FakeLibraryServer;
using fakes::Knob;
using testing::TempStore;

// The failure test sets a knob on this path while list() sends "?limit=50" after it, so a knob
// matches on the path without the query.
constexpr const char* kItemsRoute = "/api/tessan/collection/items";

// The JSON is pasted together, so format, archive and barcode must hold nothing that needs
// escaping. An empty barcode becomes null, not an empty string. The release id follows the title:
// "Blue" gives "d-Blue". The text must end with the closing brace, because the update test inserts
// further fields just before it.
std::string payload_json(const std::string& format, const std::string& archive, const std::string& title,
                         const std::string& barcode = "") {
  return R"({"barcode":)" + (barcode.empty() ? std::string("null") : "\"" + barcode + "\"") + R"(,"release":)" +
         FakeCollection::release_json("d-" + title, title, "Artist") + R"(,"ownedFormat":")" + format +
         R"(","archiveStatus":")" + archive + R"("})";
}

// The text has to be a whole item payload that the JSON reader accepts; tests of refused ids
// therefore still need a valid payload to get as far as the call.
CollectionItemPayload payload_of(const std::string& json_text) {
  return MUST(json::from_json_text<CollectionItemPayload>(json_text));
}

// Each test gets its own server, collection and store. The helpers hand over the store's database
// path and secrets, never an AppSettings, so a call works with whatever settings were saved there
// last.
class CollectionTest : public ::testing::Test {
 protected:
  // Runs after the members are constructed, so the settings can be derived from a server that
  // already exists.
  void SetUp() override {
    // The collection is reached in local-folder mode as well.
    AppSettings settings = testing::settings_for(server);
    settings.library_source = LibrarySource::local_folders;
    store.save(settings);
  }

  // Only the limit is required. Filters left at their defaults are absent from the query, so
  // list(50) asks for "?limit=50" and nothing more.
  TextResult<CollectionItemsResponse> list(std::uint64_t limit, std::optional<std::uint64_t> offset = {},
                                           std::optional<std::string> barcode = {},
                                           std::optional<CollectionOwnedFormat> format = {},
                                           std::optional<CollectionArchiveStatus> archive = {},
                                           std::optional<CollectionReleaseStatus> release = {}) {
    return get_tessan_collection_items(store.db_path(), store.secrets, limit, offset, barcode, format, archive,
                                       release);
  }
  TextResult<CollectionItem> read(const std::string& id) {
    return get_tessan_collection_item(store.db_path(), store.secrets, id);
  }
  // The payload is parsed before the call is made, so a failure this returns comes from the update
  // and not from the JSON text.
  TextResult<CollectionItem> update(const std::string& id, const std::string& payload) {
    return update_tessan_collection_item(store.db_path(), store.secrets, id, payload_of(payload));
  }
  // With the defaults the request body ends in "force":false,"lookupMode":"all", which is what the
  // refusal test below compares.
  TextResult<CollectionBarcodeLookupResult> barcode(const std::string& typed, bool force = false,
                                                    CollectionLookupMode mode = CollectionLookupMode::all) {
    return lookup_tessan_collection_barcode(store.db_path(), store.secrets, typed, force, mode);
  }
  TextResult<CollectionBarcodeLookupResult> discogs(const std::string& typed) {
    return lookup_tessan_collection_discogs_release(store.db_path(), store.secrets, typed);
  }
  // Starts again from settings_for() and saves over what SetUp stored, including its local-folder
  // source. A nullopt address saves settings with no address at all.
  void point_settings_at(std::optional<std::string> address) {
    AppSettings settings = testing::settings_for(server);
    settings.tessan_backend_url = std::move(address);
    store.save(settings);
  }

  // Gives each request as method, blank and raw target, query included. Comparing the whole list
  // shows both what was sent and that nothing else was.
  std::vector<std::string> targets() const {
    std::vector<std::string> sent;
    for (const auto& request : server.requests()) sent.push_back(request.method + " " + request.target);
    return sent;
  }

  // The order matters: the collection is built on a reference to the server, so the server must be
  // constructed first and destroyed after it.
  FakeLibraryServer server;
  FakeCollection collection{server};
  TempStore store;
};

// Given values are sent even when they are zero, as "offset=0" shows, but a barcode of blanks
// counts as not given. A barcode is trimmed and then form-encoded: " 50 12&x=ü " becomes
// 50+12%26x%3D%C3%BC, with the inner blank as a plus and the ü as its two UTF-8 bytes. Without the
// encoding, the & and = would start a parameter of their own. The largest 64-bit limit must keep
// every digit.
TEST(CollectionPageQuery, CarriesOnlyTheValuesGivenInTheirOrder) {
  const struct {
    CollectionPageQuery query;
    const char* text;
  } cases[] = {
      {{.limit = 50}, "limit=50"},
      {{.limit = 25, .offset = 0}, "limit=25&offset=0"},
      {{.limit = 200, .offset = 400, .barcode = "  \t "}, "limit=200&offset=400"},
      {{.limit = 50, .barcode = " 50 12&x=ü "}, "limit=50&barcode=50+12%26x%3D%C3%BC"},
      {{.limit = 18446744073709551615u,
        .owned_format = CollectionOwnedFormat::cassette,
        .archive_status = CollectionArchiveStatus::not_archived,
        .release_status = CollectionReleaseStatus::investigating},
       "limit=18446744073709551615&ownedFormat=cassette&archiveStatus=not_archived&releaseStatus=investigating"},
  };
  for (const auto& c : cases) EXPECT_EQ(collection_page_query_text(c.query), c.text);
}

// Percent-encoding cannot rescue "." and "..": dots are unreserved characters, and URL handling
// resolves such segments away. They have to be refused instead of encoded.
TEST(CollectionItemId, RefusesIdsThatWouldLeaveTheirSegmentOrCarryControls) {
  // The explicit length 5 keeps the NUL and the x after it in the string. Built from the bare
  // literal, the id would end at "nul" and be a valid one. DEL (0x7F) is a control character too,
  // although it lies above the printable range.
  for (const std::string& id :
       std::vector<std::string>{"", ".", "..", "a\tb", "line\nbreak", std::string("nul\0x", 5), "del\x7F"}) {
    const Status checked = check_collection_item_id(id);
    ASSERT_FALSE(checked) << id;
    EXPECT_EQ(error_text(checked.error()),
              "Invalid Tessan collection item id: an id must not be empty, \".\" or \"..\", nor hold control "
              "characters");
  }
  // These pass because encoding can keep them in one segment. Three dots have no special meaning
  // in a path, and the bytes of ü lie above 0x7F, so they must not be mistaken for controls.
  for (const std::string id : {"item-1", "a/b", "...", " spaced ", "ü"}) {
    EXPECT_TRUE(check_collection_item_id(id)) << id;
  }
}

TEST_F(CollectionTest, PagesAndFiltersAsTheServerAnswers) {
  collection.add_item("v1", payload_json("vinyl", "archived", "One", "111"));
  collection.add_item("c1", payload_json("cd", "unknown", "Two"));
  collection.add_item("v2", payload_json("vinyl", "partial", "Three"));

  // The page holds two items while total counts all three matches, so total must not be taken from
  // the length of the page.
  const auto first = list(2, 0);
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(first->total, 3u);
  ASSERT_EQ(first->items.size(), 2u);
  EXPECT_EQ(first->items[0].id, "v1");
  EXPECT_EQ(first->items[0].title, "One") << "the item carries its release's summary";
  EXPECT_EQ(first->items[0].release.tracks.size(), 2u);

  // The blanks around the barcode are gone from the target checked below, and the offset and
  // release status, not given here, do not appear in it.
  const auto vinyl = list(50, std::nullopt, " 111 ", CollectionOwnedFormat::vinyl, CollectionArchiveStatus::archived);
  ASSERT_TRUE(vinyl) << vinyl.error();
  ASSERT_EQ(vinyl->items.size(), 1u);
  EXPECT_EQ(vinyl->items[0].id, "v1");

  EXPECT_EQ(targets(),
            (std::vector<std::string>{
                "GET /api/tessan/collection/items?limit=2&offset=0",
                "GET /api/tessan/collection/items?limit=50&barcode=111&ownedFormat=vinyl&archiveStatus=archived",
            }));
}

// Follows one item through create, read and update, using the id the server gave it in the first
// answer.
TEST_F(CollectionTest, CreatesReadsAndUpdatesAnItem) {
  const auto saved = save_tessan_collection_item(store.db_path(), store.secrets,
                                                 payload_of(payload_json("vinyl", "not_archived", "Blue", "42")));
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(saved->title, "Blue");
  EXPECT_EQ(saved->release_status, CollectionReleaseStatus::unresolved) << "the server's default";
  EXPECT_EQ(server.requests().back().header("Content-Type"), "application/json");

  const auto read_back = read(saved->id);
  ASSERT_TRUE(read_back) << read_back.error();
  // Compares the whole item, so a field lost or altered between the create answer and the read
  // answer fails here.
  EXPECT_EQ(*read_back, *saved);

  std::string changed = payload_json("vinyl", "archived", "Blue", "42");
  // Index size() - 1 is the closing brace; the inserted text starts with a comma and so extends
  // the object before it closes.
  changed.insert(changed.size() - 1, R"(,"shelfLocation":"Shelf B","notes":"gatefold")");
  const auto updated = update(saved->id, changed);
  ASSERT_TRUE(updated) << updated.error();
  EXPECT_EQ(updated->archive_status, CollectionArchiveStatus::archived);
  EXPECT_EQ(updated->shelf_location, "Shelf B");
  EXPECT_EQ(updated->created_at, saved->created_at);
  // This needs the fake to give every write a fresh stamp, however soon the update follows the
  // create.
  EXPECT_NE(updated->updated_at, saved->updated_at);

  // Takes a copy, so the request stays usable whatever requests() returns.
  const auto sent = server.requests().back();
  EXPECT_EQ(sent.method, "PATCH");
  // The body is parsed rather than compared as text, so the order of its fields does not matter
  // here.
  const auto body = json::from_json_text<CollectionItemPayload>(sent.body);
  ASSERT_TRUE(body);
  EXPECT_EQ(body->notes, "gatefold");
  // The answer was parsed into a CollectionItem and is written out again here. The texts match
  // only if that round trip drops no field and keeps the fake's layout.
  EXPECT_EQ(collection.item(saved->id), json::to_json(*updated)) << "the server holds what it answered";
}

// Path encoding differs from the query's: a blank becomes %20 here and a plus in the page query. A
// slash left bare would split the id into two segments, and a bare ? or # would cut the path
// short.
TEST_F(CollectionTest, AnIdStaysOneEncodedSegment) {
  const std::string payload = payload_json("cd", "unknown", "Odd");
  for (const std::string id : {"a/b", "x?y#z", "50% off", "ü"}) collection.add_item(id, payload);

  const struct {
    const char* id;
    const char* target;
  } cases[] = {
      {"a/b", "/api/tessan/collection/items/a%2Fb"},
      {"x?y#z", "/api/tessan/collection/items/x%3Fy%23z"},
      {"50% off", "/api/tessan/collection/items/50%25%20off"},
      {"ü", "/api/tessan/collection/items/%C3%BC"},
  };
  // Read and update must build the same target. The successful answers also show that the fake
  // decodes the segment back to the id it was given.
  for (const auto& c : cases) {
    const auto item = read(c.id);
    ASSERT_TRUE(item) << c.id << ": " << item.error();
    EXPECT_EQ(item->id, c.id);
    EXPECT_EQ(server.requests().back().target, c.target);
    EXPECT_TRUE(update(c.id, payload)) << c.id;
    EXPECT_EQ(server.requests().back().target, c.target);
  }
}

// The id check comes before any request, for reads and updates alike. The request list is looked
// at after the loop, so it covers every call made there.
TEST_F(CollectionTest, RefusedIdsSendNothing) {
  const std::string payload = payload_json("cd", "unknown", "Odd");
  for (const std::string id : {"", ".", "..", "tab\there"}) {
    EXPECT_FALSE(read(id));
    const auto updated = update(id, payload);
    ASSERT_FALSE(updated);
    EXPECT_TRUE(updated.error().starts_with("Invalid Tessan collection item id")) << updated.error();
  }
  EXPECT_TRUE(server.requests().empty());
}

// A missing item has a text of its own that quotes the id, in place of the general "request
// failed" text with route and status that other refusals get.
TEST_F(CollectionTest, AnItemTheServerNoLongerHasSaysSo) {
  collection.add_item("gone", payload_json("cd", "unknown", "Gone"));
  collection.remove_item("gone");
  const std::string expected = "Collection item \"gone\" is no longer on the Tessan backend; reload the collection";
  // Comparing whole results checks in one step that the call failed and that its text is exact.
  EXPECT_EQ(read("gone"), TextResult<CollectionItem>(std::unexpected(expected)));
  EXPECT_EQ(update("gone", payload_json("cd", "unknown", "Gone")),
            TextResult<CollectionItem>(std::unexpected(expected)));
  EXPECT_TRUE(collection.items().empty()) << "an update never creates the item";
}

// A 405 is the answer that could invite a second try with another method. The single target at the
// end shows that one PATCH went out and nothing followed it.
TEST_F(CollectionTest, AnUpdateRefusedByTheServerIsNotRetriedWithPut) {
  collection.add_item("one", payload_json("cd", "unknown", "One"));
  server.set_knob(std::string(kItemsRoute) + "/one", Knob::error(405, "Method Not Allowed"));
  const auto updated = update("one", payload_json("cd", "archived", "One"));
  ASSERT_FALSE(updated);
  EXPECT_EQ(updated.error(),
            "Tessan backend request failed. [route=/api/tessan/collection/items/one; status=405 Method Not Allowed] "
            "Server message: Method Not Allowed");
  EXPECT_EQ(targets(), std::vector<std::string>{"PATCH /api/tessan/collection/items/one"});
}

TEST_F(CollectionTest, ServerFailuresGiveTheRouteAndWhatWentWrong) {
  // Unlike the path the knob is set on, the route named in these messages includes the query.
  const std::string label = "/api/tessan/collection/items?limit=50";
  // The first two cases fail by status: the server's words follow "Server message: ", taken from
  // the JSON error or, for a page, from the body as it is. The last two arrive with status 200 and
  // fail in the parser. Column 22 is the last character of -1, counted from the opening brace of
  // {"items":[],"total":-1.
  const struct {
    Knob knob;
    std::string text;
  } cases[] = {
      {Knob::error(500, "database is locked"), "Tessan backend request failed. [route=" + label +
                                                   "; status=500 Internal Server Error] Server message: "
                                                   "database is locked"},
      {Knob::html(502, "<html><body><h1>502 Bad Gateway</h1></body></html>"),
       "Tessan backend request failed. [route=" + label +
           "; status=502 Bad Gateway] Server message: <html><body>"
           "<h1>502 Bad Gateway</h1></body></html>"},
      {Knob::html(200, "<html>login page</html>"),
       "Tessan backend returned unreadable JSON for " + label + "\nexpected value at line 1 column 1"},
      {Knob::answer(200, R"({"items":[],"total":-1,"limit":50,"offset":0})"),
       "Tessan backend returned unreadable JSON for " + label +
           "\ninvalid value: integer `-1`, expected usize at line 1 column 22"},
  };
  for (const auto& c : cases) {
    server.set_knob(kItemsRoute, c.knob);
    const auto page = list(50);
    ASSERT_FALSE(page);
    EXPECT_EQ(page.error(), c.text);
  }
}

TEST_F(CollectionTest, NeedsASavedAddressButNotServerMode) {
  // A missing address and one of blanks must read the same. Both give the "not configured" text,
  // and no request is sent.
  for (const auto& address : {std::optional<std::string>(), std::optional<std::string>(" \t")}) {
    point_settings_at(address);
    EXPECT_EQ(list(50), TextResult<CollectionItemsResponse>(
                            std::unexpected("Dusklane Audio Library backend URL is not configured")));
    EXPECT_EQ(barcode("123"), TextResult<CollectionBarcodeLookupResult>(
                                  std::unexpected("Dusklane Audio Library backend URL is not configured")));
  }
  EXPECT_TRUE(server.requests().empty());

  // Nothing listens on the closed port, so the connection itself fails. The text then names only
  // the route, as there is no status to report.
  point_settings_at("http://127.0.0.1:" + std::to_string(net::http::testing_support::closed_port()));
  const auto unreachable = list(50);
  ASSERT_FALSE(unreachable);
  EXPECT_EQ(unreachable.error(), "Unable to reach Tessan backend route /api/tessan/collection/items?limit=50");
  const auto lookup = discogs("r1");
  ASSERT_FALSE(lookup);
  EXPECT_EQ(lookup.error(), "Unable to reach Tessan backend route /api/tessan/collection/discogs-release/lookup");
}

// The fake counts the first lookup as fresh and the repeat as cached, even though the mode
// differs; force makes the third fresh again.
TEST_F(CollectionTest, BarcodeLookupSendsTheTrimmedDigits) {
  collection.add_barcode_release("5012345678900", FakeCollection::release_json("d7", "Blue", "Lane"));

  const auto found = barcode(" 5012345678900\n");
  ASSERT_TRUE(found) << found.error();
  EXPECT_EQ(found->status, CollectionLookupStatus::found);
  ASSERT_TRUE(found->selected);
  EXPECT_EQ(found->selected->title, "Blue");
  EXPECT_FALSE(found->cached);

  const auto again = barcode("5012345678900", false, CollectionLookupMode::discogs_first);
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->cached);
  const auto refreshed = barcode("5012345678900", true, CollectionLookupMode::musicbrainz);
  ASSERT_TRUE(refreshed);
  EXPECT_FALSE(refreshed->cached);

  // Three calls leave three bodies. The cached answer was therefore also fetched from the server,
  // and the flag is passed on from there.
  EXPECT_EQ(collection.lookup_bodies(),
            (std::vector<std::string>{R"({"barcode":"5012345678900","force":false,"lookupMode":"all"})",
                                      R"({"barcode":"5012345678900","force":false,"lookupMode":"discogs_first"})",
                                      R"({"barcode":"5012345678900","force":true,"lookupMode":"musicbrainz"})"}));
}

TEST_F(CollectionTest, ALookupTheServerCannotRunNamesItsRoute) {
  // The failure text names the route alone: the barcode travels in the body and does not show up
  // in it.
  server.set_knob("/api/tessan/collection/barcode/lookup",
                  Knob::html(503, "<html><body>Service Unavailable</body></html>"));
  const auto failed = barcode("5012345678900");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(),
            "Tessan backend request failed. [route=/api/tessan/collection/barcode/lookup; status=503 Service "
            "Unavailable] Server message: <html><body>Service Unavailable</body></html>");

  // Status 200 is not enough. A sign-in page in place of JSON must give an error, not an empty
  // result.
  server.set_knob("/api/tessan/collection/barcode/lookup", Knob::html(200, "<html>Sign in</html>"));
  const auto unreadable = barcode("5012345678900");
  ASSERT_FALSE(unreadable);
  EXPECT_EQ(unreadable.error(),
            "Tessan backend returned unreadable JSON for /api/tessan/collection/barcode/lookup\n"
            "expected value at line 1 column 1");
}

// Callers must look at the status as well: a lookup without a match succeeds, with selected empty
// and the server's message kept. Nothing was added to the fake, so both lookups miss.
TEST_F(CollectionTest, ALookupThatFindsNothingIsAnAnswer) {
  const auto missing = barcode("0000000000000");
  ASSERT_TRUE(missing) << missing.error();
  EXPECT_EQ(missing->status, CollectionLookupStatus::not_found);
  EXPECT_FALSE(missing->selected);
  EXPECT_EQ(missing->message, "No release found for barcode 0000000000000");

  const auto unknown_release = discogs("r999");
  ASSERT_TRUE(unknown_release) << unknown_release.error();
  EXPECT_EQ(unknown_release->status, CollectionLookupStatus::not_found);
}

// Only the ends are trimmed; inner blanks and hyphens go out as typed. A blank barcode is still
// sent, as an empty string, whereas the page query leaves it out.
TEST_F(CollectionTest, BarcodesGoToTheServerAsTypedAndItJudgesThem) {
  // What a barcode may look like is the server's call, as printed or blank.
  const struct {
    const char* typed;
    const char* sent;
    // The server's own words, expected unchanged after "Server message: ".
    const char* refusal;
  } cases[] = {
      {" 0 12345 67890 5\n", "0 12345 67890 5", "Barcode must contain only digits"},
      {"4-006381-33393-1", "4-006381-33393-1", "Barcode must contain only digits"},
      {" \n ", "", "Barcode is required"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    const auto refused = barcode(c.typed);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(),
              std::string("Tessan backend request failed. [route=/api/tessan/collection/barcode/lookup; status=400 "
                          "Bad Request] Server message: ") +
                  c.refusal);
    // The sent text is pasted into the JSON as it stands, so a new case must not need escaping.
    EXPECT_EQ(collection.lookup_bodies().back(),
              std::string(R"({"barcode":")") + c.sent + R"(","force":false,"lookupMode":"all"})");
  }
}

TEST_F(CollectionTest, DiscogsLookupSendsTheTrimmedReference) {
  // The release is stored under "100" and asked for as "[r100]", so it is the fake that takes the
  // reference apart; the client only trims it.
  collection.add_discogs_release("100", FakeCollection::release_json("100", "Found", "Someone"));
  const auto found = discogs("  [r100]\t");
  ASSERT_TRUE(found) << found.error();
  EXPECT_EQ(found->status, CollectionLookupStatus::found);
  // The body carries the reference alone, without force or lookupMode. It is compared before the
  // refused lookup below, while there is a single body to expect.
  EXPECT_EQ(collection.lookup_bodies(), std::vector<std::string>{R"({"release":"[r100]"})"});

  // What the reference may look like is the server's call; its refusal comes back with its words.
  const auto refused = discogs("not a release");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(),
            "Tessan backend request failed. [route=/api/tessan/collection/discogs-release/lookup; status=400 Bad "
            "Request] Server message: Not a Discogs release reference: not a release");
}

}  // namespace
}  // namespace dusklane::server
