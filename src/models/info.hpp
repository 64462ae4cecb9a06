#pragma once

// Album and artist information and artwork records, as command results.

#include <optional>
#include <string>

#include "json/codec.hpp"
#include "models/enums.hpp"

namespace dusklane {

// An artist picture: a remote image address or a data URL, and where it came
// from ("cache", "backend", "musicbrainz", "wikidata", "wikipedia").
struct ArtistImage {
  std::string url;
  std::string source;

  bool operator==(const ArtistImage&) const = default;
};

// An album description; `source` is "cache", "backend", "wikipedia" or
// "musicbrainz".
struct AlbumInfo {
  std::optional<std::string> description;
  std::optional<std::string> source_url;
  std::string source;

  bool operator==(const AlbumInfo&) const = default;
};

// An artist description; `source` is "cache", "backend", "wikipedia",
// "wikidata" or "musicbrainz".
struct ArtistInfo {
  std::optional<std::string> description;
  std::optional<std::string> source_url;
  std::optional<ArtistGender> gender;
  std::string source;

  bool operator==(const ArtistInfo&) const = default;
};

// A track's cover as a data URL; `source` is "sidecar", "embedded" or "backend".
struct CoverArt {
  std::string data_url;
  std::string source;

  bool operator==(const CoverArt&) const = default;
};

}  // namespace dusklane

namespace dusklane::json {
template <>
struct Codec<ArtistImage> : RecordCodec<ArtistImage> {};
extern template struct RecordCodec<ArtistImage>;
template <>
struct Codec<AlbumInfo> : RecordCodec<AlbumInfo> {};
extern template struct RecordCodec<AlbumInfo>;
template <>
struct Codec<ArtistInfo> : RecordCodec<ArtistInfo> {};
extern template struct RecordCodec<ArtistInfo>;
template <>
struct Codec<CoverArt> : RecordCodec<CoverArt> {};
extern template struct RecordCodec<CoverArt>;
}  // namespace dusklane::json
