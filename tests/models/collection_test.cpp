/*
 * Fixes how records of a physical music collection are read from JSON and written back: release
 * candidates, owned items, the payload that submits an item, result pages and barcode lookups.
 * Most tests read a small text through read_both_ways, compare the written form in full and then
 * run a table of bad texts through expect_rejected_both_ways. A candidate is nested in items and
 * payloads, so a change to its members also alters the expected text of those tests. Records are
 * accepted as objects or, where shown, as arrays filled by position, and the two forms differ in
 * what may be left out.
 */
#include "read_both.hpp"

namespace dusklane {
namespace {

using testing::expect_rejected_both_ways;
using testing::read_both_ways;
using testing::Rejected;
using testing::value_error;

// Source and sourceId are the only members a candidate cannot do without. The payload test reuses
// this text as its nested release.
constexpr std::string_view kMinimalCandidate = R"({"source":"discogs","sourceId":"r123"})";

// Builds an item with its required members and a minimal release, then appends raw member text,
// which may repeat a key on purpose. The item and its release name different sources and ids, so
// mixing up the two levels would show in the output.
std::string item(std::string_view extra) {
  std::string text =
      R"({"id":"i1","source":"musicbrainz","sourceId":"mb-1","release":{"source":"discogs","sourceId":"r1"},)"
      R"("ownedFormat":"vinyl","archiveStatus":"partial","releaseStatus":"probable",)"
      R"("createdAt":"c","updatedAt":"u")";
  if (!extra.empty()) text += "," + std::string(extra);
  return text + "}";
}

TEST(CollectionRecords, CandidateDefaultsAndWrittenForm) {
  const auto candidate = read_both_ways<CollectionReleaseCandidate>(kMinimalCandidate);
  // Members left out of the input are still written: single values as null, lists as [].
  EXPECT_EQ(json::to_json(candidate),
            R"({"source":"discogs","sourceId":"r123","sourceUrl":null,"title":null,"artist":null,)"
            R"("year":null,"country":null,"formats":[],"catalogNumbers":[],"pressingIdentifiers":[],)"
            R"("trackCount":null,"thumbUrl":null,"tracks":[]})");
  // Twelve of thirteen elements are accepted because only the last one, tracks, may be missing
  // from the array; it then becomes an empty list.
  const auto twelve = read_both_ways<CollectionReleaseCandidate>(
      R"(["musicbrainz","m","u","T","A",1999,"DE",["LP"],["CAT 1"],[],2,null])");
  EXPECT_TRUE(twelve.tracks.empty());
  EXPECT_EQ(twelve.track_count, 2u);
  // Tracks may mix both forms in one list: the first is an array of position, title and duration,
  // the second an object with just a title. A duration of 0 is kept as a value and does not turn
  // into null.
  const auto with_tracks = read_both_ways<CollectionReleaseCandidate>(
      R"(["discogs","r",null,null,null,null,null,[],[],[],null,null,[["A1","Intro",0],{"title":"Two"}]])");
  ASSERT_EQ(with_tracks.tracks.size(), 2u);
  EXPECT_EQ(with_tracks.tracks[0], (CollectionReleaseTrack{"A1", "Intro", 0}));
  EXPECT_EQ(json::to_json(with_tracks.tracks[1]), R"({"position":null,"title":"Two","durationSeconds":null})");
  // Eleven elements lack thumbUrl as well as tracks. Although thumbUrl is optional in the object
  // form, the array is refused.
  EXPECT_EQ(value_error<CollectionReleaseCandidate>(R"(["discogs","r",null,null,null,null,null,[],[],[],null])"),
            "invalid length 11, expected struct CollectionReleaseCandidate with 13 elements");
}

TEST(CollectionRecords, CandidateAndTrackFaults) {
  // When several members are missing, the first in the record's order is reported, so a lone title
  // complains about source and not sourceId. Variant names are case-sensitive. A list may be left
  // out but not be null. The year 9223372036854775808 is one above the largest i64, and trackCount
  // is unsigned, so -1 is a wrong value and not a wrong type.
  const Rejected cases[] = {
      {R"({"source":"discogs"})", "missing field `sourceId`"},
      {R"({"title":"x"})", "missing field `source`"},
      {R"({"source":"Discogs","sourceId":"r"})", "unknown variant `Discogs`, expected `discogs` or `musicbrainz`"},
      {R"({"source":"discogs","sourceId":"r","tracks":[{"position":"A1"}]})", "missing field `title`"},
      {R"({"source":"discogs","sourceId":"r","tracks":[{"title":"t","durationSeconds":215.4}]})",
       "invalid type: floating point `215.4`, expected u64"},
      {R"({"source":"discogs","sourceId":"r","trackCount":-1})", "invalid value: integer `-1`, expected u64"},
      {R"({"source":"discogs","sourceId":"r","formats":null})", "invalid type: null, expected a sequence"},
      {R"({"source":"discogs","sourceId":"r","year":9223372036854775808})",
       "invalid value: integer `9223372036854775808`, expected i64"},
      {"[]", "invalid length 0, expected struct CollectionReleaseCandidate with 13 elements"},
  };
  for (const Rejected& c : cases) expect_rejected_both_ways<CollectionReleaseCandidate>(c);
}

TEST(CollectionRecords, ItemReadsAndWritesAllKeys) {
  // Neither shelfKey nor the snake_case shelf_location is a known key, so both are skipped and the
  // shelf location stays unset. A negative year is accepted, as the year is a signed number.
  const auto read = read_both_ways<CollectionItem>(item(R"("year":-12,"shelfKey":"x","shelf_location":"B2")"));
  EXPECT_EQ(read.year, -12);
  EXPECT_FALSE(read.shelf_location);
  // The item has its own title, artist and year beside those of the nested release. The year -12
  // appears only on the outer level, so nothing is copied into the release.
  EXPECT_EQ(json::to_json(read),
            R"({"id":"i1","barcode":null,"source":"musicbrainz","sourceId":"mb-1","sourceUrl":null,)"
            R"("title":null,"artist":null,"year":-12,"country":null,"formats":[],"catalogNumbers":[],)"
            R"("pressingIdentifiers":[],"trackCount":null,"thumbUrl":null,)"
            R"("release":{"source":"discogs","sourceId":"r1","sourceUrl":null,"title":null,)"
            R"("artist":null,"year":null,"country":null,"formats":[],"catalogNumbers":[],)"
            R"("pressingIdentifiers":[],"trackCount":null,"thumbUrl":null,"tracks":[]},)"
            R"("ownedFormat":"vinyl","archiveStatus":"partial","releaseStatus":"probable",)"
            R"("shelfLocation":null,"notes":null,"createdAt":"c","updatedAt":"u"})");
  EXPECT_EQ(read_both_ways<CollectionItem>(json::to_json(read)), read);

  std::string no_status = item("");
  // The 27 characters are the whole member with its trailing comma, which leaves valid JSON
  // without a release status. An item must have one, unlike the payload in the next test.
  no_status.replace(no_status.find(R"("releaseStatus":"probable",)"), 27, "");
  // The repeated id is reported as a duplicate even though its value 5 also has the wrong type;
  // the same value given once yields the type fault. So the duplicate check comes before the value
  // is read.
  const Rejected cases[] = {
      {no_status, "missing field `releaseStatus`"},
      {item(R"("id":5)"), "duplicate field `id`"},
      {R"({"id":5})", "invalid type: integer `5`, expected a string"},
      {item(R"("formats":null)"), "invalid type: null, expected a sequence"},
      {item(R"("year":1999.5)"), "invalid type: floating point `1999.5`, expected i64"},
      {item(R"("trackCount":-1)"), "invalid value: integer `-1`, expected u64"},
  };
  for (const Rejected& c : cases) expect_rejected_both_ways<CollectionItem>(c);
}

TEST(CollectionRecords, PayloadReleaseStatusIsOptional) {
  const std::string release = std::string(kMinimalCandidate);
  // A null release status is accepted and leaves the member unset, and it is written back as null.
  const auto payload = read_both_ways<CollectionItemPayload>(
      R"({"release":)" + release + R"(,"ownedFormat":"cd","archiveStatus":"unknown","releaseStatus":null})");
  EXPECT_FALSE(payload.release_status);
  const std::string text = json::to_json(payload);
  // These 28 characters run up to the first quote inside the release, so barcode must come first,
  // null included, with the release object right after it.
  EXPECT_EQ(text.substr(0, 28), R"({"barcode":null,"release":{")");
  EXPECT_TRUE(text.ends_with(R"("ownedFormat":"cd","archiveStatus":"unknown","releaseStatus":null,)"
                             R"("shelfLocation":null,"notes":null})"));
  // Seven elements fill the payload by position. The empty string given for the notes stays an
  // empty string and does not become an unset value.
  EXPECT_EQ(read_both_ways<CollectionItemPayload>(R"(["123",)" + release + R"(,"cd","archived","confirmed","A1",""])"),
            (CollectionItemPayload{"123", payload.release, CollectionOwnedFormat::cd, CollectionArchiveStatus::archived,
                                   CollectionReleaseStatus::confirmed, "A1", ""}));
  // Six elements are refused although notes, the missing one, is optional: the array form needs
  // all seven. In the first row ownedFormat is missing too, but release comes earlier in the
  // record and is the one reported.
  const Rejected cases[] = {
      {R"({"archiveStatus":"unknown"})", "missing field `release`"},
      {R"(["123",)" + release + R"(,"cd","archived","confirmed","A1"])",
       "invalid length 6, expected struct CollectionItemPayload with 7 elements"},
      {R"({"release":)" + release + R"(,"ownedFormat":"tape","archiveStatus":"unknown"})",
       "unknown variant `tape`, expected one of `vinyl`, `cd`, `cassette`, `digital`"},
      {"42", "invalid type: integer `42`, expected struct CollectionItemPayload"},
  };
  for (const Rejected& c : cases) expect_rejected_both_ways<CollectionItemPayload>(c);
  // Eight elements are one more than the record has. The first seven are valid, with null for the
  // optional ones, so the surplus is the only fault. It is checked on the parsed value alone, and
  // its message differs from the one for an array that is too short.
  auto value = json::parse(R"(["123",)" + release + R"(,"cd","archived",null,null,null,null])");
  ASSERT_TRUE(value);
  EXPECT_EQ(json::from_value<CollectionItemPayload>(*value).error().outermost(),
            "invalid length 8, expected fewer elements in array");
}

TEST(CollectionRecords, PagesAndLookups) {
  // A page may leave out its items, which then read as an empty list and are written as [], while
  // a missing total is a fault.
  const auto page = parse_collection_items_response(R"({"total":0,"limit":50,"offset":0})");
  ASSERT_TRUE(page);
  EXPECT_EQ(serialize_collection_items_response(*page), R"({"items":[],"total":0,"limit":50,"offset":0})");
  // A fault inside a nested item surfaces with the item's own message, without naming the page.
  // The limit is an unsigned size, so -5 is refused as a value.
  const Rejected page_faults[] = {
      {R"({"limit":50,"offset":0})", "missing field `total`"},
      {R"({"items":[{"id":"x"}],"total":1,"limit":50,"offset":0})", "missing field `source`"},
      {R"({"total":1,"limit":-5,"offset":0})", "invalid value: integer `-5`, expected usize"},
  };
  for (const Rejected& c : page_faults) expect_rejected_both_ways<CollectionItemsResponse>(c);

  // The text leaves out candidates and message; the written form below shows them as [] and null.
  const auto lookup = parse_collection_barcode_lookup_result(
      R"({"barcode":"0123","lookupMode":"discogs_first","status":"not_found","selected":null,)"
      R"("cached":false,"fetchedAt":"2024"})");
  ASSERT_TRUE(lookup) << lookup.error().outermost();
  EXPECT_EQ(serialize_collection_barcode_lookup_response(*lookup),
            R"({"barcode":"0123","lookupMode":"discogs_first","status":"not_found","selected":null,)"
            R"("candidates":[],"cached":false,"fetchedAt":"2024","message":null})");
  // The accepted status words are exactly found, not_found and failed, in lower case. The rows
  // that omit selected still get as far as their own faults, so that member may be absent, whereas
  // cached and fetchedAt are required. The word "no" is not converted to a boolean.
  const Rejected lookup_faults[] = {
      {R"({"barcode":"0","lookupMode":"all","status":"error","cached":false,"fetchedAt":"t"})",
       "unknown variant `error`, expected one of `found`, `not_found`, `failed`"},
      {R"({"barcode":"0","lookupMode":"all","status":"Found","cached":false,"fetchedAt":"t"})",
       "unknown variant `Found`, expected one of `found`, `not_found`, `failed`"},
      {R"({"barcode":"0","lookupMode":"all","status":"found","fetchedAt":"t"})", "missing field `cached`"},
      {R"({"barcode":"0","lookupMode":"all","status":"found","cached":false})", "missing field `fetchedAt`"},
      {R"({"barcode":"0","lookupMode":"all","status":"found","cached":"no","fetchedAt":"t"})",
       R"(invalid type: string "no", expected a boolean)"},
  };
  for (const Rejected& c : lookup_faults) expect_rejected_both_ways<CollectionBarcodeLookupResult>(c);
}

}  // namespace
}  // namespace dusklane
