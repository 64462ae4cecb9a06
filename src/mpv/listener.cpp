#include "mpv/listener.hpp"

#include <sys/socket.h>

#include <array>

#include "mpv/guard.hpp"

namespace dusklane::mpv {
namespace {

constexpr std::array<const char*, 10> kObservedProperties = {
    "path",   "pause", "time-pos",          "duration",    "volume",
    "mute", "audio-device", "audio-device-list", "idle-active", "playlist-pos"};

// How long one read waits before the listener looks at the generation again.
constexpr std::chrono::milliseconds kReadSlice{200};

// The observe commands the listener sends first, one line each.
std::vector<std::string> observe_command_lines() {
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < kObservedProperties.size(); ++i) {
    Json line = Json::object();
    line["command"] = Json::array({"observe_property", i + 1, kObservedProperties[i]});
    lines.push_back(compact(line) + "\n");
  }
  return lines;
}

}  // namespace

PlayerEvent ListenerState::playback_event(std::string name, Json data) const {
  Json payload = Json::object();
  payload["name"] = name;
  payload["data"] = std::move(data);
  payload["path"] = last_path_ ? Json(*last_path_) : Json(nullptr);
  payload["playlist_position"] = last_playlist_position_ ? Json(*last_playlist_position_) : Json(nullptr);
  return {"mpv-playback-event", std::move(payload)};
}

std::optional<PlayerEvent> ListenerState::handle_line(std::string_view line) {
  Json value = Json::parse(line, nullptr, false);
  if (value.is_discarded() || !value.is_object()) return std::nullopt;
  auto event_member = value.find("event");
  if (event_member == value.end() || !event_member->is_string()) return std::nullopt;
  const std::string event = event_member->get<std::string>();

  if (event == "property-change") {
    auto name = value.find("name");
    auto data = value.find("data");
    Json payload = Json::object();
    payload["name"] = name != value.end() && name->is_string() ? *name : Json("");
    payload["data"] = data != value.end() ? *data : Json(nullptr);
    const Json& reported = payload["data"];
    if (payload["name"] == "path" && reported.is_string()) {
      last_path_ = reported.get<std::string>();
    } else if (payload["name"] == "playlist-pos") {
      // Only an integer literal counts; 1.0 or anything else forgets it.
      if (reported.is_number_integer() &&
          (reported.is_number_unsigned() ? reported.get<std::uint64_t>() <= INT64_MAX : true)) {
        last_playlist_position_ = reported.get<std::int64_t>();
      } else {
        last_playlist_position_.reset();
      }
    }
    return PlayerEvent{"mpv-property", std::move(payload)};
  }
  if (event == "start-file" || event == "file-loaded" || event == "playback-restart") {
    return playback_event(event, std::move(value));
  }
  if (event == "end-file") {
    // Failures are reported by the guard once it has stopped the player.
    auto reason = value.find("reason");
    if (reason != value.end() && *reason == "error") return std::nullopt;
    return playback_event(event, std::move(value));
  }
  if (event == "client-message") {
    auto args = value.find("args");
    if (args == value.end() || !args->is_array() || args->empty() ||
        (*args)[0] != kGuardStopMessage) {
      return std::nullopt;
    }
    Json data = Json::object({{"reason", "error"}});
    if (args->size() > 1 && (*args)[1].is_string()) {
      Json parsed = Json::parse((*args)[1].get<std::string>(), nullptr, false);
      if (!parsed.is_discarded()) data = std::move(parsed);
    }
    PlayerEvent relayed = playback_event("end-file", std::move(data));
    relayed.payload["containment_confirmed"] = true;
    return relayed;
  }
  return std::nullopt;
}

void run_property_listener(const EventSink& sink, const std::filesystem::path& socket_path,
                           std::uint64_t snapshot, const std::atomic<std::uint64_t>& generation) {
  auto connection = IpcConnection::connect(socket_path);
  if (!connection) return;
  // A failed observe line only costs that property's reports.
  for (const auto& line : observe_command_lines()) {
    (void)::send(connection->fd(), line.data(), line.size(), MSG_NOSIGNAL);
  }

  ListenerState state;
  std::string line;
  while (generation.load() == snapshot) {
    auto outcome = connection->reader().read_line(line, std::chrono::steady_clock::now() + kReadSlice);
    if (outcome == LineReader::Outcome::timed_out) continue;
    if (outcome != LineReader::Outcome::line) return;
    if (auto event = state.handle_line(line)) {
      try {
        sink(event->name, compact(event->payload));
      } catch (...) {
        // A failing emission never stops the listener.
      }
    }
  }
}

}  // namespace dusklane::mpv
