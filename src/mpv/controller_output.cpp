// Transport and output controls, the filter chain, the server authorization
// and the state snapshot.

#include <algorithm>
#include <cmath>

#include "mpv/controller.hpp"
#include "mpv/playback_snapshot.hpp"
#include "mpv/process_registry.hpp"

namespace dusklane::mpv {
namespace {

struct PresetGains {
  EqualizerPreset preset;
  EqualizerBands bands;
};

// Flat and manual have no row here because preset_bands answers both before it searches the table.
constexpr PresetGains kPresetGains[] = {
    {EqualizerPreset::bass_boost, {2.3f, 2.6f, 2.2f, 1.4f, 0.5f, 0.0f, 0.0f, -0.2f, -0.3f, 0.0f}},
    {EqualizerPreset::bass_treble_boost, {2.4f, 2.7f, 2.3f, 1.3f, 0.2f, -0.2f, 0.5f, 1.4f, 2.1f, 1.7f}},
    {EqualizerPreset::vocal, {-0.8f, -0.6f, -0.3f, 0.2f, 1.0f, 1.8f, 2.2f, 1.0f, 0.4f, -0.2f}},
    {EqualizerPreset::treble_boost, {-0.3f, -0.2f, 0.0f, 0.0f, 0.3f, 0.9f, 1.6f, 2.2f, 2.5f, 1.4f}},
    {EqualizerPreset::lounge, {1.2f, 1.4f, 1.0f, 0.5f, 0.2f, -0.3f, -0.8f, -0.2f, 0.2f, 0.4f}},
};

using json::Value;

const char* loop_value(bool on) { return on ? "inf" : "no"; }

}  // namespace

// No value means that the chain gets no equalizer at all, which is how flat is expressed. Manual
// hands back the caller's bands, and a preset without a table row is treated like flat.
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
  // A failed stop returns here, so the mirrored playlist and the request id are kept unless the
  // player took the command.
  TRY(send_on(connect_existing(), {"stop"}));
  playlist_.clear();  // a plain stop empties the playlist
  current_request_id_.reset();
  return {};
}

Status MpvController::pause() { return send_on(connect_existing(), {"set_property", "pause", true}); }

Status MpvController::resume() { return send_on(connect_existing(), {"set_property", "pause", false}); }

Status MpvController::seek_to(double position_seconds) {
  // A NaN has to be refused here, since the std::max and std::min in seek_position would let it
  // through to the player.
  if (!std::isfinite(position_seconds)) return fail("Playback position must be a finite number of seconds");
  auto connection = TRY(connect_existing());
  const auto duration = TRY(optional_number_property(connection, "duration"));
  TRY(command(connection, {"seek", seek_position(position_seconds, duration), "absolute+exact"}));
  return {};
}

// The result is never below zero, and it is capped at the duration only when that is known, finite
// and not negative. With a duration of 200, a request for 250 gives 200 and one for -5 gives 0;
// with no duration 250 stays 250.
double seek_position(double requested_seconds, std::optional<double> duration_seconds) {
  const double position = std::max(requested_seconds, 0.0);
  if (!duration_seconds || !std::isfinite(*duration_seconds) || *duration_seconds < 0) return position;
  return std::min(position, *duration_seconds);
}

// Volume, mute and device go through connect_or_spawn, whereas pause and resume use
// connect_existing. The finite check comes first because std::clamp passes a NaN on; a finite 140
// is sent as 100.
Status MpvController::set_volume(double volume_percent) {
  if (!std::isfinite(volume_percent)) return fail("Volume must be a finite percentage");
  return send_on(connect_or_spawn(), {"set_property", "volume", std::clamp(volume_percent, 0.0, 100.0)});
}

Status MpvController::set_muted(bool muted) { return send_on(connect_or_spawn(), {"set_property", "mute", muted}); }

Status MpvController::set_audio_device(const std::string& device_name) {
  return send_on(connect_or_spawn(), {"set_property", "audio-device", device_name});
}

// Both properties are written for each mode, so a change from one to all also switches the
// single-file loop off. Any other mode sets both to "no".
Status MpvController::apply_repeat_mode(IpcConnection& connection, RepeatMode mode) {
  TRY(command(connection, {"set_property", "loop-file", loop_value(mode == RepeatMode::one)}));
  TRY(command(connection, {"set_property", "loop-playlist", loop_value(mode == RepeatMode::all)}));
  return {};
}

// Having no child is not an error: the result is then a success that holds no path, and no player
// is started just to answer.
Result<std::optional<std::string>> MpvController::current_path() {
  TRY(refresh_child_state());
  if (!child_) return std::optional<std::string>();
  auto connection = TRY(connect_running("Unable to connect to mpv IPC socket"));
  start_listener();
  return optional_text_property(connection, "path");
}

// --- Filters -------------------------------------------------------------------

