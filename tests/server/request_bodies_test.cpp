// The bodies sent to the server, byte for byte: key order, nulls, and the
// value rules their builders apply.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "json/json.hpp"
#include "server/request_bodies.hpp"

namespace dusklane::server {
namespace {

using namespace std::chrono_literals;

// 2024-05-01T12:00:00.123Z (the microseconds are cut, not rounded).
const time_text::Clock::time_point kNow = time_text::Clock::time_point(1714564800s + 123999us);

// Local paths and blank ids are left out of both queues, and each queue keeps its own order. The
// index moves with the filtering: entry 3 of the full queue, "x y", is entry 1 of the two that are
// sent.
TEST(RequestBodies, WriteTheSessionUpdateWithServerIdsOnly) {
  PlaybackSession session;
  session.queue_paths = {"/music/a.flac", "tessan-track:7", "tessan-track:  ", "tessan-track:x y"};
  session.base_queue_paths = {"tessan-track:x y", "tessan-track:7"};
  session.current_index = 3;
  session.position_seconds = 61.5;
  session.paused = true;
  session.repeat_mode = RepeatMode::one;
  session.shuffle_enabled = true;
  EXPECT_EQ(json::to_json(playback_session_update(session, kNow)),
            R"({"id":"shared","queueTrackIds":["7","x y"],"baseQueueTrackIds":["x y","7"],"currentIndex":1,)"
            R"("positionSeconds":61.5,"paused":true,"repeatMode":"one","shuffleEnabled":true,)"
            R"("updatedAt":"2024-05-01T12:00:00.123Z"})");

  // Negative and non-finite positions all become 0, positive infinity included, rather than being
  // cut to some largest value. JSON has no way to write NaN or infinity, so they have to be
  // replaced before the body is written.
  for (const double position :
       {-3.5, std::nan(""), -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()}) {
    session.position_seconds = position;
    EXPECT_EQ(playback_session_update(session, kNow).position_seconds, 0.0) << position;
  }
}

// The index sent is the number of sendable entries before the current one, held to the last entry
// sent. An entry that is not sent therefore hands over to the next one that is: index 2, the blank
// id, has one sendable entry before it and gives 1, which is track 2. Index 99 has three before it
// and is held to 2.
TEST(RequestBodies, CountTheCurrentIndexAmongTheEntriesSent) {
  // queue: local, 1, blank id, 2, local, 3
  PlaybackSession session;
  session.queue_paths = {
      "/m/a.flac", "tessan-track:1", "tessan-track: ", "tessan-track:2", "/m/b.flac", "tessan-track:3"};
  const std::vector<std::pair<std::uint64_t, std::uint64_t>> cases{
      {0, 0},                                           // a local entry before every sent one: the first sent
      {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}, {99, 2},  // beyond the queue: the last sent
  };
  for (const auto& [index, sent] : cases) {
    session.current_index = index;
    EXPECT_EQ(playback_session_update(session, kNow).current_index, sent) << index;
  }
  // Nothing is sent here, so there is no last entry to hold the index to, and it has to come out
  // as 0 instead of wrapping below zero.
  session.queue_paths = {"/m/a.flac"};
  session.current_index = 0;
  EXPECT_EQ(playback_session_update(session, kNow).current_index, 0u);
}

// Ratings are held to 0 through 5, and a missing rating is sent as 0. A tempo of 0 is raised to 1,
// but a missing tempo stays null, so the two edits treat an absent value differently.
TEST(RequestBodies, ApplyTheValueRulesOfTrackEdits) {
  // Each pair holds the text written and the text expected. The id " 9" keeps its space: blank ids
  // are refused, but others are sent as they stand, with quotes escaped by the writer.
  const std::vector<std::pair<std::string, std::string>> cases{
      {json::to_json(*rating_payload("tessan-track:1", 7)), R"({"id":"1","rating":5})"},
      {json::to_json(*rating_payload("tessan-track:1", -2)), R"({"id":"1","rating":0})"},
      {json::to_json(*rating_payload("tessan-track:1", std::nullopt)), R"({"id":"1","rating":0})"},
      {json::to_json(*rating_payload("tessan-track:1", 3)), R"({"id":"1","rating":3})"},
      {json::to_json(*favorite_payload("tessan-track:\"q\"", true)), R"({"id":"\"q\"","starred":true})"},
      {json::to_json(*scrobble_payload("tessan-track: 9")), R"({"id":" 9"})"},
      {json::to_json(*track_bpm_payload("tessan-track:1", 0, MetadataEditMode::write_to_files)),
       R"({"id":"1","bpm":1,"mode":"write_to_files"})"},
      {json::to_json(*track_bpm_payload("tessan-track:1", 128, MetadataEditMode::tessan_only)),
       R"({"id":"1","bpm":128,"mode":"tessan_only"})"},
      {json::to_json(*track_bpm_payload("tessan-track:1", std::nullopt, MetadataEditMode::tessan_only)),
       R"({"id":"1","bpm":null,"mode":"tessan_only"})"},
  };
  for (const auto& [written, expected] : cases) EXPECT_EQ(written, expected);

