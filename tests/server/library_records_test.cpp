// The library answers of the server read strictly: alternative keys fill one
// field once, values are never converted, and one bad element fails the
// whole answer.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "record_test_support.hpp"
#include "server/library_records.hpp"

namespace dusklane::server {
namespace {

using testing::FaultCase;
using testing::read_error;
using testing::read_ok;

// Feeds short JSON texts to the raw library record types and compares what comes out. Texts that
// should parse go through read_ok and are checked field by field; faulty ones sit in a table with
// a reader, an input and the exact message, which expect_faults runs. The first three tests cover
// key spellings, optional parts and defaults, the last two cover refusal. The tests share no state
// except the kLibrary fragment, from which the bootstrap texts are assembled.
TEST(LibraryRecords, ReadTracksWithEveryKeyForm) {
  const auto bare = read_ok<RawAlbumDetailPayload>(R"({"album":{"song":[{"id":"t1"}]}})");
  ASSERT_EQ(bare.album.song.size(), 1u);
  EXPECT_EQ(bare.album.song[0], RawSubsonicTrack{.id = "t1"});
  EXPECT_FALSE(bare.info);

  // The text mixes camelCase and snake_case keys on purpose. The key `unknown` holds nested data
  // and appears twice, yet the read succeeds: the duplicate rule covers only keys that fill a
  // field.
  const auto track = read_ok<RawSubsonicTrack>(
      R"({"id":"t2","samplingRate":44100,"bitsPerSample":24,"duration":245,"duration_seconds":244.5,)"
      R"("album_artist":"skipped","source_tags":["live"],"bpmOverridden":false,"year":-5,"track":0,)"
      R"("unknown":{"deep":[1,{"x":null}]},"unknown":3})");
  EXPECT_EQ(track.sample_rate, 44100u);
  EXPECT_EQ(track.bit_depth, 24);
  // `duration` and `duration_seconds` fill two separate fields, so both may appear in one track.
  // The integer 245 is accepted for a floating-point field, while the fault table shows that a
  // fraction is refused for an integer one.
  EXPECT_EQ(track.duration, 245.0);
  EXPECT_EQ(track.duration_seconds, 244.5);
  // The snake_case spelling is not accepted for every field: `album_artist` is skipped as unknown
  // here, whereas `source_tags` is read.
  EXPECT_FALSE(track.album_artist);
  EXPECT_EQ(track.source_tags, std::vector<std::string>{"live"});
  EXPECT_EQ(track.bpm_overridden, false);
  EXPECT_EQ(track.year, -5);
  // Zero is a present value and must not be taken for an absent track number.
  EXPECT_EQ(track.track, 0);

  // A null list reads as absent, but an empty list stays a present, empty value; callers can tell
  // the two apart.
  EXPECT_FALSE(read_ok<RawSubsonicTrack>(R"({"id":"t","sourceTags":null,"title":null})").source_tags);
  EXPECT_EQ(read_ok<RawSubsonicTrack>(R"({"id":"t","sourceTags":[]})").source_tags, std::vector<std::string>{});
}

TEST(LibraryRecords, ReadAlbumsArtistsAndGains) {
  const auto albums = read_ok<std::vector<RawSubsonicAlbum>>(R"([{"id":"a1","title":"Blue"},{"id":"a2"}])");
  ASSERT_EQ(albums.size(), 2u);
  EXPECT_EQ(albums[0], (RawSubsonicAlbum{.id = "a1", .title = "Blue"}));

  // An empty `song` list is enough for an album, though leaving the key out is a fault.
  const auto detail = read_ok<RawAlbumDetailPayload>(
      R"({"album":{"id":"a1","name":"Blue","song":[]},"info":{"notes":"n","sourceUrl":"https://s"}})");
  EXPECT_EQ(detail.info, (RawAlbumInfo{"n", "https://s"}));
  EXPECT_FALSE(read_ok<RawAlbumDetailPayload>(R"({"album":{"song":[]},"info":null})").info);

  const auto artist = read_ok<RawArtistDetailPayload>(
      R"({"artist":{"id":"r1","name":"Band","artistImageUrl":"/img/1.jpg"},)"
      R"("info":{"biography":"b","gender":"group","mediumImageUrl":"/m.jpg"}})");
  EXPECT_EQ(artist.artist, (RawSubsonicArtist{"r1", "Band", "/img/1.jpg"}));
  EXPECT_EQ(artist.info, (RawArtistInfo{.biography = "b", .gender = "group", .medium_image_url = "/m.jpg"}));

  EXPECT_EQ(read_ok<RawTrackGain>(R"({"gain_db":-6})").gain_db, -6.0f);
  // Whitespace around the single JSON value is allowed. The gains -6 and -7.25 have exact binary
  // forms, so comparing floats with == holds.
  EXPECT_EQ(read_ok<RawTrackGain>(" {\"gain_db\":-7.25}\n").gain_db, -7.25f);
}

// A bare member without outer braces, so that tests can splice it into a larger object or leave
// other members out.
constexpr const char* kLibrary = R"("library":{"tracks":[],"track_count":0,"album_count":0,"artist_count":0})";

TEST(LibraryRecords, ReadTheBootstrapWithItsDefaults) {
  // The object is left open: each use has to append its own members and the closing brace.
  const std::string base = std::string("{") + kLibrary + R"(,"playlists":[],"playback_session":{})";
  // For this record the camelCase `sourceTagOptions` is not a known key, so its ["x"] is skipped
  // and the default list stays. A null `library_change` reads as absent.
  const auto defaults = read_ok<RawDesktopBootstrap>(base + R"(,"sourceTagOptions":["x"],"library_change":null})");
  EXPECT_EQ(defaults.source_tag_options, default_source_tag_options());
  EXPECT_FALSE(defaults.library_change);

  // Only a missing key gives the default list. A given empty list replaces it, and a null is a
  // fault, as the table in the next test shows.
  EXPECT_TRUE(read_ok<RawDesktopBootstrap>(base + R"(,"source_tag_options":[]})").source_tag_options.empty());
  const auto changed = read_ok<RawDesktopBootstrap>(
      base + R"(,"library_change":{"version":4,"changedAt":"2024-05-01T00:00:00Z"}})");
  ASSERT_TRUE(changed.library_change);
  EXPECT_EQ(changed.library_change->version, 4);
}

TEST(LibraryRecords, FailWholeOnAnyFault) {
  const std::string library = kLibrary;
  // Each row carries a function pointer to read_error for its own type, so different records share
  // one table. Duplicate messages name one fixed spelling whichever was sent: `samplingRate`
  // followed by `sampleRate` reports `sampleRate`. A null counts as an occurrence, so title null
  // and then "x" is a repeat. Numbers of the right kind but out of range give "invalid value": 256
  // is one above the u8 maximum of 255, and 4294967296 one above the u32 maximum. The wrong kind
  // gives "invalid type", even for 1999.0.
  const std::vector<FaultCase> cases{
      // Missing and repeated keys.
      {read_error<RawAlbumDetailPayload>, R"({"album":{"song":[{"id":"1"},{"title":"x"}]}})", "missing field `id`"},
      {read_error<RawAlbumDetailPayload>, R"({"album":{"id":"1"}})", "missing field `song`"},
      {read_error<RawAlbumDetailPayload>, R"({"info":null})", "missing field `album`"},
      {read_error<RawSubsonicTrack>, R"({"id":"1","samplingRate":44100,"sampleRate":48000})",
       "duplicate field `sampleRate`"},
      {read_error<RawSubsonicTrack>, R"({"id":"1","title":null,"artist":"a","title":"x"})", "duplicate field `title`"},
      {read_error<RawSubsonicTrack>, R"({"id":"1","durationSeconds":1,"duration_seconds":1})",
       "duplicate field `durationSeconds`"},
      {read_error<std::vector<RawSubsonicArtist>>, R"([{"id":"1","name":"a"},{"id":"2"}])", "missing field `name`"},
      {read_error<RawSubsonicArtist>, R"({})", "missing field `id`"},
      {read_error<RawTrackGain>, R"({"gainDb":1})", "missing field `gain_db`"},
      {read_error<RawDesktopBootstrap>, "{" + library + R"(,"playlists":[]})", "missing field `playback_session`"},
      {read_error<RawDesktopBootstrap>, R"({"playback_session":{}})", "missing field `library`"},
      // Types are never converted.
      {read_error<RawSubsonicTrack>, R"({"id":null})", "invalid type: null, expected a string"},
      {read_error<RawSubsonicTrack>, R"({"id":7})", "invalid type: integer `7`, expected a string"},
      {read_error<RawSubsonicTrack>, R"({"id":"1","year":"1999"})", "invalid type: string \"1999\", expected i64"},
      {read_error<RawSubsonicTrack>, R"({"id":"1","year":1999.5})",
       "invalid type: floating point `1999.5`, expected i64"},
      {read_error<RawSubsonicTrack>, R"({"id":"1","year":1999.0})",
       "invalid type: floating point `1999.0`, expected i64"},
      {read_error<RawSubsonicTrack>, R"({"id":"1","isVinylRip":1})", "invalid type: integer `1`, expected a boolean"},
      {read_error<RawSubsonicTrack>, R"({"id":"1","sourceTags":"live"})",
       "invalid type: string \"live\", expected a sequence"},
      {read_error<RawSubsonicTrack>, R"({"id":"1","sourceTags":["a",2]})",
       "invalid type: integer `2`, expected a string"},
      {read_error<RawSubsonicTrack>, R"({"id":"1","bitDepth":256})", "invalid value: integer `256`, expected u8"},
      {read_error<RawSubsonicTrack>, R"({"id":"1","sampleRate":-1})", "invalid value: integer `-1`, expected u32"},
      {read_error<RawSubsonicTrack>, R"({"id":"1","sampleRate":4294967296})",
       "invalid value: integer `4294967296`, expected u32"},
      {read_error<RawTrackGain>, R"({"gain_db":null})", "invalid type: null, expected f32"},
      {read_error<RawTrackGain>, R"("x")", "invalid type: string \"x\", expected struct RawTrackGain"},
      {read_error<RawAlbumDetailPayload>, R"({"album":{"song":[]},"info":[]})",
       "invalid length 0, expected struct RawAlbumInfo with 2 elements"},
      {read_error<RawDesktopBootstrap>, "{" + library + R"(,"playlists":[],"playback_session":null})",
       "invalid type: null, expected struct PlaybackSession"},
      {read_error<RawDesktopBootstrap>,
       "{" + library + R"(,"source_tag_options":null,"playlists":[],"playback_session":{}})",
       "invalid type: null, expected a sequence"},
      // Text that is not one JSON value.
      {read_error<RawTrackGain>, R"({"gain_db":1} {"gain_db":2})", "trailing characters"},
  };
  testing::expect_faults(cases);
}

TEST(LibraryRecords, RefuseBodiesThatAreNotJson) {
  // The list holds an empty and a blank body, a truncated object, an HTML page, a trailing comma
  // and two texts with broken UTF-8. In those last two, `id` and `name` are both there, so only
  // the bytes can cause the refusal: C3 needs a continuation byte from 80 to BF but meets 28, and
  // FF never occurs in UTF-8.
  for (const char* body : {"", "   ", "{\"gain_db\":", "<html><body>502</body></html>", "{\"gain_db\":1,}",
                           "{\"id\":\"caf\xC3\x28\",\"name\":\"x\"}", "{\"id\":\"\xFF\",\"name\":\"x\"}"}) {
    EXPECT_FALSE(json::from_json_text<RawSubsonicArtist>(body)) << body;
  }
}

}  // namespace
}  // namespace dusklane::server
