/*
 * Turns the player's event lines into named JSON events for a sink until its generation number is
 * replaced. run_property_listener opens a connection of its own, subscribes to the properties and
 * feeds each line to a ListenerState. That state remembers the last path and playlist position, so
 * playback events, which are sent with both, depend on the property changes read before them.
 * Failed entries are held back at their own end-file and reported only when the guard's message
 * arrives.
 */
#include "mpv/listener.hpp"

#include <sys/socket.h>

#include <array>

#include "mpv/guard.hpp"

namespace dusklane::mpv {
namespace {

// handle_line matches "path" and "playlist-pos" by name. The array size is fixed, so removing a
// name without lowering it would leave a null pointer at the end.
constexpr std::array<const char*, 10> kObservedProperties = {
    "path", "pause",        "time-pos",          "duration",    "volume",
    "mute", "audio-device", "audio-device-list", "idle-active", "playlist-pos"};

// How long one read waits before the listener looks at the generation again.
constexpr std::chrono::milliseconds kReadSlice{200};

using json::Value;

// The observe commands the listener sends first, one line each.
std::vector<std::string> observe_command_lines() {
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < kObservedProperties.size(); ++i) {
    // The observer ids run from 1, so the first line is {"command":["observe_property",1,"path"]}.
    // The player's answers carry no "event" member, and handle_line drops them.
    const Value line(
        Value::Object{{"command", Value::Array{"observe_property", integer(i + 1), kObservedProperties[i]}}});
    lines.push_back(json::to_json(line) + "\n");
  }
  return lines;
}

// Only an integer counts as a playlist position; 1.0 or anything else is
// none.
std::optional<std::int64_t> playlist_position(const Value& value) {
  auto position = json::from_value<std::int64_t>(value);
  return position ? std::optional(*position) : std::nullopt;
}

}  // namespace

PlayerEvent ListenerState::playback_event(std::string name, Value data) const {
  Value::Object payload;
  payload.emplace_back("name", std::move(name));
  payload.emplace_back("data", std::move(data));
  payload.emplace_back("path", last_path_ ? Value(*last_path_) : Value());
  payload.emplace_back("playlist_position",
                       last_playlist_position_ ? Value::from_i64(*last_playlist_position_) : Value());
  return {"mpv-playback-event", Value(std::move(payload))};
}

std::optional<PlayerEvent> ListenerState::handle_line(std::string_view line) {
  auto parsed = json::parse(line);
  if (!parsed) return std::nullopt;
  Value& value = *parsed;
  const std::string* event_name = text_member(value, "event");
  if (event_name == nullptr) return std::nullopt;
  // Copied because event_name points into `value`, which is moved into the payload further down.
  const std::string event = *event_name;

  if (event == "property-change") {
    const std::string* name = text_member(value, "name");
    const Value* data = value.find("data");
    Value reported = data != nullptr ? *data : Value();
    // Only text replaces the remembered path, so a null keeps the last one for the events that
    // follow. The position works the other way: any report that is not an integer clears it.
    if (name != nullptr && *name == "path" && reported.kind() == Value::Kind::string) {
      last_path_ = reported.as_string();
    } else if (name != nullptr && *name == "playlist-pos") {
      last_playlist_position_ = playlist_position(reported);
    }
    return PlayerEvent{"mpv-property", Value(Value::Object{{"name", name != nullptr ? Value(*name) : Value("")},
                                                           {"data", std::move(reported)}})};
  }
  if (event == "start-file" || event == "file-loaded" || event == "playback-restart") {
    return playback_event(event, std::move(value));
  }
  if (event == "end-file") {
    // Failures are reported by the guard once it has stopped the player.
    const std::string* reason = text_member(value, "reason");
    if (reason != nullptr && *reason == "error") return std::nullopt;
    return playback_event(event, std::move(value));
  }
  if (event == "client-message") {
    const Value* args = value.find("args");
    if (args == nullptr || args->kind() != Value::Kind::array || args->as_array().empty() ||
        args->as_array()[0] != Value(kGuardStopMessage)) {
      return std::nullopt;
    }
    // Stands in when the guard sends its message without text or the text does not parse, so the
    // failure is still reported with a reason.
    Value data(Value::Object{{"reason", "error"}});
    const auto& items = args->as_array();
    if (items.size() > 1 && items[1].kind() == Value::Kind::string) {
      if (auto reported = json::parse(items[1].as_string())) data = std::move(*reported);
    }
    PlayerEvent relayed = playback_event("end-file", std::move(data));
    // Sets this apart from an ordinary end-file: the guard sends its message only after telling
    // the player to stop.
    relayed.payload.as_object().emplace_back("containment_confirmed", true);
    return relayed;
  }
  return std::nullopt;
}

void run_property_listener(const EventSink& sink, const std::filesystem::path& socket_path, std::uint64_t snapshot,
                           const std::atomic<std::uint64_t>& generation) {
  auto connection = IpcConnection::connect(socket_path);
  // Without a connection the listener ends quietly and the sink gets nothing.
  if (!connection) return;
  // A failed observe line only costs that property's reports.
  for (const auto& line : observe_command_lines()) {
    (void)::send(connection->fd(), line.data(), line.size(), MSG_NOSIGNAL);
  }

  // Starts empty on every run, so path and position are null until the player reports them.
  ListenerState state;
  std::string line;
  while (generation.load() == snapshot) {
    auto outcome = connection->reader().read_line(line, std::chrono::steady_clock::now() + kReadSlice);
    // A line cut off by the end of a slice is not lost; its first part stays in the reader's
    // buffer. On a silent connection a new generation is noticed within about 200 ms.
    if (outcome == LineReader::Outcome::timed_out) continue;
    if (outcome != LineReader::Outcome::line) return;
    if (auto event = state.handle_line(line)) emit_quietly(sink, event->name, json::to_json(event->payload));
  }
}

}  // namespace dusklane::mpv
