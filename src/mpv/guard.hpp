#pragma once

// The playback guard: a Lua script loaded into every player we start. It
// remembers which playback request each playlist entry started under, stops
// the player right after an entry fails (so one broken stream cannot run on
// through the rest of the queue) and reports the failure by script message.
//
// The controller and the script share three values: the guard's readiness,
// the request id in force and the map from playlist entry id to request id.
// Players with user-data properties keep them there; older players keep them
// as JSON text in shared-script-properties. The script picks the same store
// by itself.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <vector>
#include <string_view>

#include "mpv/ipc.hpp"
#include "platform/error.hpp"

namespace dusklane::mpv {

// The script message the guard sends after stopping on a failed entry.
inline constexpr std::string_view kGuardStopMessage = "tessan-playback-error-stopped";

// What the running player can do beyond the oldest player we support.
struct PlayerFeatures {
  bool user_data = false;            // "user-data/..." properties
  bool loadlist_insert_at = false;   // "loadlist <file> insert-at <index>"
  bool targeted_af_command = false;  // "af-command <label> <cmd> <arg> <target>"
};

// Asks the player which of the features above it has.
Result<PlayerFeatures> detect_player_features(IpcConnection& connection);

// Writes the script, replacing any file at `path`.
Status write_guard_script(const std::filesystem::path& path);

// Reads whether the guard has finished loading; nothing while it has not.
Result<std::optional<bool>> read_guard_ready(IpcConnection& connection, const PlayerFeatures& features);

// Sets the request id in force (none: null).
Status write_request_id(IpcConnection& connection, const PlayerFeatures& features,
                        std::optional<std::uint64_t> request_id);

// Binds every entry of `entry_ids` to `request_id` (none: binds nothing),
// replacing all earlier bindings. Players with user-data get the map from
// entry id (decimal text) to request id; older ones get the same bindings as
// runs of consecutive entry ids, [[first id, count, request id], ...], which
// keeps the request short for a long queue (the player's IPC handles long
// lines slowly).
Status write_request_bindings(IpcConnection& connection, const PlayerFeatures& features,
                              const std::vector<std::uint64_t>& entry_ids, std::optional<std::uint64_t> request_id);

}  // namespace dusklane::mpv
