#pragma once

// The user's settings, the program's only configuration. The member
// initialisers are the values a missing key reads as.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/codec.hpp"
#include "models/enums.hpp"

namespace dusklane {

struct AppSettings {
  ThemeMode theme = ThemeMode::system;  // required on reading
  std::optional<std::string> accent_color;
  EqualizerPreset equalizer_preset = EqualizerPreset::flat;  // required on reading
  std::array<float, 10> equalizer_bands{};                   // dB, lowest band first
  bool volume_leveling_enabled = false;
  AudioQuality playback_quality = AudioQuality::streaming;
  AudioQuality download_quality = AudioQuality::original;
  MetadataEditMode metadata_edit_mode = MetadataEditMode::tessan_only;
  LibrarySource library_source = LibrarySource::local_folders;
  std::optional<std::string> tessan_backend_url;
  std::optional<std::string> tessan_backend_username;
  std::optional<std::string> tessan_backend_password;
  std::uint32_t tracks_page_size = 50;
  std::optional<std::string> last_maintenance_at;
  std::optional<std::string> last_loudness_analysis_at;
  std::optional<std::string> last_bpm_analysis_at;
  std::vector<std::string> library_roots;  // required on reading

  bool operator==(const AppSettings&) const = default;
};

// The server and user that server data on this computer belongs to (a
// password, offline copies): the saved address without white space around
// it or trailing "/", and the trimmed user name ("" when none).
struct BackendAccount {
  std::string server;
  std::string user;

  bool operator==(const BackendAccount&) const = default;
};

// None when no server address is saved (blank or only "/").
std::optional<BackendAccount> backend_account(const std::optional<std::string>& address,
                                              const std::optional<std::string>& user);
inline std::optional<BackendAccount> backend_account(const AppSettings& settings) {
  return backend_account(settings.tessan_backend_url, settings.tessan_backend_username);
}

}  // namespace dusklane

namespace dusklane::json {
template <>
struct Codec<AppSettings> : RecordCodec<AppSettings> {};
extern template struct RecordCodec<AppSettings>;
}  // namespace dusklane::json