  // A local path, an empty id and an id of only whitespace are refused by all four builders, so no
  // body is made for a track the server could not identify.
  for (const char* reference : {"/music/a.flac", "tessan-track:", "tessan-track:\t "}) {
    EXPECT_EQ(rating_payload(reference, 1).error().outermost(), "Invalid backend track reference");
    EXPECT_FALSE(favorite_payload(reference, true));
    EXPECT_FALSE(scrobble_payload(reference));
    EXPECT_FALSE(track_bpm_payload(reference, 1, MetadataEditMode::tessan_only));
  }
}

// Unset fields follow two rules. Most bodies here write them as null, but a playlist update leaves
// them out, so an absent `songIds` and an empty list stay different: the first writes "{}", the
// second "songIds":[].
TEST(RequestBodies, WriteAlbumPlaylistAndLookupBodies) {
  // The barcode and the release lose the whitespace around them, including a no-break space, which
  // a trim for ASCII alone would leave. The barcode is sent as text, so the leading zero of "0123"
  // is kept.
  const std::vector<std::pair<std::string, std::string>> cases{
      {json::to_json(RawAlbumGenrePayload{"a1", std::nullopt, MetadataEditMode::tessan_only}),
       R"({"id":"a1","genre":null,"mode":"tessan_only"})"},
      {json::to_json(RawAlbumSourceTagsPayload{"a1", {"live", "cd-rip"}, MetadataEditMode::write_to_files}),
       R"({"id":"a1","sourceTags":["live","cd-rip"],"mode":"write_to_files"})"},
      {json::to_json(RawCreatePlaylistPayload{"Mix", {}}), R"({"name":"Mix","songIds":[]})"},
      {json::to_json(RawUpdatePlaylistPayload{.name = "New"}), R"({"name":"New"})"},
      {json::to_json(RawUpdatePlaylistPayload{.song_ids = std::vector<std::string>{"1", "2"}}),
       R"({"songIds":["1","2"]})"},
      {json::to_json(RawUpdatePlaylistPayload{.song_ids = std::vector<std::string>{}}), R"({"songIds":[]})"},
      {json::to_json(RawUpdatePlaylistPayload{}), "{}"},
      {json::to_json(album_info_refresh_payload("Blue", std::nullopt)),
       R"({"album":"Blue","artist":null,"description":null,"sourceUrl":null})"},
      {json::to_json(album_info_refresh_payload("Blue", "Band")),
       R"({"album":"Blue","artist":"Band","description":null,"sourceUrl":null})"},
      {json::to_json(artist_info_refresh_payload("Band")),
       R"({"name":"Band","description":null,"sourceUrl":null,"gender":null})"},
      {json::to_json(barcode_lookup_payload(" 0123 \n", true, CollectionLookupMode::musicbrainz)),
       R"({"barcode":"0123","force":true,"lookupMode":"musicbrainz"})"},
      {json::to_json(discogs_release_lookup_payload("\u00a0r123 ")), R"({"release":"r123"})"},
  };
  for (const auto& [written, expected] : cases) EXPECT_EQ(written, expected);
}

// All three requests write the same six keys and differ in their flags: a refresh sets neither, an
// upload sets `isManual`, and a restore sets `clearManual`.
TEST(RequestBodies, WriteTheThreeArtistPictureRequests) {
  EXPECT_EQ(json::to_json(artist_image_refresh_payload("Band")),
            R"({"name":"Band","url":null,"contentType":null,"dataBase64":null,"clearManual":false,"isManual":false})");
  // The explicit length of 6 keeps the bytes after the embedded zero, where a plain C string would
  // end. Six bytes make two full base64 groups, so there is no padding: 89 50 4E gives "iVBO" and
  // 47 00 FF gives "RwD/". The final slash belongs to the standard alphabet, not the URL-safe one.
  EXPECT_EQ(json::to_json(artist_image_upload_payload("Band", "image/png", std::string("\x89PNG\0\xff", 6))),
            R"({"name":"Band","url":null,"contentType":"image/png","dataBase64":"iVBORwD/",)"
            R"("clearManual":false,"isManual":true})");
  EXPECT_EQ(json::to_json(artist_image_restore_payload("Band")),
            R"({"name":"Band","url":null,"contentType":null,"dataBase64":null,"clearManual":true,"isManual":false})");
}

TEST(RequestBodies, WriteMetadataOverridesWithNullsInPlace) {
  RawMetadataRefreshPayload body;
  // The inner braces fill the metadata fields and the last string is the id, which the body
  // nevertheless writes first. The year -1 goes out unchanged, with no range applied.
  body.overrides.push_back({{.title = "T", .disc_number = 1, .year = -1, .confidence = 0.5}, "1"});
  // A NaN confidence is written as null, unlike a NaN playback position, which becomes 0.
  body.overrides.push_back({{.confidence = std::nan("")}, "2"});
  // Every override writes all fifteen keys in the same order, so an unset field appears as null in
  // its place and is not dropped.
  EXPECT_EQ(json::to_json(body),
            R"({"overrides":[{"id":"1","title":"T","artist":null,"album":null,"albumArtist":null,"discNumber":1,)"
            R"("trackNumber":null,"bpm":null,"genre":null,"year":-1,"recordingMbid":null,"releaseTrackMbid":null,)"
            R"("releaseMbid":null,"releaseGroupMbid":null,"confidence":0.5},)"
            R"({"id":"2","title":null,"artist":null,"album":null,"albumArtist":null,"discNumber":null,)"
            R"("trackNumber":null,"bpm":null,"genre":null,"year":null,"recordingMbid":null,"releaseTrackMbid":null,)"
            R"("releaseMbid":null,"releaseGroupMbid":null,"confidence":null}]})");
}

}  // namespace
}  // namespace dusklane::server
