#pragma once

// A format-neutral view of one audio-file tag: a list of items, each either a
// generic item (title, genre, ...) that every tag format names in its own way,
// or a free-form key kept as the text the file stores it under.

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dusklane::media {

enum class TagKind { id3v2, mp4, xiph, ape, riff_info, aiff_text };

enum class ItemKey {
  title,
  artist,
  album,
  album_artist,
  disc_number,
  track_number,
  year,
  recording_date,
  genre,
  bpm,
  integer_bpm,
  keywords,
  comment,
  free_form,
};

struct TagItem {
  ItemKey key = ItemKey::free_form;
  std::string free_form_key;        // only for ItemKey::free_form
  std::optional<std::string> text;  // absent for pictures and other binary values
};

struct TagView {
  TagKind kind = TagKind::id3v2;
  std::vector<TagItem> items;  // in the order the format keeps them

  // The text of the first item with `key`; absent when there is none or the
  // first one is not text.
  std::optional<std::string_view> first_text(ItemKey key) const;
  bool has_item(ItemKey key) const;
};

// Limits on what one tag hands on, far above anything a real library holds
// (the longest real texts are lyrics of a few KiB, the longest real lists a
// few dozen values), so that a damaged or hostile file cannot make the
// scanner carry megabytes per track. A longer text is cut at a character
// boundary; values past the count are dropped.
inline constexpr std::size_t kMaxTagTextBytes = 64 * 1024;  // one text value
inline constexpr std::size_t kMaxTagValues = 1000;          // values of one key, or pieces split from one text

// `text` cut to at most `max_bytes`, at a UTF-8 character boundary.
void cut_utf8(std::string& text, std::size_t max_bytes = kMaxTagTextBytes);

// Builds a view within the limits above.
class TagViewBuilder {
 public:
  explicit TagViewBuilder(TagKind kind) : view_{kind, {}} {}
  // Adds one item, its text cut to kMaxTagTextBytes; dropped when its key
  // (a generic key, or one free-form key) already has kMaxTagValues items.
  void add(ItemKey key, std::string free_form_key, std::optional<std::string> text);
  TagView take() { return std::move(view_); }

 private:
  TagView view_;
  std::map<std::pair<ItemKey, std::string>, std::size_t> counts_;
};

// The name a tag format gives a generic item, or empty when it has none.
std::string_view generic_item_name(TagKind kind, ItemKey key);

}  // namespace dusklane::media
