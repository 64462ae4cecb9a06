// The rules every record shares, shown on small records.

#include "read_both.hpp"

namespace dusklane {
namespace {

using testing::expect_rejected_both_ways;
using testing::read_both_ways;
using testing::Rejected;
using testing::text_error;
using testing::value_error;

// Holds just the members a track cannot do without: id, path, title and play_count. Leaving out
// one of them is a fault; the others fall back to null, false or an empty list.
constexpr std::string_view kMinimalTrack = R"({"id":"1","path":"/m/a.flac","title":"A","play_count":0})";

TEST(RecordRules, ObjectFaultsInBothReadingModes) {
  // The order of checks shows in the two id pairs. A repeated key is refused before its value is
  // looked at, so a second id of null is a duplicate; with null first, the wrong type is met
  // before the second key. Whole-valued 3.0 is still a floating point number and not accepted as
  // u64. Defaulted members such as is_favorite may be absent but not null.
  const Rejected cases[] = {
      {R"({"path":"p","title":"t","play_count":0})", "missing field `id`"},
      {R"({"id":"1","play_count":0})", "missing field `path`"},
      {R"({"id":"1","id":null,"path":"p","title":"t","play_count":0})", "duplicate field `id`"},
      {R"({"id":null,"id":"1","path":"p","title":"t","play_count":0})", "invalid type: null, expected a string"},
      {R"({"id":"1","path":"p","title":"t","play_count":0,"is_favorite":null})",
       "invalid type: null, expected a boolean"},
      {R"({"id":"1","path":"p","title":"t","play_count":0,"bit_depth":256})",
       "invalid value: integer `256`, expected u8"},
      {R"({"id":"1","path":"p","title":"t","play_count":0,"sample_rate":-1})",
       "invalid value: integer `-1`, expected u32"},
      {R"({"id":"1","path":"p","title":"t","play_count":0,"duration_seconds":3.0})",
       "invalid type: floating point `3.0`, expected u64"},
      {R"({"id":"1","path":"p","title":"t","play_count":0,"source_tags":{}})",
       "invalid type: map, expected a sequence"},
      {R"("track")", R"(invalid type: string "track", expected struct Track)"},
      {"true", "invalid type: boolean `true`, expected struct Track"},
  };
  for (const Rejected& c : cases) expect_rejected_both_ways<Track>(c);
}

TEST(RecordRules, TextFaultsCarryTheirPosition) {
  // The column is that of the last character read: 42 occupies columns 7 and 8.
  EXPECT_EQ(text_error<Track>(R"({"id":42})"), "invalid type: integer `42`, expected a string at line 1 column 8");
  // A missing member is found at the end of the object.
  EXPECT_EQ(text_error<Track>("{\n  \"id\": \"1\"\n}"), "missing field `path` at line 3 column 1");
  // A repeated member is refused as soon as its key is read.
  EXPECT_EQ(text_error<Track>(R"({"id":"1","id":"2"})"), "duplicate field `id` at line 1 column 14");
  // The array ends at column 2 with id, the first member, still unfilled, so the reported length
  // is 0.
  EXPECT_EQ(text_error<Track>("[]"), "invalid length 0, expected struct Track with 26 elements at line 1 column 2");
}

TEST(RecordRules, UnknownKeysAreSkippedWhateverTheirValue) {
  // "Title" with a capital is an unknown key. If keys were matched without regard to case, it
  // would clash with "title" or fail on the number 5.
  const std::string text = R"({"extra":{"deep":[1,{"x":[null,true,"\u00e9"]}],"n":-1.5e3},"id":"1","path":"p",)"
                           R"("title":"t","play_count":7,"Title":5,"more":[]})";
  const Track track = read_both_ways<Track>(text);
  EXPECT_EQ(track.title, "t");
  EXPECT_EQ(track.play_count, 7);
  // The skipped value must still be well-formed JSON.
  EXPECT_EQ(text_error<Track>(R"({"extra":[1,,2],"id":"1"})"), "expected value at line 1 column 13");
}

TEST(RecordRules, WritesEveryMemberInOrderWithNulls) {
  const Track track = read_both_ways<Track>(kMinimalTrack);
  // This text fixes the member order, which is also the order the array form is read in. Moving a
  // member in the record would silently change the meaning of existing arrays. Empty optionals
  // appear as null, while members with a default show it: false for flags and [] for source_tags.
  EXPECT_EQ(json::to_json(track), R"({"id":"1","path":"/m/a.flac","album_id":null,"relative_path":null,"title":"A",)"
                                  R"("artist":null,"album":null,"album_artist":null,"duration_seconds":null,)"
                                  R"("format":null,"sample_rate":null,"bit_depth":null,"disc_number":null,)"
                                  R"("track_number":null,"bpm":null,"bpm_overridden":false,"genre":null,)"
                                  R"("primary_genre":null,"source_tags":[],"is_vinyl_rip":false,"year":null,)"
                                  R"("added_at":null,"play_count":0,"last_played_at":null,"is_favorite":false,)"
                                  R"("rating":null})");
}

TEST(RecordRules, ArrayFormTakesMembersInOrder) {
  // AudioDevice: two required texts.
  EXPECT_EQ(read_both_ways<AudioDevice>(R"(["auto","Autoselect"])"), (AudioDevice{"auto", "Autoselect"}));
  // Neither text has a default, so here the reported length equals the number of elements given.
  const Rejected short_forms[] = {
      {R"(["auto"])", "invalid length 1, expected struct AudioDevice with 2 elements"},
      {"[]", "invalid length 0, expected struct AudioDevice with 2 elements"},
  };
  for (const Rejected& c : short_forms) expect_rejected_both_ways<AudioDevice>(c);
  // Too long: the text reader finds characters where the array should end,
  // the argument reader counts the elements.
  EXPECT_EQ(text_error<AudioDevice>(R"(["a","b","c"])"), "trailing characters at line 1 column 10");
  EXPECT_EQ(value_error<AudioDevice>(R"(["a","b","c"])"), "invalid length 3, expected fewer elements in array");
}

TEST(RecordRules, ArrayFormDefaultsOnlyTrailingDefaultedMembers) {
  // A 25-element track lacks "rating" (optional without default): refused.
  std::string prefix = R"(["1","p",null,null,"t",null,null,null,null,null,null,null,null,null,)"
                       R"(null,false,null,null,[],false,null,null,3,null,false)";
  // The prefix leaves the array open, so that the same 25 elements can be closed here and
  // completed below. In object form a missing rating reads as null; in array form it has to be
  // given, if only as null.
  EXPECT_EQ(value_error<Track>(prefix + "]"), "invalid length 25, expected struct Track with 26 elements");
  const Track track = read_both_ways<Track>(prefix + ",4]");
  EXPECT_EQ(track.rating, 4);
  EXPECT_EQ(track.play_count, 3);
  // A missing trailing member with a default takes it.
  const auto session = read_both_ways<PlaybackSession>(R"([["a"],[],2,1.5])");
  // Four elements fill queue_paths, base_queue_paths, current_index and position_seconds; paused,
  // the fifth, falls back to true. The index 2 is kept although the queue has one entry, as
  // reading does not compare the two.
  EXPECT_TRUE(session.paused);
  EXPECT_EQ(session.current_index, 2u);
}

TEST(RecordRules, NothingButWhiteSpaceMayFollow) {
  // White space is allowed on both sides of the record, line breaks and tabs included.
  EXPECT_EQ(text_error<AudioDevice>(" {\"name\":\"a\",\"description\":\"b\"}\n\t "), "<ok>");
  // Column 32 is the second opening brace: the space at column 31 is skipped before the reader
  // objects.
  EXPECT_EQ(text_error<AudioDevice>(R"({"name":"a","description":"b"} {})"), "trailing characters at line 1 column 32");
}

}  // namespace
}  // namespace dusklane
