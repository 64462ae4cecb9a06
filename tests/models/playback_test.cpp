/*
 * Checks the records around playback: the saved session, the player state with its devices, and
 * the now-playing data. The session tests centre on one asymmetry: a session built in code starts
 * unpaused, while one read from JSON without the key is paused. The player records are mostly
 * compared as exact written text, which fixes member order and number format. The now-playing
 * records are read in object and array form, where missing members are treated differently.
 */
#include "read_both.hpp"

namespace dusklane {
namespace {

using testing::expect_rejected_both_ways;
using testing::read_both_ways;
using testing::Rejected;
using testing::text_error;
using testing::value_error;

TEST(PlaybackSessionRecord, MissingKeysReadAsAPausedEmptySession) {
  // Missing paused reads as true although a default-constructed session has false, so the expected
  // value has to set it by hand.
  const auto empty = read_both_ways<PlaybackSession>("{}");
  PlaybackSession expected;
  expected.paused = true;
  EXPECT_EQ(empty, expected);
  EXPECT_FALSE(read_both_ways<PlaybackSession>(R"({"paused":false})").paused);
  // Only snake_case keys: the camelCase twin is a key the record does not have.
  const auto mixed = read_both_ways<PlaybackSession>(R"({"queue_paths":["a"],"queuePaths":["b"]})");
  EXPECT_EQ(mixed.queue_paths, std::vector<std::string>{"a"});
  // The outer array is the record and the inner one its first member, queue_paths; the members
  // after it take their defaults.
  const auto one = read_both_ways<PlaybackSession>(R"([["/a","/b"]])");
  EXPECT_EQ(one.queue_paths.size(), 2u);
  EXPECT_TRUE(one.paused);
  // A whole number is accepted for a floating-point member; the reverse, 1.0 for current_index, is
  // refused in the fault table below.
  EXPECT_EQ(read_both_ways<PlaybackSession>(R"({"position_seconds":12})").position_seconds, 12.0);
}

TEST(PlaybackSessionRecord, TheEmptySessionStaysUnpausedThroughJson) {
  // The writer must spell out "paused":false. If it dropped members equal to their C++ default,
  // this session would come back paused.
  const PlaybackSession empty;
  const std::string text = json::to_json(empty);
  EXPECT_EQ(text, R"({"queue_paths":[],"base_queue_paths":[],"current_index":0,"position_seconds":0.0,)"
                  R"("paused":false,"repeat_mode":"off","shuffle_enabled":false})");
  EXPECT_EQ(read_both_ways<PlaybackSession>(text), empty);
}

TEST(PlaybackSessionRecord, Faults) {
  // Members that may be missing still refuse an explicit null: leaving out paused is fine, giving
  // it as null is a fault.
  const Rejected cases[] = {
      {R"({"paused":null})", "invalid type: null, expected a boolean"},
      {R"({"current_index":-1})", "invalid value: integer `-1`, expected usize"},
      {R"({"current_index":1.0})", "invalid type: floating point `1.0`, expected usize"},
      {R"({"repeat_mode":"twice"})", "unknown variant `twice`, expected one of `off`, `one`, `all`"},
      {R"({"queue_paths":null})", "invalid type: null, expected a sequence"},
      {R"({"paused":true,"paused":true})", "duplicate field `paused`"},
  };
  for (const Rejected& c : cases) expect_rejected_both_ways<PlaybackSession>(c);
  // Eight elements for seven members. The argument reader counts them all, while the text reader
  // stops at column 31, where the eighth element begins.
  const std::string eight = R"([[],[],0,0.0,true,"off",false,null])";
  EXPECT_EQ(value_error<PlaybackSession>(eight), "invalid length 8, expected fewer elements in array");
  EXPECT_EQ(text_error<PlaybackSession>(eight), "trailing characters at line 1 column 31");
}

TEST(PlayerRecords, WriteInOrderWithNulls) {
  PlaybackState state;
  state.volume = 100;
  state.audio_device = "auto";
  state.audio_devices = {{"auto", "Autoselect device"}, {"alsa/default", "Default \"ALSA\""}};
  EXPECT_EQ(json::to_json(state),
            R"({"path":null,"paused":false,"idle":false,"position_seconds":0.0,)"
            R"("duration_seconds":0.0,"playlist_position":null,"volume":100.0,"muted":false,)"
            R"("audio_device":"auto","audio_devices":[{"name":"auto","description":"Autoselect device"},)"
            R"({"name":"alsa/default","description":"Default \"ALSA\""}]})");
  EXPECT_EQ(json::to_json(RuntimeInfo{"1.0.0", 2, 1}),
            R"({"app_version":"1.0.0","loudness_analysis_version":2,"bpm_analysis_version":1})");
  // An empty optional at the top level becomes a bare null, not an empty object.
  EXPECT_EQ(json::to_json(std::optional<PlaybackSessionSnapshot>{}), "null");
  PlaybackSessionSnapshot snapshot{PlaybackSession{}, "2024-01-01T00:00:00Z"};
  snapshot.session.queue_paths = {"tessan-track:1"};
  // The first 40 characters end inside the first queue path, just before ":1", so the check covers
  // the nesting and not the timestamp.
  EXPECT_EQ(json::to_json(snapshot).substr(0, 40), R"({"session":{"queue_paths":["tessan-track)");
}

