/*
 * Checks the JSON form of a track and of the library that holds a list of them. One fully
 * populated track serves as the reference: it is written and read back, and also compared with a
 * hand-written camelCase text of the same content. Tables of broken records then go through both
 * readers, which must agree on the fault. The library tests show that a fault inside one track
 * rejects the whole library.
 */
#include "read_both.hpp"

namespace dusklane {
namespace {

using testing::expect_rejected_both_ways;
using testing::read_both_ways;
using testing::Rejected;

// Gives all 26 members a value, so that a member lost in writing or reading shows up as a
// difference. The camelCase text further down repeats these values, so the two must change
// together. The quoted title exercises escaping, and the negative track number shows that the
// member is signed.
Track full_track() {
  Track t;
  t.id = "tessan-1";
  t.path = "tessan-track:1";
  t.album_id = "al-9";
  t.relative_path = "Artist/Album/01.flac";
  t.title = "Title \"quoted\"";
  t.artist = "Artist";
  t.album = "Album";
  t.album_artist = "Album Artist";
  t.duration_seconds = 215;
  t.format = "FLAC";
  t.sample_rate = 96000;
  t.bit_depth = 24;
  t.disc_number = 1;
  t.track_number = -3;
  t.bpm = 128;
  t.bpm_overridden = true;
  t.genre = "Jazz";
  t.primary_genre = "Bebop";
  t.source_tags = {"vinyl-rip", "live"};
  t.is_vinyl_rip = true;
  t.year = 1959;
  t.added_at = "2024-01-02 03:04:05";
  t.play_count = 12;
  t.last_played_at = "2024-02-03 04:05:06";
  t.is_favorite = true;
  t.rating = 5;
  return t;
}

TEST(TrackRecord, RoundTripsEveryMember) {
  const Track track = full_track();
  EXPECT_EQ(read_both_ways<Track>(json::to_json(track)), track);
  Track local = full_track();
  local.album_id.reset();
  local.relative_path.reset();
  const std::string text = json::to_json(local);
  // Empty members are written as null and keep their place in the order; they are not left out.
  EXPECT_NE(text.find(R"("album_id":null,"relative_path":null)"), std::string::npos);
  EXPECT_EQ(read_both_ways<Track>(text), local);
}

TEST(TrackRecord, CamelCaseTwinsAndAliasesReadLikeSnakeCase) {
  // Two keys here are aliases, not plain camelCase twins: samplingRate stands for sample_rate and
  // bitsPerSample for bit_depth.
  const std::string camel = R"({"id":"tessan-1","path":"tessan-track:1","albumId":"al-9",)"
                            R"("relativePath":"Artist/Album/01.flac","title":"Title \"quoted\"","artist":"Artist",)"
                            R"("album":"Album","albumArtist":"Album Artist","durationSeconds":215,"format":"FLAC",)"
                            R"("samplingRate":96000,"bitsPerSample":24,"discNumber":1,"trackNumber":-3,"bpm":128,)"
                            R"("bpmOverridden":true,"genre":"Jazz","primaryGenre":"Bebop",)"
                            R"("sourceTags":["vinyl-rip","live"],"isVinylRip":true,"year":1959,)"
                            R"("addedAt":"2024-01-02 03:04:05","playCount":12,"lastPlayedAt":"2024-02-03 04:05:06",)"
                            R"("isFavorite":true,"rating":5})";
  const Track track = read_both_ways<Track>(camel);
  EXPECT_EQ(track, full_track());
  // Written back with snake_case keys only.
  EXPECT_EQ(json::to_json(track), json::to_json(full_track()));
  // The plain twins sampleRate and bitDepth are accepted too, beside the aliases used above.
  EXPECT_EQ(
      read_both_ways<Track>(R"({"id":"1","path":"p","title":"t","play_count":0,"sampleRate":44100,"bitDepth":16})")
          .sample_rate,
      44100u);
}

TEST(TrackRecord, Faults) {
  // Different spellings of one member count as the same key, and the fault names the snake_case
  // form, even when both spellings are foreign to it, as with bitsPerSample and bitDepth. When
  // several members are missing, the first in record order is named: path comes before title. An
  // integer out of range is an "invalid value" (4294967296 is one more than u32 holds), while a
  // fraction is an "invalid type".
  const Rejected cases[] = {
      {R"({"id":"1","path":"p","title":"t","play_count":0,"sample_rate":1,"sampleRate":2})",
       "duplicate field `sample_rate`"},
      {R"({"id":"1","path":"p","title":"t","play_count":0,"bitsPerSample":8,"bitDepth":8})",
       "duplicate field `bit_depth`"},
      {R"({"id":"1","path":"p","title":"t","play_count":0,"sourceTags":[],"source_tags":[]})",
       "duplicate field `source_tags`"},
      {R"({"id":"1","path":"p","title":"t"})", "missing field `play_count`"},
      {R"({"id":"1","play_count":0})", "missing field `path`"},
      {R"({"id":42,"path":"p","title":"t","play_count":0})", "invalid type: integer `42`, expected a string"},
      {R"({"id":"1","path":"p","title":"t","play_count":0,"bit_depth":-1})",
       "invalid value: integer `-1`, expected u8"},
      {R"({"id":"1","path":"p","title":"t","play_count":0,"sample_rate":4294967296})",
       "invalid value: integer `4294967296`, expected u32"},
      {R"({"id":"1","path":"p","title":"t","play_count":0,"duration_seconds":215.5})",
       "invalid type: floating point `215.5`, expected u64"},
      {R"({"id":"1","path":"p","title":"t","play_count":0,"source_tags":null})",
       "invalid type: null, expected a sequence"},
      {R"({"id":"1","path":"p","title":"t","play_count":0,"play_count":1})", "duplicate field `play_count`"},
  };
  for (const Rejected& c : cases) expect_rejected_both_ways<Track>(c);
  // 255 is the largest u8, so the upper limit itself is accepted.
  EXPECT_EQ(read_both_ways<Track>(R"({"id":"1","path":"p","title":"t","play_count":0,"bit_depth":255})").bit_depth,
            255);
}

TEST(LibraryRecord, CountsTravelAsGivenAndOneBadTrackFailsAll) {
  const LibraryData empty = read_both_ways<LibraryData>(
      R"({"tracks":[],"track_count":0,"album_count":0,"artist_count":0})");
  EXPECT_EQ(json::to_json(empty), R"({"tracks":[],"track_count":0,"album_count":0,"artist_count":0})");
  // The counts are stored as read and not checked against the list: five tracks are claimed here
  // beside an empty array.
  const LibraryData odd = read_both_ways<LibraryData>(
      R"({"tracks":[],"track_count":5,"album_count":2,"artist_count":9})");
  EXPECT_EQ(odd.track_count, 5u);
  // The length in the array fault is the position of the first member that cannot be filled in,
  // not the number of elements given. For ["1","p"], album_id and relative_path at positions 2 and
  // 3 take defaults, and the required title at position 4 stops the read, hence "invalid length
  // 4".
  const Rejected cases[] = {
      {R"({"track_count":0,"album_count":0,"artist_count":0})", "missing field `tracks`"},
      {R"({"tracks":[],"album_count":0})", "missing field `track_count`"},
      {R"({"tracks":{},"track_count":0,"album_count":0,"artist_count":0})", "invalid type: map, expected a sequence"},
      {R"({"tracks":[7],"track_count":0,"album_count":0,"artist_count":0})",
       "invalid type: integer `7`, expected struct Track"},
      {R"({"tracks":[{"id":"1","path":"p","title":"t","play_count":0},{"id":"2"}],)"
       R"("track_count":2,"album_count":0,"artist_count":0})",
       "missing field `path`"},
      {R"({"tracks":[["1","p"]],"track_count":0,"album_count":0,"artist_count":0})",
       "invalid length 4, expected struct Track with 26 elements"},
      {R"({"tracks":[],"track_count":-1,"album_count":0,"artist_count":0})",
       "invalid value: integer `-1`, expected usize"},
  };
  for (const Rejected& c : cases) expect_rejected_both_ways<LibraryData>(c);
}

}  // namespace
}  // namespace dusklane
