// The shared session between the server's ids and the program's references,
// and which answers count as a session at all.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "server/session_mapping.hpp"

namespace dusklane::server {
namespace {

using Refs = std::vector<std::string>;

// Feeds hand-built ids, raw sessions and JSON bodies to the mapping functions and compares what
// comes out. Ids turn into prefixed references, raw sessions into playback sessions whose index
// and position fit the queue, and answer bodies into a raw session or an error. The cases share no
// state and need no server or store, so their order does not matter.
TEST(SessionMapping, TurnsIdsIntoReferences) {
  // Six ids give five references, because each is trimmed and the blank one is dropped. The prefix
  // is matched by case, so TESSAN-TRACK:5 counts as a bare id and gets a prefix in front. A prefix
  // with nothing behind it is kept.
  EXPECT_EQ(
      backend_track_references_from_ids({"7", " ", "tessan-track:9", " tessan-track: ", "TESSAN-TRACK:5", " 8 "}),
      (Refs{"tessan-track:7", "tessan-track:9", "tessan-track:", "tessan-track:TESSAN-TRACK:5", "tessan-track:8"}));
}

TEST(SessionMapping, PrefersIdsAndRepairsIndexAndPosition) {
  RawTessanPlaybackSession ids_win;
  ids_win.queue_track_ids = {" "};  // not empty, so it wins, and gives nothing
  ids_win.queue_paths = {"tessan-track:1"};
  // With the queue empty after mapping, no index can be valid, and 4 falls back to 0.
  ids_win.current_index = 4;
  PlaybackSession mapped = map_remote_playback_session(ids_win);
  EXPECT_TRUE(mapped.queue_paths.empty());
  EXPECT_TRUE(mapped.base_queue_paths.empty());
  EXPECT_EQ(mapped.current_index, 0u);

  RawTessanPlaybackSession paths;
  paths.queue_paths = {"1", "2", "3"};
  // Past the end of three entries, so 9 is pulled back to the last one, 2. The negative position
  // below becomes 0.
  paths.current_index = 9;
  paths.position_seconds = -2.5;
  paths.paused = true;
  paths.repeat_mode = RepeatMode::all;
  paths.shuffle_enabled = true;
  mapped = map_remote_playback_session(paths);
  EXPECT_EQ(mapped.queue_paths, (Refs{"tessan-track:1", "tessan-track:2", "tessan-track:3"}));
  EXPECT_EQ(mapped.base_queue_paths, mapped.queue_paths);
  EXPECT_EQ(mapped.current_index, 2u);
  EXPECT_EQ(mapped.position_seconds, 0.0);
  EXPECT_TRUE(mapped.paused);
  EXPECT_EQ(mapped.repeat_mode, RepeatMode::all);
  EXPECT_TRUE(mapped.shuffle_enabled);

  RawTessanPlaybackSession base;
  base.queue_track_ids = {"1", "2"};
  // The base queue follows the same preference as the queue: these ids beat the path 9, and their
  // own order is kept.
  base.base_queue_track_ids = {"2", "1"};
  base.base_queue_paths = {"9"};
  EXPECT_EQ(map_remote_playback_session(base).base_queue_paths, (Refs{"tessan-track:2", "tessan-track:1"}));
}

TEST(SessionMapping, NormalisedCopyKeepsTheQueue) {
  PlaybackSession session;
  session.queue_paths = {"tessan-track:1", "/m/local.flac"};
  session.current_index = 5;
  // NaN has no place to clamp to and becomes 0, while index 5 is cut to 1, the last of two
  // entries.
  session.position_seconds = std::nan("");
  const PlaybackSession copy = normalized_session_copy(session);
  EXPECT_EQ(copy.queue_paths, session.queue_paths);
  EXPECT_EQ(copy.base_queue_paths, session.queue_paths);
  EXPECT_EQ(copy.current_index, 1u);
  EXPECT_EQ(copy.position_seconds, 0.0);
}

TEST(SessionAnswer, ReadsTheThreeShapes) {
  for (const char* body : {R"({"playback_session":{"queueTrackIds":["4"],"currentIndex":0}})",
                           R"({"playbackSession":{"queue_track_ids":["4"]}})", R"({"queueTrackIds":["4"],"id":"x"})"}) {
    const auto session = read_shared_session_answer(body);
    ASSERT_TRUE(session) << body << ": " << session.error().full_text();
    EXPECT_EQ(session->queue_track_ids, Refs{"4"}) << body;
  }
}

// An answer of another shape must never read as an empty session: the
// queue the user had would be replaced by nothing.
TEST(SessionAnswer, RefusesShapesThatHoldNoSession) {
  // The last group fails as JSON or as an object; the others are objects without a usable queue,
  // including one whose queue is null.
  for (const char* body : {"{}", R"({"ok":true})", R"({"playback_session":null})", R"({"playbackSession":5})",
                           R"({"playback_session":{}})", R"({"playback_session":{"queueTrackIds":null}})", "null", "[]",
                           "\"x\"", "not json"}) {
    EXPECT_FALSE(read_shared_session_answer(body)) << body;
  }
}

}  // namespace
}  // namespace dusklane::server
