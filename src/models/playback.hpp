#pragma once

// Playback records: the saved session, the polled player state, output
// devices, runtime versions and the now-playing arguments.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/codec.hpp"
#include "models/enums.hpp"

namespace dusklane {

// A default-constructed session is the empty session (not paused). Reading
// JSON gives a missing "paused" the value true instead.
struct PlaybackSession {
  std::vector<std::string> queue_paths;       // play order
  std::vector<std::string> base_queue_paths;  // order before shuffling
  std::uint64_t current_index = 0;
  double position_seconds = 0.0;
  bool paused = false;
  RepeatMode repeat_mode = RepeatMode::off;
  bool shuffle_enabled = false;

  bool operator==(const PlaybackSession&) const = default;
};

// Written only.
struct PlaybackSessionSnapshot {
  PlaybackSession session;
  std::string updated_at;

  bool operator==(const PlaybackSessionSnapshot&) const = default;
};

struct AudioDevice {
  std::string name;
  std::string description;

  bool operator==(const AudioDevice&) const = default;
};

// Written only.
struct PlaybackState {
  std::optional<std::string> path;
  bool paused = false;
  bool idle = false;
  double position_seconds = 0.0;
  double duration_seconds = 0.0;
  std::optional<std::uint64_t> playlist_position;
  double volume = 0.0;
  bool muted = false;
  std::string audio_device;
  std::vector<AudioDevice> audio_devices;

  bool operator==(const PlaybackState&) const = default;
};

// Written only.
struct RuntimeInfo {
  std::string app_version;
  std::int64_t loudness_analysis_version = 0;
  std::int64_t bpm_analysis_version = 0;

  bool operator==(const RuntimeInfo&) const = default;
};

// Argument of update_now_playing_metadata (camelCase keys).
struct NowPlayingMetadata {
  std::string title;
  std::optional<std::string> artist;
  std::optional<std::string> album;
  std::optional<double> duration_seconds;
  std::optional<double> elapsed_seconds;
  bool playing = false;
  std::optional<std::string> artwork_data_url;
  bool preserve_artwork = false;

  bool operator==(const NowPlayingMetadata&) const = default;
};

// Argument of update_now_playing_playback (camelCase keys).
struct NowPlayingPlayback {
  std::optional<double> duration_seconds;
  std::optional<double> elapsed_seconds;
  bool playing = false;

  bool operator==(const NowPlayingPlayback&) const = default;
};

}  // namespace dusklane

namespace dusklane::json {
template <>
struct Codec<PlaybackSession> : RecordCodec<PlaybackSession> {};
extern template struct RecordCodec<PlaybackSession>;
template <>
struct Codec<PlaybackSessionSnapshot> : RecordCodec<PlaybackSessionSnapshot> {};
extern template struct RecordCodec<PlaybackSessionSnapshot>;
template <>
struct Codec<AudioDevice> : RecordCodec<AudioDevice> {};
extern template struct RecordCodec<AudioDevice>;
template <>
struct Codec<PlaybackState> : RecordCodec<PlaybackState> {};
extern template struct RecordCodec<PlaybackState>;
template <>
struct Codec<RuntimeInfo> : RecordCodec<RuntimeInfo> {};
extern template struct RecordCodec<RuntimeInfo>;
template <>
struct Codec<NowPlayingMetadata> : RecordCodec<NowPlayingMetadata> {};
extern template struct RecordCodec<NowPlayingMetadata>;
template <>
struct Codec<NowPlayingPlayback> : RecordCodec<NowPlayingPlayback> {};
extern template struct RecordCodec<NowPlayingPlayback>;
}  // namespace dusklane::json
