#pragma once

// The values the album-metadata refresh found for one track, which take
// precedence over its file's tags. Each form of an override adds the key
// that names its track; their JSON forms share the values' member table.

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "json/record.hpp"

namespace dusklane {

struct MetadataOverrideValues {
  std::optional<std::string> title;
  std::optional<std::string> artist;
  std::optional<std::string> album;
  std::optional<std::string> album_artist;
  std::optional<std::int64_t> disc_number;
  std::optional<std::int64_t> track_number;
  std::optional<std::int64_t> bpm;
  std::optional<std::string> genre;
  std::optional<std::int64_t> year;
  std::optional<std::string> recording_mbid;
  std::optional<std::string> release_track_mbid;
  std::optional<std::string> release_mbid;
  std::optional<std::string> release_group_mbid;
  std::optional<double> confidence;

  bool operator==(const MetadataOverrideValues&) const = default;
};

// An album-metadata refresh result for one track (a file path or a server
// track reference). Source tags are not part of it.
struct TrackMetadataOverride : MetadataOverrideValues {
  std::string track_path;

  bool operator==(const TrackMetadataOverride&) const = default;
};

// The values' JSON members in wire order, with a form's own `between` placed
// after "genre".
template <class... Between>
constexpr auto metadata_override_members(Between... between) {
  using V = MetadataOverrideValues;
  return std::tuple{json::optional("title", &V::title),
                    json::optional("artist", &V::artist),
                    json::optional("album", &V::album),
                    json::optional("albumArtist", &V::album_artist),
                    json::optional("discNumber", &V::disc_number),
                    json::optional("trackNumber", &V::track_number),
                    json::optional("bpm", &V::bpm),
                    json::optional("genre", &V::genre),
                    between...,
                    json::optional("year", &V::year),
                    json::optional("recordingMbid", &V::recording_mbid),
                    json::optional("releaseTrackMbid", &V::release_track_mbid),
                    json::optional("releaseMbid", &V::release_mbid),
                    json::optional("releaseGroupMbid", &V::release_group_mbid),
                    json::optional("confidence", &V::confidence)};
}

}  // namespace dusklane