TEST(PlayerRecords, DeviceListIsReadWhole) {
  // Object and array forms may be mixed within one list, and the unknown key "extra" is skipped.
  const auto devices = read_both_ways<std::vector<AudioDevice>>(
      R"([{"name":"auto","description":"Auto","extra":1},["pulse","Pulse"]])");
  ASSERT_EQ(devices.size(), 2u);
  EXPECT_EQ(devices[1].name, "pulse");
  // One bad element fails the list; the valid first device is not returned on its own.
  EXPECT_EQ(value_error<std::vector<AudioDevice>>(R"([{"name":"auto","description":"Auto"},{"name":"b"}])"),
            "missing field `description`");
  EXPECT_EQ(value_error<std::vector<AudioDevice>>(R"([{"name":1,"description":"x"}])"),
            "invalid type: integer `1`, expected a string");
}

TEST(NowPlayingRecords, ObjectAndArrayForms) {
  const auto playback = read_both_ways<NowPlayingPlayback>("[null, 12.5, true]");
  EXPECT_EQ(playback.duration_seconds, std::nullopt);
  EXPECT_EQ(playback.elapsed_seconds, 12.5);
  EXPECT_TRUE(playback.playing);
  // The required playing sits at position 2, so two elements are one short. In object form the two
  // nullable members before it may simply be left out, as the last check here shows.
  EXPECT_EQ(value_error<NowPlayingPlayback>("[null, 12.5]"),
            "invalid length 2, expected struct NowPlayingPlayback with 3 elements");
  EXPECT_EQ(value_error<NowPlayingPlayback>(R"({"durationSeconds":3})"), "missing field `playing`");
  EXPECT_TRUE(read_both_ways<NowPlayingPlayback>(R"({"playing":true})").playing);

  const auto metadata = read_both_ways<NowPlayingMetadata>(
      R"({"title":"T","artist":null,"durationSeconds":200,"playing":true,)"
      R"("artworkDataUrl":"data:image/png;base64,AA==","preserveArtwork":false})");
  EXPECT_EQ(metadata.duration_seconds, 200.0);
  EXPECT_EQ(metadata.artwork_data_url, "data:image/png;base64,AA==");
  // The array form uses null to hold the place of an empty member. With seven elements the read
  // fails at position 7, the eighth and last member.
  EXPECT_EQ(read_both_ways<NowPlayingMetadata>(R"(["T","A","B",null,null,false,null,true])"),
            (NowPlayingMetadata{"T", "A", "B", std::nullopt, std::nullopt, false, std::nullopt, true}));
  EXPECT_EQ(value_error<NowPlayingMetadata>(R"(["T","A","B",null,null,false,null])"),
            "invalid length 7, expected struct NowPlayingMetadata with 8 elements");
}

}  // namespace
}  // namespace dusklane
