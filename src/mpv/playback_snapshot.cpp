/*
 * Reads the player's state one property at a time over a single connection and settles it into one
 * PlaybackState. A failed read ends the whole snapshot through TRY, while a property without a
 * value stays empty and gets its default at the end. The path is corrected only after every
 * property has been read, because that depends on the idle flag and the playlist position.
 */
#include "mpv/playback_snapshot.hpp"

#include <algorithm>
#include <cstdint>
#include <string>

namespace dusklane::mpv {
namespace {

// A missing value, a negative one and NaN all become 0, since NaN fails the comparison too.
double non_negative(std::optional<double> value) { return value && *value > 0 ? *value : 0.0; }

}  // namespace

Result<std::vector<AudioDevice>> read_audio_devices(IpcConnection& connection) {
  auto devices = TRY(read_property<std::vector<AudioDevice>>(connection, "audio-device-list"));
  if (std::none_of(devices.begin(), devices.end(), [](const AudioDevice& d) { return d.name == "auto"; })) {
    devices.insert(devices.begin(), AudioDevice{"auto", "System default"});
  }
  return devices;
}

Result<PlaybackState> read_playback_snapshot(IpcConnection& connection) {
  const auto playlist_position = TRY(optional_property<std::int64_t>(connection, "playlist-pos"));
  auto path = TRY(optional_text_property(connection, "path"));
  const auto paused = TRY(optional_bool_property(connection, "pause"));
  const auto idle = TRY(optional_bool_property(connection, "idle-active"));
  const auto position = TRY(optional_number_property(connection, "time-pos"));
  const auto duration = TRY(optional_number_property(connection, "duration"));
  const auto volume = TRY(optional_number_property(connection, "volume"));
  const auto muted = TRY(optional_bool_property(connection, "mute"));
  const auto device = TRY(optional_text_property(connection, "audio-device"));
  auto devices = TRY(read_audio_devices(connection));

  // The player reports -1 when no entry is current; this test also keeps the cast to unsigned
  // further down from turning that into a huge position.
  const bool has_position = playlist_position && *playlist_position >= 0;
  if (idle.value_or(false)) {
    // The queue ended between the reads of "path" and "idle-active".
    path.reset();
  } else if (!path && has_position) {
    // The position moves on before the next file is opened.
    path = TRY(optional_text_property(connection, "playlist/" + std::to_string(*playlist_position) + "/filename"));
  }

  PlaybackState state;
  state.path = std::move(path);
  state.paused = paused.value_or(true);
  // Without an idle flag, a player with no path counts as idle. This looks at state.path, as the
  // local path has been moved from by now.
  state.idle = idle.value_or(!state.path.has_value());
  state.position_seconds = non_negative(position);
  state.duration_seconds = non_negative(duration);
  if (has_position) state.playlist_position = static_cast<std::uint64_t>(*playlist_position);
  // A missing volume becomes 80, and a volume of 130 is shown as 100.
  state.volume = std::clamp(volume.value_or(80.0), 0.0, 100.0);
  state.muted = muted.value_or(false);
  state.audio_device = device.value_or("auto");
  state.audio_devices = std::move(devices);
  return state;
}

}  // namespace dusklane::mpv
