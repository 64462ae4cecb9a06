/*
 * Installs the Lua playback guard in the player and shares values with it through whichever store
 * that player has. detect_player_features has to run first, because every later read or write uses
 * its result to choose between user-data properties and JSON text. The request id and the entry
 * bindings both go out through write_shared_value, while readiness comes back the other way, set
 * by the script's last lines once its handlers are registered. The script looks a binding up when
 * an entry starts, so bindings written later do not change an entry that is already running.
 */
#include "mpv/guard.hpp"

#include <algorithm>

#include "mpv/files.hpp"

namespace dusklane::mpv {
namespace {

// The script spells out the store prefixes and value names itself, so renaming one in C++ means
// renaming it here too. On a failure, end-file copies the entry's request into the event before
// dropping the table entry. The hook then takes and clears failed_event, so one failure stops the
// player once and a normal end leaves the hook with nothing to do.
constexpr std::string_view kScript = R"lua(-- Playback guard, rewritten at every player start.
local utils = require "mp.utils"

-- Newer players share values through user-data; older ones through
-- shared-script-properties, holding JSON text.
local has_user_data = mp.get_property_native("user-data") ~= nil

local function shared_text(name)
  local props = mp.get_property_native("shared-script-properties")
  local text = type(props) == "table" and props["tessan/" .. name] or nil
  if type(text) ~= "string" or text == "" then return nil end
  return text
end

local function global_request_id()
  if has_user_data then return mp.get_property_native("user-data/tessan/playback-request-id") end
  local text = shared_text("playback-request-id")
  return text and utils.parse_json(text) or nil
end

-- The request an entry was bound to: a map from entry id to request id, or
-- on older players runs of consecutive entry ids {first, count, request}.
local function bound_request_id(key)
  if has_user_data then
    local map = mp.get_property_native("user-data/tessan/playback-request-map")
    if type(map) == "table" then return map[key] end
    return nil
  end
  local text = shared_text("playback-request-map")
  local runs = text and utils.parse_json(text) or nil
  local id = tonumber(key)
  if type(runs) ~= "table" or id == nil then return nil end
  for _, run in ipairs(runs) do
    if id >= run[1] and id < run[1] + run[2] then return run[3] end
  end
  return nil
end

local failed_event = nil
local request_id_by_playlist_entry = {}

-- The request is fixed when an entry starts: by the time it fails, a newer
-- load may already have replaced the request id in force.
mp.register_event("start-file", function(event)
  if event.playlist_entry_id == nil then return end
  local key = tostring(event.playlist_entry_id)
  local request_id = bound_request_id(key)
  if request_id == nil then request_id = global_request_id() end
  request_id_by_playlist_entry[key] = request_id
end)

mp.register_event("end-file", function(event)
  local key = nil
  if event.playlist_entry_id ~= nil then key = tostring(event.playlist_entry_id) end
  if event.reason == "error" then
    if key ~= nil then event.playback_request_id = request_id_by_playlist_entry[key] end
    failed_event = event
  end
  if key ~= nil then request_id_by_playlist_entry[key] = nil end
end)

-- Runs between the failed entry and the next one, so playback stops before
-- anything else in the queue starts.
mp.add_hook("on_after_end_file", 50, function()
  local event = failed_event
  failed_event = nil
  if event == nil then return end
  mp.commandv("stop", "keep-playlist")
  local text = utils.format_json(event)
  if text then
    mp.commandv("script-message", "tessan-playback-error-stopped", text)
  else
    mp.commandv("script-message", "tessan-playback-error-stopped")
  end
end)

if has_user_data then
  mp.set_property_native("user-data/tessan/playback-guard-ready", true)
else
  utils.shared_script_property_set("tessan/playback-guard-ready", "true")
end
)lua";

// The two prefixes differ because user-data is a property path while the older store is a flat
// list of keys.
constexpr std::string_view kUserDataPrefix = "user-data/tessan/";
constexpr std::string_view kSharedPrefix = "tessan/";

using json::Value;

Status write_shared_value(IpcConnection& connection, const PlayerFeatures& features, std::string_view name,
                          Value value) {
  if (features.user_data) {
    TRY(command(connection, {"set_property", std::string(kUserDataPrefix) + std::string(name), std::move(value)}));
  } else {
    // The older store holds only text, so the value travels as JSON after the "=": request id 7
    // becomes "tessan/playback-request-id=7". "append" takes its argument as one item, so the
    // commas inside a list of runs do not split it.
    TRY(command(connection, {"change-list", "shared-script-properties", "append",
                             std::string(kSharedPrefix) + std::string(name) + "=" + json::to_json(value)}));
  }
  return {};
}

// Whether the player's command list gives `name` an argument named `argument`.
bool command_has_argument(const Value& commands, std::string_view name, std::string_view argument) {
  // The first entry with the wanted name decides. A list, or an "args" member, of an unexpected
  // shape counts as the argument being absent, so the feature is simply reported as missing.
  if (commands.kind() != Value::Kind::array) return false;
  for (const auto& entry : commands.as_array()) {
    const std::string* entry_name = text_member(entry, "name");
    if (entry_name == nullptr || *entry_name != name) continue;
    const Value* args = entry.find("args");
    if (args == nullptr || args->kind() != Value::Kind::array) return false;
    return std::any_of(args->as_array().begin(), args->as_array().end(), [&](const Value& arg) {
      const std::string* arg_name = text_member(arg, "name");
      return arg_name != nullptr && *arg_name == argument;
    });
  }
  return false;
}

}  // namespace

