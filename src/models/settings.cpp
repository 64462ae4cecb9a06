/*
 * Turns the saved settings into the account that server data belongs to, and lists the JSON keys
 * through which settings are read and written. The account comes from the address and user name
 * alone, so blank or slash-only addresses count as no account.
 */
#include "models/settings.hpp"

#include "json/record.hpp"
#include "platform/text.hpp"

namespace dusklane {

std::optional<BackendAccount> backend_account(const std::optional<std::string>& address,
                                              const std::optional<std::string>& user) {
  if (!address) return std::nullopt;
  std::string_view server = text::trim(*address);
  while (server.ends_with('/')) server.remove_suffix(1);
  if (server.empty()) return std::nullopt;
  // An absent user and a blank one both become "", so the two accounts compare equal.
  return BackendAccount{std::string(server), user ? std::string(text::trim(*user)) : std::string()};
}

}  // namespace dusklane

namespace dusklane::json {

template <>
struct RecordTraits<AppSettings> {
  static constexpr std::string_view name = "AppSettings";
  // The defaults given by functions repeat the member initialisers of AppSettings, so change both
  // together. Entries without a function belong to members whose initialiser is empty, false or
  // zero.
  static constexpr auto members = std::tuple{
      required("theme", &AppSettings::theme),
      with_default("accent_color", &AppSettings::accent_color),
      required("equalizer_preset", &AppSettings::equalizer_preset),
      with_default("equalizer_bands", &AppSettings::equalizer_bands),
      with_default("volume_leveling_enabled", &AppSettings::volume_leveling_enabled),
      with_default("playback_quality", &AppSettings::playback_quality, [] { return AudioQuality::streaming; }),
      with_default("download_quality", &AppSettings::download_quality, [] { return AudioQuality::original; }),
      with_default("metadata_edit_mode", &AppSettings::metadata_edit_mode,
                   [] { return MetadataEditMode::tessan_only; }),
      with_default("library_source", &AppSettings::library_source, [] { return LibrarySource::local_folders; }),
      with_default("tessan_backend_url", &AppSettings::tessan_backend_url),
      with_default("tessan_backend_username", &AppSettings::tessan_backend_username),
      with_default("tessan_backend_password", &AppSettings::tessan_backend_password),
      with_default("tracks_page_size", &AppSettings::tracks_page_size, []() -> std::uint32_t { return 50; }),
      with_default("last_maintenance_at", &AppSettings::last_maintenance_at),
      with_default("last_loudness_analysis_at", &AppSettings::last_loudness_analysis_at),
      with_default("last_bpm_analysis_at", &AppSettings::last_bpm_analysis_at),
      required("library_roots", &AppSettings::library_roots),
  };
};

// Supplies the one instantiation that the header's extern template promises to other files. It has
// to follow the traits above, which it uses.
template struct RecordCodec<AppSettings>;

}  // namespace dusklane::json
