#pragma once

// A controller driving a real player (without audio output) in a temporary
// directory, with helpers to read the player's properties directly.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "fakes/player_fixtures.hpp"
#include "mpv/controller.hpp"

namespace dusklane::mpv {

class PlayerTest : public ::testing::Test {
 protected:
  explicit PlayerTest(fakes::PlayerScript script = fakes::PlayerScript::real,
                      EqualizerPreset preset = EqualizerPreset::flat)
      : player_script_(fakes::write_player_script(dir_.path(), script)),
        controller_(dir_ / "mpv.sock", preset, EqualizerBands{}, player_script_) {
    controller_.set_event_sink(
        [log = &events_](std::string_view name, const std::string& payload) { log->add(std::string(name), payload); });
  }

  // The player's value of a property, read on a connection of the test's own.
  Json property(const std::string& name) {
    auto connection = IpcConnection::connect(dir_ / "mpv.sock");
    EXPECT_TRUE(connection) << connection.error().full_text();
    if (!connection) return nullptr;
    auto value = command(*connection, Json::array({"get_property", name}));
    return value ? *value : Json("<" + error_text(value.error()) + ">");
  }

  std::vector<std::string> playlist_files() {
    std::vector<std::string> files;
    for (const auto& entry : property("playlist")) files.push_back(entry["filename"]);
    return files;
  }

  // A shared value of the guard script (held as JSON text on older players).
  Json guard_value(const std::string& name) {
    if (controller_.features().user_data) return property("user-data/tessan/" + name);
    auto props = property("shared-script-properties");
    auto found = props.find("tessan/" + name);
    return found == props.end() ? Json() : Json::parse(found->get<std::string>());
  }

  // The request each playlist entry (by id) is bound to.
  std::map<std::string, Json> bound_requests() {
    const Json bindings = guard_value("playback-request-map");
    std::map<std::string, Json> bound;
    if (bindings.is_object()) {
      for (const auto& [entry, request] : bindings.items()) bound[entry] = request;
    } else {
      for (const auto& run : bindings) {  // [first id, count, request id]
        for (std::uint64_t i = 0; i < run[1].get<std::uint64_t>(); ++i) {
          bound[std::to_string(run[0].get<std::uint64_t>() + i)] = run[2];
        }
      }
    }
    return bound;
  }

  static std::string tone(int n) {
    return fakes::tone_file("tone-" + std::to_string(n) + ".wav", 30, 220 + 110 * n).string();
  }

  fakes::TempDir dir_;
  fakes::EventLog events_;
  std::filesystem::path player_script_;
  MpvController controller_;
};

#define ASSERT_OK(expr)                                              \
  do {                                                               \
    const auto& ok_result_ = (expr);                                      \
    ASSERT_TRUE(ok_result_) << ok_result_.error().full_text();       \
  } while (false)

}  // namespace dusklane::mpv
