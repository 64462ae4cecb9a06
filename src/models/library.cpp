/*
 * Describes tracks and the library that holds them to the JSON layer, then instantiates both
 * codecs. The main keys are snake_case, and or_key adds further spellings for the same member.
 */
#include "models/library.hpp"

#include "json/record.hpp"

namespace dusklane::json {

template <>
struct RecordTraits<Track> {
  static constexpr std::string_view name = "Track";
  // Nearly every key of two or more words has a camelCase alternative, and two members have a
  // second one: sample_rate is also known as sampleRate and samplingRate, bit_depth as bitDepth
  // and bitsPerSample. play_count is required even though it has an alternative; is_favorite and
  // the other with_default members are not.
  static constexpr auto members = std::tuple{
      required("id", &Track::id),
      required("path", &Track::path),
      with_default("album_id", &Track::album_id).or_key("albumId"),
      with_default("relative_path", &Track::relative_path).or_key("relativePath"),
      required("title", &Track::title),
      optional("artist", &Track::artist),
      optional("album", &Track::album),
      optional("album_artist", &Track::album_artist).or_key("albumArtist"),
      optional("duration_seconds", &Track::duration_seconds).or_key("durationSeconds"),
      optional("format", &Track::format),
      optional("sample_rate", &Track::sample_rate).or_key("sampleRate").or_key("samplingRate"),
      optional("bit_depth", &Track::bit_depth).or_key("bitDepth").or_key("bitsPerSample"),
      optional("disc_number", &Track::disc_number).or_key("discNumber"),
      optional("track_number", &Track::track_number).or_key("trackNumber"),
      optional("bpm", &Track::bpm),
      with_default("bpm_overridden", &Track::bpm_overridden).or_key("bpmOverridden"),
      optional("genre", &Track::genre),
      optional("primary_genre", &Track::primary_genre).or_key("primaryGenre"),
      with_default("source_tags", &Track::source_tags).or_key("sourceTags"),
      with_default("is_vinyl_rip", &Track::is_vinyl_rip).or_key("isVinylRip"),
      optional("year", &Track::year),
      optional("added_at", &Track::added_at).or_key("addedAt"),
      required("play_count", &Track::play_count).or_key("playCount"),
      optional("last_played_at", &Track::last_played_at).or_key("lastPlayedAt"),
      with_default("is_favorite", &Track::is_favorite).or_key("isFavorite"),
      optional("rating", &Track::rating),
  };
};

template <>
struct RecordTraits<LibraryData> {
  static constexpr std::string_view name = "LibraryData";
  // The counts are stored members, not derived from tracks, so code that changes the list must
  // update them too. Unlike the track keys, these have no camelCase alternative.
  static constexpr auto members = std::tuple{
      required("tracks", &LibraryData::tracks),
      required<UsizeCodec>("track_count", &LibraryData::track_count),
      required<UsizeCodec>("album_count", &LibraryData::album_count),
      required<UsizeCodec>("artist_count", &LibraryData::artist_count),
  };
};

// Both traits must be complete before this point.
template struct RecordCodec<Track>;
template struct RecordCodec<LibraryData>;

}  // namespace dusklane::json