Status MpvController::apply_audio_filters(IpcConnection& connection) {
  // With keep_gain_filter_ set, the gain filter stays in the chain at 0.00dB even when the track
  // has no gain, so a later af-command still finds a filter to address.
  std::optional<std::string> gain;
  if (keep_gain_filter_ || track_gain_db_) gain = gain_filter(track_gain_db_);
  std::optional<std::string> equalizer;
  if (auto bands = preset_bands(equalizer_preset_, equalizer_bands_)) equalizer = equalizer_filter(*bands);
  // The property replaces the whole chain, so both filters are rebuilt from the members on each
  // call, whichever of them changed.
  TRY(command(connection, {"set_property", "af", filter_chain(gain, equalizer)}));
  return {};
}

Status MpvController::set_equalizer(EqualizerPreset preset, const EqualizerBands& bands) {
  // The bands are compared for every preset, so new manual bands count as a change even while
  // another preset is selected.
  if (preset == equalizer_preset_ && bands == equalizer_bands_) return {};
  // The settings are stored before the child check, so they are kept when no player runs;
  // apply_audio_filters reads them from these members.
  equalizer_preset_ = preset;
  equalizer_bands_ = bands;
  TRY(refresh_child_state());
  if (!child_) return {};
  auto connection = TRY(connect_running("Unable to connect to mpv IPC socket"));
  return apply_audio_filters(connection);
}

Status MpvController::set_track_gain_db(std::optional<float> gain_db, bool keep_filter) {
  // Normalizing before the comparison makes a negligible or non-finite gain equal to no gain, so
  // such a call does not touch the player.
  const auto gain = normalize_gain(gain_db);
  const bool gain_changed = gain != track_gain_db_;
  const bool keep_changed = keep_filter != keep_gain_filter_;
  if (!gain_changed && !keep_changed) return {};
  track_gain_db_ = gain;
  keep_gain_filter_ = keep_filter;
  TRY(refresh_child_state());
  if (!child_) return {};
  auto connection = TRY(connect_running("Unable to connect to mpv IPC socket"));
  // Older players cannot address one filter of the graph: a command there
  // would also reach the equalizer's own volume filter, so they get the
  // whole chain again instead.
  if (gain_changed && !keep_changed && features_.targeted_af_command) {
    // A refused command is not reported; control falls through to the full rebuild below, which
    // does not depend on the filter already being in the graph.
    if (command(connection, {"af-command", kChainLabel, "volume", gain_text(gain), kGainFilterName})) return {};
  }
  return apply_audio_filters(connection);
}

// --- Server authorization ------------------------------------------------------

Status MpvController::apply_http_authorization_header_value(IpcConnection& connection,
                                                            const std::optional<std::string>& header_value) {
  // Without a header value the list stays empty, and setting it removes the fields set before.
  Value::Array lines;
  if (header_value) lines.emplace_back("Authorization: " + *header_value);
  auto answer = command(connection, {"set_property", "http-header-fields", std::move(lines)});
  if (!answer) return fail(std::move(answer.error()).context("Unable to configure mpv HTTP authorization"));
  return {};
}

Status MpvController::set_http_authorization_header(const std::optional<std::string>& origin,
                                                    const std::optional<std::string>& header_value) {
  auto binding = TRY(validate_binding(origin, header_value));
  // An unchanged binding returns before anything is stopped, so repeating the same authorization
  // does not interrupt playback.
  if (binding == http_authorization_) return {};
  TRY(refresh_child_state());
  if (!child_) {
    http_authorization_ = std::move(binding);
    return {};
  }
  // Nothing loaded under the old credentials may stay in the player.
  auto connection = TRY(connect_running("Unable to connect to mpv IPC socket"));
  // The order matters: playback stops and the playlist is emptied before the header changes, so no
  // old entry is requested with the new credentials.
  auto replace = [&]() -> Status {
    TRY(command(connection, {"stop"}));
    TRY(command(connection, {"playlist-clear"}));
    return apply_http_authorization_header_value(
        connection, binding ? std::optional<std::string>(binding->header_value) : std::nullopt);
  };
  if (auto replaced = replace(); !replaced) {
    // After a failed step it is unclear which entries or header the player still holds, so it is
    // shut down rather than left running. The return comes before the new binding is stored.
    shutdown();
    return fail(std::move(replaced).error().context("Unable to replace mpv HTTP authorization safely"));
  }
  // The members follow only once the player has taken all three commands. The playlist file goes
  // too, as it still lists sources queued under the old binding.
  http_authorization_ = std::move(binding);
  current_request_id_.reset();
  playlist_.clear();
  remove_ipc_endpoint(playlist_path_);
  return {};
}

// --- State -------------------------------------------------------------------------

Result<PlaybackState> MpvController::playback_state() {
  // Unlike current_path, this starts a player when none is running, so that there is one to take a
  // snapshot of.
  TRY(refresh_child_state());
  auto connection = TRY(child_ ? connect_running("Unable to connect to mpv IPC socket for playback snapshot")
                               : spawn_mpv());
  start_listener();

  return read_playback_snapshot(connection);
}

}  // namespace dusklane::mpv
