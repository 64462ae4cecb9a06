#pragma once

// One audio file turned into the file-derived fields of a library track:
// tags, properties, and the fallbacks taken from file and folder names.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "media/tag_items.hpp"
#include "models/library.hpp"

namespace dusklane::media {

// A library track as its file gives it: the file-derived fields are set,
// the library's own (id, play counts, server fields) stay empty.
struct FileTrack : Track {
  // False when the tag library could not read the file; the fields then
  // come from the path alone.
  bool readable = false;

  bool operator==(const FileTrack&) const = default;
};

// Reads one file; the path is kept as lossy UTF-8. Never fails: an
// unreadable file yields the path-derived fields.
FileTrack read_track(const std::string& path);

// The rules that map one tag onto the track, exposed for direct testing.
std::optional<std::int64_t> bpm_from_text(std::string_view text);
std::vector<std::string> source_tags_from_tag(const TagView& tag);
// True when a keyword, comment or tag item names a vinyl transfer; appends
// "vinyl" to `source_tags` unless they already name one.
bool apply_vinyl_check(const TagView& tag, std::vector<std::string>& source_tags);

// A forward-only cursor over the characters of a text.
class CharCursor {
 public:
  explicit CharCursor(std::string_view text) : text_(text) {}
  // The next character and its length in bytes, without consuming it.
  std::optional<char32_t> peek() const;
  void advance();
  std::string_view rest() const { return text_.substr(position_); }

 private:
  std::string_view text_;
  std::size_t position_ = 0;
};

// Skips white space, then reads a run of ASCII digits as a signed 64-bit
// number. The character after the run is not consumed.
std::optional<std::int64_t> take_number(CharCursor& cursor);

// The disc number named by the folders holding `path` ("CD2", "Disc 2"),
// looking from the file's own folder upwards.
std::optional<std::int64_t> disc_number_from_folders(std::string_view path);

struct NameNumbers {
  std::optional<std::int64_t> disc;
  std::optional<std::int64_t> track;
};
// Disc and track numbers from a file name without its extension
// ("1-03 Title", "07 Title"); `folder_disc` wins over a leading disc number.
NameNumbers numbers_from_file_name(std::string_view stem, std::optional<std::int64_t> folder_disc);

}  // namespace dusklane::media
