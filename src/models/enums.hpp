#pragma once

// The program's closed sets of values. Each travels in JSON as its wire
// string (json::wire_name); reading also accepts a one-member object naming
// the value with a null value ({"dark": null}).

#include <array>
#include <optional>
#include <string_view>

#include "json/codec.hpp"

namespace dusklane {

enum class ThemeMode { system, light, dark };
enum class EqualizerPreset { flat, bass_boost, bass_treble_boost, vocal, treble_boost, lounge, manual };
enum class AudioQuality { streaming, original };
enum class MetadataEditMode { tessan_only, write_to_files };
enum class LibrarySource { local_folders, tessan_backend };
enum class RepeatMode { off, one, all };
// `double_` is the "double" correction (the word itself is reserved).
enum class TrackBpmAdjustment { half, double_, reset };
enum class CollectionOwnedFormat { vinyl, cd, cassette, digital };
enum class CollectionArchiveStatus { archived, not_archived, partial, unknown };
enum class CollectionReleaseStatus { confirmed, probable, unresolved, investigating };
enum class CollectionReleaseSource { discogs, musicbrainz };
enum class CollectionLookupMode { discogs_first, discogs, musicbrainz, all };
enum class CollectionLookupStatus { found, not_found, failed };
enum class AlbumMetadataRefreshStatus { matched, ambiguous, no_match, error };
enum class ArtistGender { female, male, non_binary, other, not_applicable };

// The gender a stored text names: surrounding white space is ignored and
// ASCII letters compare case-insensitively; "non-binary" and "not applicable"
// are accepted as well. Any other text gives none.
std::optional<ArtistGender> artist_gender_from_db_str(std::string_view stored);

}  // namespace dusklane

namespace dusklane::json {

using namespace std::string_view_literals;

template <>
struct EnumTraits<ThemeMode> {
  static constexpr std::array names{"system"sv, "light"sv, "dark"sv};
};
template <>
struct EnumTraits<EqualizerPreset> {
  static constexpr std::array names{"flat"sv,   "bass_boost"sv, "bass_treble_boost"sv, "vocal"sv, "treble_boost"sv,
                                    "lounge"sv, "manual"sv};
};
template <>
struct EnumTraits<AudioQuality> {
  static constexpr std::array names{"streaming"sv, "original"sv};
};
template <>
struct EnumTraits<MetadataEditMode> {
  static constexpr std::array names{"tessan_only"sv, "write_to_files"sv};
};
template <>
struct EnumTraits<LibrarySource> {
  static constexpr std::array names{"local_folders"sv, "tessan_backend"sv};
};
template <>
struct EnumTraits<RepeatMode> {
  static constexpr std::array names{"off"sv, "one"sv, "all"sv};
};
template <>
struct EnumTraits<TrackBpmAdjustment> {
  static constexpr std::array names{"half"sv, "double"sv, "reset"sv};
};
template <>
struct EnumTraits<CollectionOwnedFormat> {
  static constexpr std::array names{"vinyl"sv, "cd"sv, "cassette"sv, "digital"sv};
};
template <>
struct EnumTraits<CollectionArchiveStatus> {
  static constexpr std::array names{"archived"sv, "not_archived"sv, "partial"sv, "unknown"sv};
};
template <>
struct EnumTraits<CollectionReleaseStatus> {
  static constexpr std::array names{"confirmed"sv, "probable"sv, "unresolved"sv, "investigating"sv};
};
template <>
struct EnumTraits<CollectionReleaseSource> {
  static constexpr std::array names{"discogs"sv, "musicbrainz"sv};
};
template <>
struct EnumTraits<CollectionLookupMode> {
  static constexpr std::array names{"discogs_first"sv, "discogs"sv, "musicbrainz"sv, "all"sv};
};
template <>
struct EnumTraits<CollectionLookupStatus> {
  static constexpr std::array names{"found"sv, "not_found"sv, "failed"sv};
};
template <>
struct EnumTraits<AlbumMetadataRefreshStatus> {
  static constexpr std::array names{"matched"sv, "ambiguous"sv, "no_match"sv, "error"sv};
};
template <>
struct EnumTraits<ArtistGender> {
  static constexpr std::array names{"female"sv, "male"sv, "non_binary"sv, "other"sv, "not_applicable"sv};
};

}  // namespace dusklane::json
