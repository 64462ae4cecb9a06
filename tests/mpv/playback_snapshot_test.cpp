// The state snapshot against a fake player caught between files: the reads
// follow one another, so the player may move on in the middle of them.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "fakes/fake_mpv_socket.hpp"
#include "fakes/player_fixtures.hpp"
#include "json_values.hpp"
#include "mpv/playback_snapshot.hpp"

namespace dusklane::mpv {
namespace {

// Property name → its JSON value; a property not listed is unavailable.
using Properties = std::map<std::string, std::string>;

// Takes a state snapshot from a fake player whose properties come from a map, and checks how
// values that contradict one another are settled. The fake looks up the property named in a
// request, and a name not in the map is answered as unavailable. Directory, socket and connection
// are local to the call, so a case starts with a new player and no state is carried over.
Result<PlaybackState> snapshot_of(const Properties& properties) {
  fakes::TempDir dir;
  fakes::FakeMpvSocket socket(dir / "mpv.sock", [&](const std::string& line, bool&) {
    const auto name = element(member(parse_json(line), "command"), 1).as_string();
    // The device list is answered apart from the map, so the cases need not mention it.
    if (name == "audio-device-list") return fakes::success_answer(line, "[]");
    const auto found = properties.find(name);
    if (found == properties.end()) return fakes::error_answer(line, "property unavailable");
    return fakes::success_answer(line, found->second);
  });
  auto connection = MUST(IpcConnection::connect(dir / "mpv.sock"));
  return read_playback_snapshot(connection);
}

TEST(PlaybackSnapshot, SettlesAPlayerCaughtBetweenFiles) {
  struct Case {
    const char* what;
    Properties properties;
    std::optional<std::string> path;
    bool idle;
    std::optional<std::uint64_t> position;
  };
  // In the second row there is no path yet, so it comes from the playlist entry at position 1,
  // with the JSON escape turned into a real newline. In the third, position -1 and the idle flag
  // outweigh the path that was still read.
  const Case cases[] = {
      {"playing", {{"playlist-pos", "1"}, {"path", "\"/m/b.flac\""}, {"idle-active", "false"}}, "/m/b.flac", false, 1},
      {"the next entry still opening",
       {{"playlist-pos", "1"}, {"idle-active", "false"}, {"playlist/1/filename", "\"/m/b\\nc.flac\""}},
       "/m/b\nc.flac",
       false,
       1},
      {"the queue ended after the path was read",
       {{"playlist-pos", "-1"}, {"path", "\"/m/b.flac\""}, {"idle-active", "true"}},
       std::nullopt,
       true,
       std::nullopt},
      {"nothing loaded", {{"idle-active", "true"}}, std::nullopt, true, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto state = snapshot_of(c.properties);
    ASSERT_TRUE(state) << state.error().full_text();
    EXPECT_EQ(state->path, c.path);
    EXPECT_EQ(state->idle, c.idle);
    EXPECT_EQ(state->playlist_position, c.position);
    // The fake lists no devices, so the single "auto" entry must come from the snapshot code
    // itself.
    ASSERT_EQ(state->audio_devices.size(), 1u);
    EXPECT_EQ(state->audio_devices.front().name, "auto");
  }
}

}  // namespace
}  // namespace dusklane::mpv