Result<PlayerFeatures> detect_player_features(IpcConnection& connection) {
  PlayerFeatures features;
  auto user_data = command(connection, {"get_property", "user-data"});
  if (user_data) {
    // The value itself does not matter: any successful answer proves that the property exists.
    features.user_data = true;
  } else if (user_data.error().outermost() != "mpv IPC error: property not found") {
    // Only this exact text, which read_answer builds as "mpv IPC error: " plus the player's own
    // words, marks an older player. A time-out or a broken connection is passed on instead, as it
    // says nothing about the player's abilities.
    return fail(std::move(user_data).error());
  }
  const auto commands = TRY(command(connection, {"get_property", "command-list"}));
  features.loadlist_insert_at = command_has_argument(commands, "loadlist", "index");
  features.targeted_af_command = command_has_argument(commands, "af-command", "target");
  return features;
}

Status write_guard_script(const std::filesystem::path& path) {
  return with_context(write_whole_file(path, kScript), "Unable to write mpv playback guard at " + path.string());
}

Result<std::optional<bool>> read_guard_ready(IpcConnection& connection, const PlayerFeatures& features) {
  if (features.user_data) {
    // Null and "property unavailable" both come back as nothing here, which callers can tell apart
    // from a stored false.
    return optional_bool_property(connection, "user-data/tessan/playback-guard-ready");
  }
  const auto props = TRY(command(connection, {"get_property", "shared-script-properties"}));
  const Value* ready = props.find("tessan/playback-guard-ready");
  if (ready == nullptr) return std::optional<bool>();
  // This store holds text, so the flag is compared with the word the script writes. A key that
  // exists with any other content gives false, not nothing.
  return std::optional<bool>(ready->kind() == Value::Kind::string && ready->as_string() == "true");
}

Status write_request_id(IpcConnection& connection, const PlayerFeatures& features,
                        std::optional<std::uint64_t> request_id) {
  // Without a request the value is JSON null, which the script reads as nil in either store, so
  // entries that start unbound then get no request id.
  return write_shared_value(connection, features, "playback-request-id", request_id ? integer(*request_id) : Value());
}

Status write_request_bindings(IpcConnection& connection, const PlayerFeatures& features,
                              const std::vector<std::uint64_t>& entry_ids, std::optional<std::uint64_t> request_id) {
  if (features.user_data) {
    // Keys are decimal text because the script looks entries up by tostring(playlist_entry_id).
    // Without a request the empty map is still written, which is what removes the earlier
    // bindings.
    Value::Object map;
    if (request_id) {
      map.reserve(entry_ids.size());
      for (auto id : entry_ids) map.emplace_back(std::to_string(id), integer(*request_id));
    }
    return write_shared_value(connection, features, "playback-request-map", std::move(map));
  }
  Value::Array runs;
  if (request_id) {
    // Runs can only be found in ascending order, and the caller's list may follow the queue
    // instead, so a copy is sorted.
    std::vector<std::uint64_t> sorted = entry_ids;
    std::sort(sorted.begin(), sorted.end());
    // Entries 7, 5, 6, 10 bound to request 42 sort to 5, 6, 7, 10 and give [[5,3,42],[10,1,42]].
    // The script finds entry 7 because 5 <= 7 < 5 + 3. A repeated id starts a new run: 5, 5, 6
    // gives [5,1] and [5,2], and a lookup still finds the same request.
    for (std::size_t start = 0, end; start < sorted.size(); start = end) {
      end = start + 1;
      while (end < sorted.size() && sorted[end] == sorted[end - 1] + 1) ++end;
      runs.emplace_back(Value::Array{integer(sorted[start]), integer(end - start), integer(*request_id)});
    }
  }
  // An empty list is written as well, so the script stops finding the old runs and falls back to
  // the request id in force.
  return write_shared_value(connection, features, "playback-request-map", std::move(runs));
}

}  // namespace dusklane::mpv
