#pragma once

// One library track, as the web UI and the library server see it (snake_case
// keys; camelCase twins accepted on reading).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/codec.hpp"
#include "models/sparse_text.hpp"

namespace dusklane {

struct Track {
  std::string id;            // local: decimal row number; server: the server's id
  std::string path;          // file path, or "tessan-track:<id>" for a server track
  SparseText album_id;       // server tracks only
  SparseText relative_path;  // server tracks only
  std::string title;
  std::optional<std::string> artist;
  std::optional<std::string> album;
  std::optional<std::string> album_artist;
  std::optional<std::uint64_t> duration_seconds;
  std::optional<std::string> format;
  std::optional<std::uint32_t> sample_rate;
  std::optional<std::uint8_t> bit_depth;
  // The flags fill the room the fields of a byte or two leave before the next
  // eight-byte one: a library holds hundreds of thousands of these records.
  bool bpm_overridden = false;
  bool is_vinyl_rip = false;
  bool is_favorite = false;
  std::optional<std::int64_t> disc_number;
  std::optional<std::int64_t> track_number;
  std::optional<std::int64_t> bpm;
  std::optional<std::string> genre;
  SparseText primary_genre;
  std::vector<std::string> source_tags;
  std::optional<std::int64_t> year;
  SparseText added_at;  // a time stamp, longer than a string holds inline
  std::int64_t play_count = 0;
  SparseText last_played_at;
  std::optional<std::int64_t> rating;

  bool operator==(const Track&) const = default;
};

}  // namespace dusklane

namespace dusklane::json {
template <>
struct Codec<Track> : RecordCodec<Track> {};
extern template struct RecordCodec<Track>;
}  // namespace dusklane::json
