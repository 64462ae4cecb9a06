// Turning the player's event lines into events for the web UI.

#include <gtest/gtest.h>

#include "fakes/fake_mpv_socket.hpp"
#include "fakes/player_fixtures.hpp"
#include "json_values.hpp"
#include "mpv/listener.hpp"

namespace dusklane::mpv {
namespace {

// Feeds the player's event lines to the state that turns them into named events with JSON
// payloads, first line by line and then through the whole listener on a fake socket. The state
// lasts between lines: the path and playlist position seen in property changes are added to later
// playback events, so the order of the lines in a test matters. This helper gives a null value
// when a line yields no event.
json::Value payload_of(ListenerState& state, std::string_view line) {
  auto event = state.handle_line(line);
  return event ? event->payload : json::Value();
}

TEST(ListenerState, RelaysPropertyChangesAndRemembersPathAndPosition) {
  ListenerState state;
  auto change = state.handle_line(R"({"event":"property-change","id":1,"name":"path","data":"/a.flac"})");
  ASSERT_TRUE(change);
  EXPECT_EQ(change->name, "mpv-property");
  EXPECT_EQ(change->payload, parse_json(R"({"name":"path","data":"/a.flac"})"));
  // A change without data still reaches the web UI, with null.
  EXPECT_EQ(payload_of(state, R"({"event":"property-change","name":"time-pos"})"),
            parse_json(R"({"name":"time-pos","data":null})"));

  // "path" turning null keeps the last text; -1 is a position like any other.
  state.handle_line(R"({"event":"property-change","name":"path","data":null})");
  state.handle_line(R"({"event":"property-change","name":"playlist-pos","data":-1})");
  // The whole player event goes under data, and the remembered path and position are set beside
  // it.
  auto started = state.handle_line(R"({"event":"start-file","playlist_entry_id":7})");
  ASSERT_TRUE(started);
  EXPECT_EQ(started->name, "mpv-playback-event");
  EXPECT_EQ(started->payload, parse_json(R"({"name":"start-file","data":{"event":"start-file","playlist_entry_id":7},
                                              "path":"/a.flac","playlist_position":-1})"));

  // A position written as 2.0 does not count as an integer. It also clears the remembered -1, so
  // the next event carries null and not the old position.
  state.handle_line(R"({"event":"property-change","name":"playlist-pos","data":2.0})");
  EXPECT_TRUE(member(payload_of(state, R"({"event":"file-loaded"})"), "playlist_position").is_null());
}

TEST(ListenerState, EndOfFileFailuresComeOnlyFromTheGuard) {
  ListenerState state;
  EXPECT_EQ(member(payload_of(state, R"({"event":"end-file","reason":"eof","playlist_entry_id":1})"), "name"),
            "end-file");
  EXPECT_EQ(member(member(payload_of(state, R"({"event":"end-file","reason":"stop"})"), "data"), "reason"), "stop");
  // The player's own error line yields no event; a failure reaches the web UI through the guard's
  // message below.
  EXPECT_FALSE(state.handle_line(R"({"event":"end-file","reason":"error","file_error":"loading failed"})"));

  // The second argument is JSON text inside a JSON string, so it is parsed a second time and
  // becomes the data of an end-file event.
  auto guard = payload_of(state, R"({"event":"client-message","args":["tessan-playback-error-stopped",
      "{\"event\":\"end-file\",\"reason\":\"error\",\"playlist_entry_id\":4,\"playback_request_id\":9}"]})");
  EXPECT_EQ(member(guard, "name"), "end-file");
  EXPECT_EQ(member(guard, "containment_confirmed"), true);
  EXPECT_EQ(member(member(guard, "data"), "playback_request_id"), integer(9));
  // This state has seen no path property, so there is nothing to add.
  EXPECT_TRUE(member(guard, "path").is_null());

  // If the detail is missing or unreadable, the failure is still reported, with a bare error
  // reason in its place.
  for (auto line : {R"({"event":"client-message","args":["tessan-playback-error-stopped"]})",
                    R"({"event":"client-message","args":["tessan-playback-error-stopped","not json"]})"}) {
    EXPECT_EQ(member(payload_of(state, line), "data"), parse_json(R"({"reason":"error"})")) << line;
  }
}

TEST(ListenerState, IgnoresEverythingElse) {
  ListenerState state;
  // The last line names an event that is otherwise relayed, but it holds the byte 0xFF, which
  // cannot occur in UTF-8, so the whole line is dropped.
  for (auto line : {"", "not json", "[1,2]", R"({"request_id":3,"error":"success"})", R"({"event":5})",
                    R"({"event":"seek"})", R"({"event":"client-message","args":["other-script","x"]})",
                    R"({"event":"client-message","args":[]})", "{\"event\":\"start-file\"\xff}"}) {
    EXPECT_FALSE(state.handle_line(line)) << line;
  }
}

TEST(PropertyListener, ObservesTenPropertiesAndSurvivesGarbage) {
  fakes::TempDir dir;
  fakes::FakeMpvSocket socket(dir / "mpv.sock", [](const std::string&, bool&) { return std::string(); });
  fakes::EventLog log;
  std::atomic<std::uint64_t> generation{0};
  std::thread listener([&] {
    run_property_listener(
        [&](std::string_view name, const std::string& payload) { log.add(std::string(name), payload); }, socket.path(),
        0, generation);
  });
  // The fake sends no answers, so the ten requests must go out without waiting for a reply to any
  // of them.
  ASSERT_TRUE(fakes::eventually([&] { return socket.received().size() == 10; }));
  EXPECT_EQ(parse_json(socket.received().front()), parse_json(R"({"command":["observe_property",1,"path"]})"));
  EXPECT_EQ(parse_json(socket.received().back()), parse_json(R"({"command":["observe_property",10,"playlist-pos"]})"));

  // The name "pause" is split over two broadcasts, so the listener has to collect bytes up to the
  // newline before it parses.
  socket.broadcast("garbage\n{\"event\":\"property-change\",\"name\":\"pa");
  socket.broadcast("use\",\"data\":true}\n\xfe\xff\n{\"event\":\"playback-restart\"}\n");
  // This event was sent last, so its arrival shows that the listener got past both unreadable
  // lines.
  EXPECT_TRUE(log.wait_for("mpv-playback-event", "playback-restart"));
  EXPECT_TRUE(log.wait_for("mpv-property", "\"pause\""));

  // The listener was started for generation 0 and stops once the counter differs; without this the
  // join would block.
  generation = 1;  // a newer player generation: this listener ends
  listener.join();
}

}  // namespace
}  // namespace dusklane::mpv
