/*
 * Turns a MusicBrainz release document into a ReleaseCandidate. extract_release_candidate reads
 * the release's own fields, then walks media and tracks in document order and hands each track to
 * read_track with its disc number and running count. The small readers below answer nothing for a
 * value of the wrong kind, so one odd field costs that field and not the release. A missing id, a
 * blank title or an empty track list ends in no candidate.
 */
#include "info/release_candidate.hpp"

#include <charconv>
#include <limits>

#include "platform/text.hpp"

namespace dusklane::info {
namespace {

using Kind = json::Value::Kind;

// Passing a null object through lets lookups be chained, as in member(track.find("recording"),
// "length"), without a check at each step.
const json::Value* member(const json::Value* object, std::string_view key) {
  return object ? object->find(key) : nullptr;
}

std::optional<std::string> text_of(const json::Value* value) {
  if (!value || value->kind() != Kind::string) return std::nullopt;
  return value->as_string();
}

// A JSON integer within the signed 64-bit range.
std::optional<std::int64_t> integer_of(const json::Value* value) {
  if (!value) return std::nullopt;
  if (value->kind() == Kind::negative_integer) return value->as_negative();
  // A larger unsigned value counts as absent, because the cast would turn it into a negative
  // number.
  if (value->kind() == Kind::unsigned_integer &&
      value->as_u64() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    return static_cast<std::int64_t>(value->as_u64());
  }
  return std::nullopt;
}

// A medium or track position: a JSON integer, or a text holding an optional
// sign and decimal digits; otherwise its count in document order.
std::int64_t position_of(const json::Value* value, std::int64_t count) {
  if (const std::optional<std::int64_t> number = integer_of(value)) return *number;
  const std::optional<std::string> text = text_of(value);
  if (!text) return count;
  std::string_view digits = *text;
  // from_chars takes a "-" but not a "+"; "+-3" is no number.
  if (digits.starts_with('+')) {
    digits.remove_prefix(1);
    if (digits.starts_with('-')) return count;
  }
  std::int64_t parsed = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), parsed);
  // The whole text must be used up: "7" gives 7, while "7a", an empty text or a number too large
  // for 64 bits gives the count.
  if (error != std::errc() || end != digits.data() + digits.size()) return count;
  return parsed;
}

std::optional<std::int64_t> year_of(const json::Value& release) {
  std::optional<std::string> date = text_of(release.find("date"));
  // Consulted only when "date" is missing or no text; an empty "date" does not fall through to it
  // and leaves the year unknown.
  if (!date) date = text_of(release.find("first-release-date"));
  if (!date || date->size() < 4) return std::nullopt;
  std::int64_t year = 0;
  for (char c : date->substr(0, 4)) {
    if (c < '0' || c > '9') return std::nullopt;
    year = year * 10 + (c - '0');
  }
  return year;
}

// Milliseconds rounded to whole seconds; none for a length of 0 or less.
std::optional<std::uint64_t> length_of(const json::Value& track) {
  std::optional<std::int64_t> milliseconds = integer_of(track.find("length"));
  // The recording's length stands in only when the track has no integer length. A track length of
  // 0 is kept here and then refused below.
  if (!milliseconds) milliseconds = integer_of(member(track.find("recording"), "length"));
  if (!milliseconds || *milliseconds <= 0) return std::nullopt;
  // Adding 500 before the division rounds to nearest: 215499 gives 215 and 215500 gives 216. The
  // sum is unsigned, so even the largest signed length cannot overflow.
  return (static_cast<std::uint64_t>(*milliseconds) + 500) / 1000;
}

std::optional<CandidateTrack> read_track(const json::Value& track, std::int64_t disc, std::int64_t count) {
  const json::Value* recording = track.find("recording");
  std::optional<std::string> title = text_of(track.find("title"));
  // A missing track title is replaced by the recording's; a blank one is not, and drops the track.
  if (!title) title = text_of(member(recording, "title"));
  const std::string trimmed(text::trim(title.value_or("")));
  if (trimmed.empty()) return std::nullopt;

  CandidateTrack read;
  read.disc_number = disc;
  read.position = position_of(track.find("position"), count);
  read.title = trimmed;
  const json::Value* credit = track.find("artist-credit");
  read.artist = credit ? artist_credit_name(*credit) : std::nullopt;
  // Reached both when the track has no credit and when its credit yields no name.
  if (!read.artist) {
    if (const json::Value* recording_credit = member(recording, "artist-credit")) {
      read.artist = artist_credit_name(*recording_credit);
    }
  }
  read.length_seconds = length_of(track);
  read.recording_id = text_of(member(recording, "id"));
  read.track_id = text_of(track.find("id"));
  return read;
}

}  // namespace

std::optional<std::string> artist_credit_name(const json::Value& credit) {
  if (credit.kind() != Kind::array) return std::nullopt;
  std::string joined;
  for (const json::Value& entry : credit.as_array()) {
    std::optional<std::string> name = text_of(entry.find("name"));
    if (!name) name = text_of(member(entry.find("artist"), "name"));
    // One nameless entry discards the whole credit, since a partial join would name the wrong
    // artist.
    if (!name) return std::nullopt;
    joined += *name;
    // The phrase carries its own spaces: "A" with " & ", then "B", joins to "A & B".
    joined += text_of(entry.find("joinphrase")).value_or("");
  }
  const std::string_view trimmed = text::trim(joined);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

std::optional<ReleaseCandidate> extract_release_candidate(const json::Value& release) {
  ReleaseCandidate candidate;
  std::optional<std::string> id = text_of(release.find("id"));
  if (!id) return std::nullopt;
  candidate.id = std::move(*id);
  candidate.title = std::string(text::trim(text_of(release.find("title")).value_or("")));
  if (candidate.title.empty()) return std::nullopt;
  const json::Value* credit = release.find("artist-credit");
  candidate.artist = credit ? artist_credit_name(*credit) : std::nullopt;
  candidate.year = year_of(release);
  candidate.release_group_id = text_of(member(release.find("release-group"), "id"));

  const json::Value* media = release.find("media");
  if (media && media->kind() == Kind::array) {
    std::int64_t medium_count = 0;
    for (const json::Value& medium : media->as_array()) {
      // Counted before the track list is checked, so a medium without tracks still takes its
      // number and the next one without a position is not shifted.
      ++medium_count;
      const std::int64_t disc = position_of(medium.find("position"), medium_count);
      const json::Value* tracks = medium.find("tracks");
      if (!tracks || tracks->kind() != Kind::array) continue;
      std::int64_t track_count = 0;
      for (const json::Value& track : tracks->as_array()) {
        // Untitled tracks are counted too: if the second of three is dropped, the third still
        // falls back to position 3.
        ++track_count;
        if (std::optional<CandidateTrack> read = read_track(track, disc, track_count)) {
          candidate.tracks.push_back(std::move(*read));
        }
      }
    }
  }
  if (candidate.tracks.empty()) return std::nullopt;
  return candidate;
}

}  // namespace dusklane::info
