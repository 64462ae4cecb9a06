#pragma once

// A controller driving a real player (without audio output) in a temporary
// directory, with helpers to read the player's properties directly.

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <string>
#include <vector>

#include "fakes/player_fixtures.hpp"
#include "json_values.hpp"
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
  json::Value property(const std::string& name) {
    auto connection = IpcConnection::connect(dir_ / "mpv.sock");
    EXPECT_TRUE(connection) << connection.error().full_text();
    if (!connection) return nullptr;
    auto value = command(*connection, {"get_property", name});
    return value ? *value : json::Value("<" + error_text(value.error()) + ">");
  }

  // A number property; NaN, which fails every comparison, when the player
  // has none.
  double number_property(const std::string& name) {
    const auto value = property(name);
    return value.is_number() ? value.number_as_double() : std::numeric_limits<double>::quiet_NaN();
  }

  std::vector<std::string> playlist_files() {
    std::vector<std::string> files;
    const auto playlist = property("playlist");
    for (const auto& entry : items(playlist)) files.push_back(member(entry, "filename").as_string());
    return files;
  }

  // A shared value of the guard script (held as JSON text on older players).
  json::Value guard_value(const std::string& name) {
    if (controller_.features().user_data) return property("user-data/tessan/" + name);
    const auto props = property("shared-script-properties");
    const auto& text = member(props, "tessan/" + name);
    return text.is_null() ? json::Value() : parse_json(text.as_string());
  }

  // The request each playlist entry (by id) is bound to.
  std::map<std::string, json::Value> bound_requests() {
    const json::Value bindings = guard_value("playback-request-map");
    std::map<std::string, json::Value> bound;
    if (bindings.kind() == json::Value::Kind::object) {
      for (const auto& [entry, request] : bindings.as_object()) bound[entry] = request;
    } else {
      for (const auto& run : items(bindings)) {  // [first id, count, request id]
        for (std::uint64_t i = 0; i < element(run, 1).as_u64(); ++i) {
          bound[std::to_string(element(run, 0).as_u64() + i)] = element(run, 2);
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

#define ASSERT_OK(expr)                                        \
  do {                                                         \
    const auto& ok_result_ = (expr);                           \
    ASSERT_TRUE(ok_result_) << ok_result_.error().full_text(); \
  } while (false)

}  // namespace dusklane::mpv
