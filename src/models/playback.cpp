/*
 * Maps the playback records to JSON through tables that pair a key with a member pointer. The
 * shared record codec walks a record's table, so the key text, the order and the choice of
 * required, optional or defaulted all live here. The session, player state, device and version
 * records use snake_case keys, while the two now-playing arguments use camelCase. The codecs are
 * instantiated once at the end, after the tables they depend on.
 */
#include "models/playback.hpp"

#include "json/record.hpp"

namespace dusklane::json {

// Tolerates gaps so that a partly filled session still loads. For example, {"queue_paths":["a"]}
// reads with paused true and repeat mode off, although a default-constructed struct has paused
// false. Writing puts out the real value, so a saved false comes back as false.
template <>
struct RecordTraits<PlaybackSession> {
  static constexpr std::string_view name = "PlaybackSession";
  // Every key may be missing; a session read without "paused" starts paused.
  static constexpr auto members = std::tuple{
      with_default("queue_paths", &PlaybackSession::queue_paths),
      with_default("base_queue_paths", &PlaybackSession::base_queue_paths),
      with_default<UsizeCodec>("current_index", &PlaybackSession::current_index),
      with_default("position_seconds", &PlaybackSession::position_seconds),
      with_default("paused", &PlaybackSession::paused, [] { return true; }),
      with_default("repeat_mode", &PlaybackSession::repeat_mode, [] { return RepeatMode::off; }),
      with_default("shuffle_enabled", &PlaybackSession::shuffle_enabled),
  };
};

template <>
struct RecordTraits<PlaybackSessionSnapshot> {
  static constexpr std::string_view name = "PlaybackSessionSnapshot";
  // The session is nested under its own key and goes through its own codec, so the time stays
  // outside the session's members.
  static constexpr auto members = std::tuple{
      required("session", &PlaybackSessionSnapshot::session),
      required("updated_at", &PlaybackSessionSnapshot::updated_at),
  };
};

template <>
struct RecordTraits<AudioDevice> {
  static constexpr std::string_view name = "AudioDevice";
  static constexpr auto members = std::tuple{
      required("name", &AudioDevice::name),
      required("description", &AudioDevice::description),
  };
};

template <>
struct RecordTraits<PlaybackState> {
  static constexpr std::string_view name = "PlaybackState";
  // Only the path and the playlist position can be absent, and they are then written as null. The
  // others are plain values, so an idle player still reports numbers and flags for them.
  static constexpr auto members = std::tuple{
      optional("path", &PlaybackState::path),
      required("paused", &PlaybackState::paused),
      required("idle", &PlaybackState::idle),
      required("position_seconds", &PlaybackState::position_seconds),
      required("duration_seconds", &PlaybackState::duration_seconds),
      optional("playlist_position", &PlaybackState::playlist_position),
      required("volume", &PlaybackState::volume),
      required("muted", &PlaybackState::muted),
      required("audio_device", &PlaybackState::audio_device),
      required("audio_devices", &PlaybackState::audio_devices),
  };
};

template <>
struct RecordTraits<RuntimeInfo> {
  static constexpr std::string_view name = "RuntimeInfo";
  static constexpr auto members = std::tuple{
      required("app_version", &RuntimeInfo::app_version),
      required("loudness_analysis_version", &RuntimeInfo::loudness_analysis_version),
      required("bpm_analysis_version", &RuntimeInfo::bpm_analysis_version),
  };
};

template <>
struct RecordTraits<NowPlayingMetadata> {
  static constexpr std::string_view name = "NowPlayingMetadata";
  // These keys are the argument names callers send, so renaming a C++ member must leave the
  // strings alone. The two flags are required: a call that carries no artwork must still say
  // whether to preserve it.
  static constexpr auto members = std::tuple{
      required("title", &NowPlayingMetadata::title),
      optional("artist", &NowPlayingMetadata::artist),
      optional("album", &NowPlayingMetadata::album),
      optional("durationSeconds", &NowPlayingMetadata::duration_seconds),
      optional("elapsedSeconds", &NowPlayingMetadata::elapsed_seconds),
      required("playing", &NowPlayingMetadata::playing),
      optional("artworkDataUrl", &NowPlayingMetadata::artwork_data_url),
      required("preserveArtwork", &NowPlayingMetadata::preserve_artwork),
  };
};

template <>
struct RecordTraits<NowPlayingPlayback> {
  static constexpr std::string_view name = "NowPlayingPlayback";
  // The timing keys match those of the full metadata argument, without title or artwork.
  static constexpr auto members = std::tuple{
      optional("durationSeconds", &NowPlayingPlayback::duration_seconds),
      optional("elapsedSeconds", &NowPlayingPlayback::elapsed_seconds),
      required("playing", &NowPlayingPlayback::playing),
  };
};

// The header declares these instantiations extern, so other sources rely on the ones here. A new
// record needs its table above, its line here and its declarations in the header.
template struct RecordCodec<PlaybackSession>;
template struct RecordCodec<PlaybackSessionSnapshot>;
template struct RecordCodec<AudioDevice>;
template struct RecordCodec<PlaybackState>;
template struct RecordCodec<RuntimeInfo>;
template struct RecordCodec<NowPlayingMetadata>;
template struct RecordCodec<NowPlayingPlayback>;

}  // namespace dusklane::json
