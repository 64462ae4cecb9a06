// Transport and output controls, the filter chain, the server authorization
// and the state snapshot.

#include <algorithm>
#include <cmath>

#include "mpv/check.hpp"
#include "mpv/controller.hpp"
#include "mpv/process_registry.hpp"

namespace dusklane::mpv {
namespace {

struct PresetGains {
  EqualizerPreset preset;
  EqualizerBands bands;
};

constexpr PresetGains kPresetGains[] = {
    {EqualizerPreset::bass_boost, {2.3f, 2.6f, 2.2f, 1.4f, 0.5f, 0.0f, 0.0f, -0.2f, -0.3f, 0.0f}},
    {EqualizerPreset::bass_treble_boost, {2.4f, 2.7f, 2.3f, 1.3f, 0.2f, -0.2f, 0.5f, 1.4f, 2.1f, 1.7f}},
    {EqualizerPreset::vocal, {-0.8f, -0.6f, -0.3f, 0.2f, 1.0f, 1.8f, 2.2f, 1.0f, 0.4f, -0.2f}},
    {EqualizerPreset::treble_boost, {-0.3f, -0.2f, 0.0f, 0.0f, 0.3f, 0.9f, 1.6f, 2.2f, 2.5f, 1.4f}},
    {EqualizerPreset::lounge, {1.2f, 1.4f, 1.0f, 0.5f, 0.2f, -0.3f, -0.8f, -0.2f, 0.2f, 0.4f}},
};

const char* loop_value(bool on) { return on ? "inf" : "no"; }

double non_negative(std::optional<double> value) {
  return value && *value > 0 ? *value : 0.0;
}

}  // namespace

std::optional<EqualizerBands> preset_bands(EqualizerPreset preset, const EqualizerBands& manual_bands) {
  if (preset == EqualizerPreset::flat) return std::nullopt;
  if (preset == EqualizerPreset::manual) return manual_bands;
  for (const auto& entry : kPresetGains) {
    if (entry.preset == preset) return entry.bands;
  }
  return std::nullopt;
}

// --- Transport and output ----------------------------------------------------

Status MpvController::stop() {
  MPV_CHECK(send_on(connect_existing(), Json::array({"stop"})));
  playlist_.clear();  // a plain stop empties the playlist
  current_request_id_.reset();
  return {};
}

Status MpvController::pause() { return send_on(connect_existing(), Json::array({"set_property", "pause", true})); }

Status MpvController::resume() {
  return send_on(connect_existing(), Json::array({"set_property", "pause", false}));
}

Status MpvController::seek_to(double position_seconds) {
  // A position that is not a finite number is sent as 0.
  const double position = std::isfinite(position_seconds) && position_seconds > 0 ? position_seconds : 0.0;
  return send_on(connect_existing(), Json::array({"seek", position, "absolute+exact"}));
}

Status MpvController::set_volume(double volume_percent) {
  const double volume = std::isnan(volume_percent) ? 0.0 : std::clamp(volume_percent, 0.0, 100.0);
  return send_on(connect_or_spawn(), Json::array({"set_property", "volume", volume}));
}

Status MpvController::set_muted(bool muted) {
  return send_on(connect_or_spawn(), Json::array({"set_property", "mute", muted}));
}

Status MpvController::set_audio_device(const std::string& device_name) {
  return send_on(connect_or_spawn(), Json::array({"set_property", "audio-device", device_name}));
}

Status MpvController::apply_repeat_mode(IpcConnection& connection, RepeatMode mode) {
  MPV_CHECK(succeeded(command(connection,
                              Json::array({"set_property", "loop-file", loop_value(mode == RepeatMode::one)}))));
  return succeeded(
      command(connection, Json::array({"set_property", "loop-playlist", loop_value(mode == RepeatMode::all)})));
}

Result<std::optional<std::string>> MpvController::current_path() {
  MPV_CHECK(refresh_child_state());
  if (!child_) return std::optional<std::string>();
  auto connection = connect_running("Unable to connect to mpv IPC socket");
  if (!connection) return std::unexpected(std::move(connection.error()));
  start_listener();
  return optional_text_property(*connection, "path");
}

// --- Filters -------------------------------------------------------------------

Status MpvController::apply_audio_filters(IpcConnection& connection) {
  std::optional<std::string> gain;
  if (keep_gain_filter_ || track_gain_db_) gain = gain_filter(track_gain_db_);
  std::optional<std::string> equalizer;
  if (auto bands = preset_bands(equalizer_preset_, equalizer_bands_)) equalizer = equalizer_filter(*bands);
  return succeeded(command(connection, Json::array({"set_property", "af", filter_chain(gain, equalizer)})));
}

Status MpvController::set_equalizer(EqualizerPreset preset, const EqualizerBands& bands) {
  if (preset == equalizer_preset_ && bands == equalizer_bands_) return {};
  equalizer_preset_ = preset;
  equalizer_bands_ = bands;
  MPV_CHECK(refresh_child_state());
  if (!child_) return {};
  auto connection = connect_running("Unable to connect to mpv IPC socket");
  if (!connection) return std::unexpected(std::move(connection.error()));
  return apply_audio_filters(*connection);
}

Status MpvController::set_track_gain_db(std::optional<float> gain_db, bool keep_filter) {
  const auto gain = normalize_gain(gain_db);
  const bool gain_changed = gain != track_gain_db_;
  const bool keep_changed = keep_filter != keep_gain_filter_;
  if (!gain_changed && !keep_changed) return {};
  track_gain_db_ = gain;
  keep_gain_filter_ = keep_filter;
  MPV_CHECK(refresh_child_state());
  if (!child_) return {};
  auto connection = connect_running("Unable to connect to mpv IPC socket");
  if (!connection) return std::unexpected(std::move(connection.error()));
  // Older players cannot address one filter of the graph: a command there
  // would also reach the equalizer's own volume filter, so they get the
  // whole chain again instead.
  if (gain_changed && !keep_changed && features_.targeted_af_command) {
    auto updated = command(*connection, Json::array({"af-command", kChainLabel, "volume", gain_text(gain),
                                                     kGainFilterName}));
    if (updated) return {};
  }
  return apply_audio_filters(*connection);
}

// --- Server authorization ------------------------------------------------------

Status MpvController::apply_http_authorization_header_value(IpcConnection& connection,
                                                           const std::optional<std::string>& header_value) {
  Json lines = Json::array();
  if (header_value) lines.push_back("Authorization: " + *header_value);
  auto answer = command(connection, Json::array({"set_property", "http-header-fields", lines}));
  if (!answer) return fail(std::move(answer.error()).context("Unable to configure mpv HTTP authorization"));
  return {};
}

Status MpvController::set_http_authorization_header(const std::optional<std::string>& origin,
                                                    const std::optional<std::string>& header_value) {
  auto binding = validate_binding(origin, header_value);
  if (!binding) return std::unexpected(std::move(binding.error()));
  if (*binding == http_authorization_) return {};
  MPV_CHECK(refresh_child_state());
  if (!child_) {
    http_authorization_ = std::move(*binding);
    return {};
  }
  // Nothing loaded under the old credentials may stay in the player.
  auto connection = connect_running("Unable to connect to mpv IPC socket");
  if (!connection) return std::unexpected(std::move(connection.error()));
  Status replaced = succeeded(command(*connection, Json::array({"stop"})));
  if (replaced) replaced = succeeded(command(*connection, Json::array({"playlist-clear"})));
  if (replaced) {
    replaced = apply_http_authorization_header_value(
        *connection, *binding ? std::optional<std::string>((*binding)->header_value) : std::nullopt);
  }
  if (!replaced) {
    shutdown();
    return fail(std::move(replaced.error()).context("Unable to replace mpv HTTP authorization safely"));
  }
  http_authorization_ = std::move(*binding);
  current_request_id_.reset();
  playlist_.clear();
  remove_ipc_endpoint(playlist_path_);
  return {};
}

// --- State -------------------------------------------------------------------------

Result<std::vector<AudioDevice>> MpvController::audio_devices(IpcConnection& connection) {
  auto data = command(connection, Json::array({"get_property", "audio-device-list"}));
  if (!data) return std::unexpected(std::move(data.error()));
  if (!data->is_array()) {
    return std::unexpected(property_parse_error("audio-device-list", "invalid type: expected a sequence"));
  }
  std::vector<AudioDevice> devices;
  for (const auto& entry : *data) {
    auto name = entry.is_object() ? entry.find("name") : entry.end();
    auto description = entry.is_object() ? entry.find("description") : entry.end();
    if (!entry.is_object() || name == entry.end() || !name->is_string() || description == entry.end() ||
        !description->is_string()) {
      return std::unexpected(
          property_parse_error("audio-device-list", "each device needs a text `name` and `description`"));
    }
    devices.push_back({name->get<std::string>(), description->get<std::string>()});
  }
  if (std::none_of(devices.begin(), devices.end(), [](const AudioDevice& d) { return d.name == "auto"; })) {
    devices.insert(devices.begin(), AudioDevice{"auto", "System default"});
  }
  return devices;
}

Result<PlaybackState> MpvController::playback_state() {
  MPV_CHECK(refresh_child_state());
  std::optional<IpcConnection> connection;
  if (!child_) {
    auto spawned = spawn_mpv();
    if (!spawned) return std::unexpected(std::move(spawned.error()));
    connection.emplace(std::move(*spawned));
  } else {
    auto connected = connect_running("Unable to connect to mpv IPC socket for playback snapshot");
    if (!connected) return std::unexpected(std::move(connected.error()));
    connection.emplace(std::move(*connected));
  }
  start_listener();

  std::optional<std::int64_t> playlist_position;
  {
    auto data = command(*connection, Json::array({"get_property", "playlist-pos"}));
    if (!data && data.error().outermost().find("property unavailable") == std::string::npos) {
      return std::unexpected(std::move(data.error()));
    }
    if (data && !data->is_null()) {
      if (!data->is_number_integer() || (data->is_number_unsigned() && data->get<std::uint64_t>() > INT64_MAX)) {
        return std::unexpected(property_parse_error("playlist-pos", "invalid type: expected i64"));
      }
      playlist_position = data->get<std::int64_t>();
    }
  }
#define MPV_READ(var, reader, name)        \
  auto var = reader(*connection, name);    \
  if (!var) return std::unexpected(std::move(var.error()))
  MPV_READ(path, optional_text_property, "path");
  MPV_READ(paused, optional_bool_property, "pause");
  MPV_READ(idle, optional_bool_property, "idle-active");
  MPV_READ(position, optional_number_property, "time-pos");
  MPV_READ(duration, optional_number_property, "duration");
  MPV_READ(volume, optional_number_property, "volume");
  MPV_READ(muted, optional_bool_property, "mute");
  MPV_READ(device, optional_text_property, "audio-device");
#undef MPV_READ
  auto devices = audio_devices(*connection);
  if (!devices) return std::unexpected(std::move(devices.error()));

  PlaybackState state;
  state.path = *path;
  state.paused = paused->value_or(true);
  state.idle = idle->value_or(!state.path.has_value());
  state.position_seconds = non_negative(*position);
  state.duration_seconds = non_negative(*duration);
  if (playlist_position && *playlist_position >= 0) {
    state.playlist_position = static_cast<std::uint64_t>(*playlist_position);
  }
  state.volume = std::clamp(volume->value_or(80.0), 0.0, 100.0);
  state.muted = muted->value_or(false);
  state.audio_device = device->value_or("auto");
  state.audio_devices = std::move(*devices);
  return state;
}

}  // namespace dusklane::mpv
