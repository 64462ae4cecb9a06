// The status, session and import answers: defaults where a key may be left
// out, errors where a required one is missing or null, and the three shapes
// of a session answer.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "record_test_support.hpp"
#include "server/status_records.hpp"

namespace dusklane::server {
namespace {

using testing::FaultCase;
using testing::read_error;
using testing::read_ok;

// Reads JSON bodies into the status, import and session records and compares the values or the
// exact error text. One helper returns the record a body gives, the other the error, and a table
// of faults pairs a reader with a body and the text expected from it. The session cases add a
// second step, in which several shapes of answer are tried in turn until one reads. Nothing is
// shared between the tests.
TEST(StatusRecords, ReadTheStatusAnswer) {
  const auto full = read_ok<RawTessanStatusResponse>(
      R"({"enabled":true,"mode":"library","scanning":false,"rootsConfigured":2,)"
      R"("roots":[{"path":"/b"},{"path":"/a","extra":1}],"trackCount":10,"albumCount":null,)"
      R"("lastScan":{"status":"completed"},"libraryChange":{"version":3,"changedAt":"t","changeSource":"scan"},)"
      R"("serverVersion":"9"})");
  EXPECT_TRUE(full.enabled);
  EXPECT_EQ(full.mode, "library");
  EXPECT_EQ(full.roots_configured, 2u);
  // The second root carries a key the record does not know, as does the answer itself with
  // serverVersion. Unknown keys are passed over without an error.
  EXPECT_EQ(full.roots, (std::vector<RawTessanRoot>{{"/b"}, {"/a"}}));
  EXPECT_EQ(full.track_count, 10u);
  // The album count was null and the artist count was left out; both end up unset, not as 0.
  EXPECT_FALSE(full.album_count);
  EXPECT_FALSE(full.artist_count);
  EXPECT_EQ(full.last_scan, RawTessanScan{"completed"});
  ASSERT_TRUE(full.library_change);
  EXPECT_EQ(full.library_change->change_source, "scan");

  const auto minimal = read_ok<RawTessanStatusResponse>(
      R"({"enabled":false,"scanning":true,"rootsConfigured":0,"lastScan":{}})");
  EXPECT_TRUE(minimal.roots.empty());
  // An empty object gives a scan record without a status. That is not the same as no record, which
  // is what leaving the key out would mean.
  EXPECT_EQ(minimal.last_scan, RawTessanScan{});
}

TEST(StatusRecords, ReadTheImportSummaryUnderCamelCaseKeys) {
  // The counts run from 1 to 14 without a repeat, so a field filled from the wrong key shows up as
  // a wrong number.
  const auto summary = read_ok<RawTessanBackendImportSummary>(
      R"({"playlistsImported":1,"playlistTracksImported":2,"playlistTracksMissing":3,"artistImagesImported":4,)"
      R"("artistInfosImported":5,"albumInfosImported":6,"albumPrimaryGenresImported":7,)"
      R"("trackMetadataOverridesImported":8,"trackMetadataOverridesMissing":9,"trackLoudnessImported":10,)"
      R"("trackLoudnessMissing":11,"trackAppStateImported":12,"trackAppStateMissing":13,)"
      R"("playbackSessionImported":true,"playbackSessionTracksMissing":14})");
  // The one value this body leaves out. It may be missing, while a missing playbackSessionImported
  // is an error in the fault table below.
  EXPECT_FALSE(summary.source_database_path);
  EXPECT_EQ(summary.playlists_imported, 1u);
  EXPECT_EQ(summary.track_app_state_missing, 13u);
  EXPECT_TRUE(summary.playback_session_imported);
  EXPECT_EQ(summary.playback_session_tracks_missing, 14u);
}

TEST(StatusRecords, FailOnMissingNullOrMistypedValues) {
  // The texts keep apart a wrong type and a value out of range: 2.0 is refused as a floating point
  // number although it is whole, while -1 is an integer that does not fit. A list may be left out,
  // as the roots are in the minimal answer, but it may not be null. When both enabled and
  // rootsConfigured are missing, enabled is the one named. The two spellings of the queue key are
  // one field, so giving both is a duplicate, reported under the snake_case name.
  const std::vector<FaultCase> cases{
      {read_error<RawTessanStatusResponse>, R"({"enabled":true,"scanning":false,"roots":[]})",
       "missing field `rootsConfigured`"},
      {read_error<RawTessanStatusResponse>, R"({"scanning":false})", "missing field `enabled`"},
      {read_error<RawTessanStatusResponse>, R"({"enabled":true,"scanning":false,"rootsConfigured":2.0})",
       "invalid type: floating point `2.0`, expected u64"},
      {read_error<RawTessanStatusResponse>, R"({"enabled":true,"scanning":false,"rootsConfigured":-1})",
       "invalid value: integer `-1`, expected u64"},
      {read_error<RawTessanStatusResponse>, R"({"enabled":true,"scanning":false,"rootsConfigured":1,"roots":null})",
       "invalid type: null, expected a sequence"},
      {read_error<RawTessanStatusResponse>, R"({"enabled":"true","scanning":false,"rootsConfigured":1})",
       "invalid type: string \"true\", expected a boolean"},
      {read_error<RawTessanStatusResponse>, R"({"enabled":true,"scanning":false,"rootsConfigured":1,"roots":[{}]})",
       "missing field `path`"},
      {read_error<RawTessanStatusResponse>, R"({"enabled":true,"enabled":true,"scanning":false,"rootsConfigured":1})",
       "duplicate field `enabled`"},
      {read_error<RawTessanBackendImportSummary>,
       R"({"playlistsImported":1,"playlistTracksImported":2,"playlistTracksMissing":3,"artistImagesImported":4,)"
       R"("artistInfosImported":5,"albumInfosImported":6,"albumPrimaryGenresImported":7,)"
       R"("trackMetadataOverridesImported":8,"trackMetadataOverridesMissing":9,"trackLoudnessImported":10,)"
       R"("trackLoudnessMissing":11,"trackAppStateImported":12,"trackAppStateMissing":13,)"
       R"("playbackSessionTracksMissing":14})",
       "missing field `playbackSessionImported`"},
      {read_error<RawTessanPlaybackSession>, R"({"queueTrackIds":[],"queue_track_ids":[]})",
       "duplicate field `queue_track_ids`"},
      {read_error<RawTessanPlaybackSession>, R"({"currentIndex":1.5})",
       "invalid type: floating point `1.5`, expected u64"},
      {read_error<RawTessanPlaybackSession>, R"({"currentIndex":-1})", "invalid value: integer `-1`, expected u64"},
      {read_error<RawTessanPlaybackSession>, R"({"updatedAt":null})", "invalid type: null, expected a string"},
      {read_error<RawTessanPlaybackSession>, R"({"queuePaths":[null]})", "invalid type: null, expected a string"},
  };
  testing::expect_faults(cases);
  // Variant names are matched by case. Just the beginning is compared, so the list of permitted
  // names that may follow is not fixed here.
  EXPECT_TRUE(read_error<RawTessanPlaybackSession>(R"({"repeatMode":"ALL"})").starts_with("unknown variant `ALL`"));
  EXPECT_EQ(read_error<CollectionLookupStatus>(R"("FOUND")"),
            "unknown variant `FOUND`, expected one of `found`, `not_found`, `failed`");
  EXPECT_EQ(read_ok<CollectionLookupStatus>(R"("not_found")"), CollectionLookupStatus::not_found);
}

TEST(PlaybackSessionResponse, ReadsEachShape) {
  // The one session that each body below must give. Members not named here keep their defaults, so
  // the comparison also shows that reading leaves those alone.
  const RawTessanPlaybackSession session{.queue_track_ids = {"1", "2"},
                                         .current_index = 1,
                                         .position_seconds = 12.0,
                                         .repeat_mode = RepeatMode::all,
                                         .updated_at = "2024-05-01T12:00:00.000Z"};
  // The position is written as 12 here and as 12.0 in the other spelling; a whole number is
  // accepted for a floating point member.
  const std::string snake =
      R"({"queue_track_ids":["1","2"],"current_index":1,"position_seconds":12,"repeat_mode":"all",)"
      R"("updated_at":"2024-05-01T12:00:00.000Z"})";
  const std::string camel = R"({"queueTrackIds":["1","2"],"currentIndex":1,"positionSeconds":12.0,"repeatMode":"all",)"
                            R"("updatedAt":"2024-05-01T12:00:00.000Z"})";
  for (const std::string& body :
       {snake, camel, R"({"playback_session":)" + snake + "}", R"({"playbackSession":)" + camel + "}",
        // Both wrappers: the snake_case one wins.
        R"({"playbackSession":{},"playback_session":)" + camel + "}",
        // A wrapper whose session does not read falls through to the next shape.
        R"({"playback_session":{"currentIndex":-1},"playbackSession":)" + snake + "}"}) {
    const auto read = read_playback_session_response(body);
    ASSERT_TRUE(read) << body << ": " << read.error().full_text();
    // Compares the whole record, so an answer read through the wrong wrapper, such as the empty
    // one, would fail here.
    EXPECT_EQ(*read, session) << body;
  }

  // With no wrapper present the object itself is read as a session, and as no session key is
  // required, it gives the defaults. This reader therefore cannot tell an empty session from none;
  // read_shared_session_answer refuses the same body.
  const auto empty = read_playback_session_response("{}");
  ASSERT_TRUE(empty);
  EXPECT_EQ(*empty, RawTessanPlaybackSession{});
  EXPECT_EQ(empty->repeat_mode, RepeatMode::off);
  EXPECT_FALSE(empty->paused);
}

TEST(PlaybackSessionResponse, RefusesWhatMatchesNoShape) {
  // The first three are objects whose one value has a wrong type or an unknown name, and without a
  // wrapper there is no further shape to try. In the last body the byte C3 opens a two-byte UTF-8
  // sequence that 28 cannot complete, so the text is refused although the braces and quotes match.
  for (const char* body : {R"({"currentIndex":1.5})", R"({"repeatMode":"ALL"})", R"({"paused":"no"})", "42",
                           "\"session\"", "null", "", "{", "{\"updatedAt\":\"\xC3\x28\"}"}) {
    EXPECT_FALSE(read_playback_session_response(body)) << body;
  }
}

}  // namespace
}  // namespace dusklane::server
