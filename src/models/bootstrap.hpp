#pragma once

// Everything the web UI needs to draw the library, and the server's library
// change marker.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/codec.hpp"
#include "models/library.hpp"
#include "models/playback.hpp"
#include "models/playlist.hpp"
#include "models/settings.hpp"

namespace dusklane {

// "vinyl-rip", "cd-rip", "digital-purchase", "live", "explicit": the one
// default list of source tags.
std::vector<std::string> default_source_tag_options();

// camelCase keys wherever it is nested.
struct LibraryChangeState {
  std::int64_t version = 0;
  std::string changed_at;
  std::optional<std::string> change_source;
  std::optional<std::string> change_summary;

  bool operator==(const LibraryChangeState&) const = default;
};

struct BootstrapPayload {
  AppSettings settings;
  LibraryData library;
  std::vector<std::string> source_tag_options = default_source_tag_options();
  std::vector<SavedPlaylist> playlists;
  PlaybackSession playback_session;
  std::optional<LibraryChangeState> library_change;  // none for local folders

  bool operator==(const BootstrapPayload&) const = default;
};

// Written only: the initial state of the web UI.
struct AppBootstrapState {
  BootstrapPayload bootstrap;
  std::optional<std::string> startup_notice;
  bool offline_mode = false;

  bool operator==(const AppBootstrapState&) const = default;
};

}  // namespace dusklane

namespace dusklane::json {
template <>
struct Codec<LibraryChangeState> : RecordCodec<LibraryChangeState> {};
extern template struct RecordCodec<LibraryChangeState>;
template <>
struct Codec<BootstrapPayload> : RecordCodec<BootstrapPayload> {};
extern template struct RecordCodec<BootstrapPayload>;
template <>
struct Codec<AppBootstrapState> : RecordCodec<AppBootstrapState> {};
extern template struct RecordCodec<AppBootstrapState>;
}  // namespace dusklane::json
