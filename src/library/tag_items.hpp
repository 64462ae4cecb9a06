#pragma once

// A format-neutral view of one audio-file tag: a list of items, each either a
// generic item (title, genre, ...) that every tag format names in its own way,
// or a free-form key kept as the text the file stores it under.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dusklane::library {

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

// The name a tag format gives a generic item, or empty when it has none.
std::string_view generic_item_name(TagKind kind, ItemKey key);

}  // namespace dusklane::library
