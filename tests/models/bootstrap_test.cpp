/*
 * Pins down the JSON form of the bootstrap payload and of the change marker inside it, both for
 * reading and for writing. payload() builds a small accepted object, and the tests add one member
 * at a time to see its default, its alias or its fault. Valid text goes through read_both_ways,
 * whose result is compared with records or written out again; bad text goes through
 * expect_rejected_both_ways together with the exact message. The messages and key order are
 * compared literally, so rewording or reordering a member shows up here.
 */
#include "read_both.hpp"

namespace dusklane {
namespace {

using testing::expect_rejected_both_ways;
using testing::read_both_ways;
using testing::Rejected;

// An accepted settings object that payload() embeds as it stands, so a member that becomes
// required must be added here as well.
constexpr std::string_view kSettings = R"({"theme":"dark","equalizer_preset":"flat","library_roots":[]})";
constexpr std::string_view kLibrary = R"({"tracks":[],"track_count":0,"album_count":0,"artist_count":0})";

// The extra text is a raw member such as "library_change":5, given without a leading comma. It
// goes in unchecked after the required members, which lets a test add wrong types or the same key
// twice. An empty string adds nothing.
std::string payload(std::string_view extra) {
  std::string text = "{\"settings\":" + std::string(kSettings) + ",\"library\":" + std::string(kLibrary) +
                     ",\"playlists\":[],\"playback_session\":{}";
  if (!extra.empty()) text += "," + std::string(extra);
  return text + "}";
}

TEST(BootstrapPayloadRecord, SourceTagOptionsDefaultAndAlias) {
  const auto plain = read_both_ways<BootstrapPayload>(payload(""));
  EXPECT_EQ(plain.source_tag_options, default_source_tag_options());
  // The literal list fixes the content and order of the defaults; the comparison above it would
  // still pass if the default function itself changed.
  EXPECT_EQ(plain.source_tag_options,
            (std::vector<std::string>{"vinyl-rip", "cd-rip", "digital-purchase", "live", "explicit"}));
  // A list that is given but empty stays empty; the defaults fill in only when the member is
  // absent.
  const auto empty = read_both_ways<BootstrapPayload>(payload(R"("sourceTagOptions":[])"));
  EXPECT_TRUE(empty.source_tag_options.empty());
  EXPECT_NE(json::to_json(empty).find(R"("source_tag_options":[])"), std::string::npos);
  EXPECT_FALSE(plain.library_change);
  EXPECT_FALSE(read_both_ways<BootstrapPayload>(payload(R"("library_change":null)")).library_change);
  // Members with unknown names are skipped together with their nested content and leave no trace
  // in the record.
  EXPECT_TRUE(read_both_ways<BootstrapPayload>(payload(R"("unknown":{"a":[1]})")) == plain);
}

TEST(BootstrapPayloadRecord, WritesSixMembersAndReadsBack) {
  BootstrapPayload p;
  p.settings.library_roots = {"/music"};
  Track t;
  t.id = "1";
  t.path = "/music/a.mp3";
  t.title = "A";
  p.library.tracks = {t};
  p.library.track_count = 1;
  p.playlists = {SavedPlaylist{"3", "Rules", {}, SavedPlaylistRule{}, "a", "b"}};
  p.library_change = LibraryChangeState{7, "2024-05-01T00:00:00Z", std::nullopt, std::nullopt};
  const std::string text = json::to_json(p);
  // The first 12 characters are exactly the opening brace, the quoted key and its colon, so
  // settings must be written first.
  EXPECT_EQ(text.substr(0, 12), R"({"settings":)");
  EXPECT_NE(text.find(R"(,"library":{"tracks":[{"id":"1")"), std::string::npos);
  EXPECT_NE(text.find(R"("rule":{"kind":"filtered_library")"), std::string::npos);
  EXPECT_NE(text.find(R"("playback_session":{"queue_paths":[])"), std::string::npos);
  // The change marker keeps its camelCase keys inside the snake_case payload.
  EXPECT_TRUE(text.ends_with(R"("library_change":{"version":7,"changedAt":"2024-05-01T00:00:00Z",)"
                             R"("changeSource":null,"changeSummary":null}})"));
  // Reading the written text back must give an equal record, which also covers the members the
  // searches above do not look at.
  EXPECT_EQ(read_both_ways<BootstrapPayload>(text), p);

  AppBootstrapState state{BootstrapPayload{}, std::nullopt, false};
  const std::string state_text = json::to_json(state);
  EXPECT_TRUE(state_text.ends_with(R"("library_change":null},"startup_notice":null,"offline_mode":false})"));
}

TEST(BootstrapPayloadRecord, Faults) {
  // Each row pairs a text with its exact message. An unknown key such as "libraries" is passed
  // over, so the fault is the missing settings. The alias counts as the same member, so giving
  // both spellings is a duplicate, reported under the snake_case name. Integers are strict: 7.0 is
  // refused although it is whole.
  const Rejected cases[] = {
      {R"({"libraries":{}})", "missing field `settings`"},
      // Members are read in the order given: the library's own fault comes first.
      {R"({"library":{}})", "missing field `tracks`"},
      {"{}", "missing field `settings`"},
      {payload(R"("source_tag_options":null)"), "invalid type: null, expected a sequence"},
      {payload(R"("source_tag_options":[],"sourceTagOptions":[])"), "duplicate field `source_tag_options`"},
      {payload(R"("library_change":5)"), "invalid type: integer `5`, expected struct LibraryChangeState"},
      {payload(R"("library_change":{"changedAt":"x"})"), "missing field `version`"},
      {payload(R"("library_change":{"version":7.0,"changedAt":"x"})"),
       "invalid type: floating point `7.0`, expected i64"},
      {payload(R"("library_change":{"version":"7","changedAt":"x"})"), R"(invalid type: string "7", expected i64)"},
      {payload(R"("library_change":{"version":7,"changedAt":1})"), "invalid type: integer `1`, expected a string"},
      {payload(R"("library_change":["1","x"])"), "invalid type: string \"1\", expected i64"},
      {R"("payload")", R"(invalid type: string "payload", expected struct BootstrapPayload)"},
  };
  for (const Rejected& c : cases) expect_rejected_both_ways<BootstrapPayload>(c);
  std::string no_playlists = payload("");
  // Removes exactly 15 characters, the member and its trailing comma, so the text stays valid JSON
  // and the missing field is the only fault.
  no_playlists.replace(no_playlists.find(R"("playlists":[],)"), 15, "");
  expect_rejected_both_ways<BootstrapPayload>({no_playlists, "missing field `playlists`"});
}

TEST(LibraryChangeStateRecord, OptionalMembersAndArrayForm) {
  const auto change = read_both_ways<LibraryChangeState>(R"({"version":-3,"changedAt":"t"})");
  EXPECT_EQ(change.version, -3);
  EXPECT_EQ(json::to_json(change), R"({"version":-3,"changedAt":"t","changeSource":null,"changeSummary":null})");
  // The array form assigns by position: version, time, source, summary.
  EXPECT_EQ(read_both_ways<LibraryChangeState>(R"([1,"t","scan","3 added"])").change_summary, "3 added");
  // In the object form the last two members may be left out, but an array has to hold all four.
  expect_rejected_both_ways<LibraryChangeState>(
      {R"([1,"t"])", "invalid length 2, expected struct LibraryChangeState with 4 elements"});
}

}  // namespace
}  // namespace dusklane
