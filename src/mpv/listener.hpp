#pragma once

// The property listener: a thread with its own connection to the player that
// asks mpv to report ten properties and relays their changes and the file
// events to the web UI as "mpv-property" and "mpv-playback-event".

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "models/event_sink.hpp"
#include "mpv/ipc.hpp"

namespace dusklane::mpv {

// The player's events go to the page's sink, called from the listener's thread.
using dusklane::EventSink;

// Shared between the controller and its listener threads.
struct ListenerShared {
  std::atomic<bool> running{false};
  // Grows by one whenever a player generation ends.
  std::atomic<std::uint64_t> generation{0};
};

struct PlayerEvent {
  std::string name;
  json::Value payload;
};

// Turns the player's event lines into events for the web UI, remembering the
// last reported path and playlist position.
class ListenerState {
 public:
  // The event a line stands for, if any. Lines that are not JSON or not an
  // event are ignored.
  std::optional<PlayerEvent> handle_line(std::string_view line);

 private:
  PlayerEvent playback_event(std::string name, json::Value data) const;

  std::optional<std::string> last_path_;
  std::optional<std::int64_t> last_playlist_position_;
};

// The listener body: runs until the player closes the connection, a read
// fails or `generation` moves away from `snapshot`.
void run_property_listener(const EventSink& sink, const std::filesystem::path& socket_path, std::uint64_t snapshot,
                           const std::atomic<std::uint64_t>& generation);

}  // namespace dusklane::mpv
