/*
 * Checks saved playlists and the filter rule that a playlist may carry. The rule is a tagged
 * object: "kind" selects the variant, and the other members belong to that variant. Much of the
 * testing concerns the order of checks, since the tag is judged before the members and that
 * decides which fault is reported and whether it has a position. The playlist tests then embed
 * rules and show that an absent rule and a null rule are the same.
 */
#include "read_both.hpp"

namespace dusklane {
namespace {

using testing::expect_rejected_both_ways;
using testing::read_both_ways;
using testing::Rejected;
using testing::text_error;
using testing::value_error;

// The tag is written first and the empty members follow as null; a rule read from the tag alone
// must come out exactly like this.
constexpr std::string_view kEmptyRuleText =
    R"({"kind":"filtered_library","search":null,"artist":null,"genre":null,"vibe":null,)"
    R"("year_from":null,"year_to":null})";

TEST(PlaylistRule, ReadsWithTheTagAnywhere) {
  const auto empty = read_both_ways<SavedPlaylistRule>(R"({"kind":"filtered_library"})");
  EXPECT_EQ(empty, SavedPlaylistRule{});
  EXPECT_EQ(json::to_json(empty), kEmptyRuleText);

  // The tag comes after a member here, so the reader has to keep members aside until it knows the
  // variant.
  const auto last = read_both_ways<SavedPlaylistRule>(R"({"genre":"Jazz","kind":"filtered_library"})");
  EXPECT_EQ(last.genre, "Jazz");
  // Reading does not judge the filter: a year_from later than year_to is kept, and an empty search
  // stays an empty text distinct from null.
  const auto negative = read_both_ways<SavedPlaylistRule>(
      R"({"kind":"filtered_library","year_from":-50,"year_to":-60,"search":"","other":[1]})");
  EXPECT_EQ(negative.year_from, -50);
  EXPECT_EQ(negative.year_to, -60);
  EXPECT_EQ(negative.search, "");

  // In array form the tag takes the first place, followed by search, artist, genre, vibe,
  // year_from and year_to.
  const auto array = read_both_ways<SavedPlaylistRule>(R"(["filtered_library", null, null, "Jazz", null, 1990, 1999])");
  EXPECT_EQ(array.genre, "Jazz");
  EXPECT_EQ(array.year_from, 1990);
  EXPECT_EQ(array.year_to, 1999);
}

TEST(PlaylistRule, Faults) {
  struct Case {
    std::string_view text;
    std::string_view error;  // from an argument value
  };
  // Tag faults win over member faults: with a bad year_from and no kind, the missing kind is
  // reported. A repeated key is refused even if its second value is null. Lengths leave out the
  // tag, so six elements make "invalid length 5". Unlike the object form, the array form does not
  // fill in a missing year_to. Numbers are shown as parsed, which turns 1e3 into 1000.0.
  const Case cases[] = {
      {R"({"search":"x"})", "missing field `kind`"},
      {R"({"year_from":"x"})", "missing field `kind`"},
      {R"({"kind":"Filtered_library"})", "unknown variant `Filtered_library`, expected `filtered_library`"},
      {R"({"kind":"filtered_library "})", "unknown variant `filtered_library `, expected `filtered_library`"},
      {R"({"kind":"x","year_from":"x"})", "unknown variant `x`, expected `filtered_library`"},
      {R"({"kind":7})", "invalid type: integer `7`, expected variant identifier"},
      {R"({"kind":null})", "invalid type: null, expected variant identifier"},
      {R"({"kind":"filtered_library","kind":"filtered_library"})", "duplicate field `kind`"},
      {R"({"kind":"filtered_library","genre":"a","genre":null})", "duplicate field `genre`"},
      {R"({"kind":"filtered_library","year_from":1990.5})", "invalid type: floating point `1990.5`, expected i64"},
      {R"({"kind":"filtered_library","year_from":1e3})", "invalid type: floating point `1000.0`, expected i64"},
      {R"({"kind":"filtered_library","year_from":"1990"})", R"(invalid type: string "1990", expected i64)"},
      {R"({"kind":"filtered_library","vibe":3})", "invalid type: integer `3`, expected a string"},
      {"null", "invalid type: null, expected internally tagged enum SavedPlaylistRule"},
      {R"("filtered_library")",
       R"(invalid type: string "filtered_library", expected internally tagged enum SavedPlaylistRule)"},
      {"[]", "missing field `kind`"},
      {R"(["filtered_library", null, null, "Jazz", null, 1990])",
       "invalid length 5, expected struct variant SavedPlaylistRule::FilteredLibrary with 6 elements"},
      {R"(["filtered_library", null, null, null, null, null, null, null])",
       "invalid length 7, expected 6 elements in sequence"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(value_error<SavedPlaylistRule>(c.text), c.error) << c.text;
    // Only the start is compared, because some of these faults carry a position in text and others
    // do not. For the same reason expect_rejected_both_ways, which demands a position, does not
    // fit here.
    EXPECT_EQ(text_error<SavedPlaylistRule>(c.text).substr(0, c.error.size()), c.error) << c.text;
  }
}

TEST(PlaylistRule, TagFaultsArePlacedMemberFaultsFollowTheWholeObject) {
  // The tag is checked as it is read; the members only once the object has
  // been read, so their faults have no place of their own in a rule text.
  EXPECT_EQ(text_error<SavedPlaylistRule>(R"({"kind":"x","year_from":"x"})"),
            "unknown variant `x`, expected `filtered_library` at line 1 column 11");
  EXPECT_EQ(text_error<SavedPlaylistRule>("null"),
            "invalid type: null, expected internally tagged enum SavedPlaylistRule at line 1 column 4");
  // The full message is compared, so this also proves that no position is appended.
  EXPECT_EQ(text_error<SavedPlaylistRule>(R"({"kind":"filtered_library","year_from":"x"})"),
            R"(invalid type: string "x", expected i64)");
  // Inside a playlist, such a fault is placed after the rule.
  EXPECT_EQ(text_error<SavedPlaylist>(
                R"({"id":"1","name":"n","track_paths":[],)"
                R"("rule":{"kind":"filtered_library","year_to":2.5},"created_at":"a","updated_at":"b"})"),
            "invalid type: floating point `2.5`, expected i64 at line 1 column 86");
}

TEST(SavedPlaylistRecord, ReadsAndWrites) {
  // The repeated "/a" must survive: track_paths is an ordered list with duplicates, not a set.
  const auto manual = read_both_ways<SavedPlaylist>(
      R"({"id":"12","name":"Mix","track_paths":["/a","tessan-track:9","/a"],)"
      R"("created_at":"2024-01-01 00:00:00","updated_at":"2024-01-02 00:00:00"})");
  EXPECT_FALSE(manual.rule);
  // A playlist without a rule is still written with "rule":null.
  EXPECT_EQ(json::to_json(manual), R"({"id":"12","name":"Mix","track_paths":["/a","tessan-track:9","/a"],"rule":null,)"
                                   R"("created_at":"2024-01-01 00:00:00","updated_at":"2024-01-02 00:00:00"})");
  const auto null_rule = read_both_ways<SavedPlaylist>(
      R"({"id":"1","name":"n","track_paths":[],"rule":null,"created_at":"a","updated_at":"b"})");
  EXPECT_FALSE(null_rule.rule);
  const auto ruled = read_both_ways<SavedPlaylist>(
      R"({"id":"1","name":"n","track_paths":[],"rule":{"kind":"filtered_library","artist":"X"},)"
      R"("created_at":"a","updated_at":"b"})");
  ASSERT_TRUE(ruled.rule);
  EXPECT_EQ(ruled.rule->artist, "X");
  EXPECT_EQ(read_both_ways<SavedPlaylist>(json::to_json(ruled)), ruled);

  // A fault inside the rule rejects the whole playlist. In the array case, rule at position 3 may
  // be missing but created_at at position 4 may not, so three elements are reported as "invalid
  // length 4".
  const Rejected cases[] = {
      {R"({"id":12,"name":"n","track_paths":[],"created_at":"a","updated_at":"b"})",
       "invalid type: integer `12`, expected a string"},
      {R"({"id":"1","name":"n","track_paths":[],"updated_at":"b"})", "missing field `created_at`"},
      {R"({"id":"1","name":"n","track_paths":[],"created_at":5,"updated_at":"b"})",
       "invalid type: integer `5`, expected a string"},
      {R"({"id":"1","name":"n","track_paths":[],"rule":{"search":"x"},"created_at":"a","updated_at":"b"})",
       "missing field `kind`"},
      {R"(["1","n",[]])", "invalid length 4, expected struct SavedPlaylist with 6 elements"},
  };
  for (const Rejected& c : cases) expect_rejected_both_ways<SavedPlaylist>(c);
  // The list stops at its first bad element, so the missing name is reported and not the text "x"
  // after it.
  EXPECT_EQ(value_error<std::vector<SavedPlaylist>>(R"([{"id":"1"},"x"])"), "missing field `name`");
  EXPECT_EQ(value_error<std::vector<SavedPlaylist>>(R"(["x"])"),
            R"(invalid type: string "x", expected struct SavedPlaylist)");
}

}  // namespace
}  // namespace dusklane
