/*
 * Holds the table that ties each generic item to its name in every tag format, along with the
 * lookups on a finished view and the limits applied while one is built. The tag adapters use the
 * table in both directions, to recognise stored keys and to choose the name to write.
 */
#include "media/tag_items.hpp"

#include <array>

namespace dusklane::media {
namespace {

// One row per generic item; an empty name means that the format has no place for it.
struct GenericNames {
  ItemKey key;
  std::string_view id3v2, mp4, xiph, ape, riff_info;
};

// "©" is written as its Latin-1 byte escape in the MP4 names, as TagLib keys them.
// clang-format off
constexpr std::array<GenericNames, 13> kGenericNames{{
    {ItemKey::title, "TIT2", "\xC2\xA9nam", "TITLE", "Title", "INAM"},
    {ItemKey::artist, "TPE1", "\xC2\xA9" "ART", "ARTIST", "Artist", "IART"},
    {ItemKey::album, "TALB", "\xC2\xA9" "alb", "ALBUM", "Album", "IPRD"},
    {ItemKey::album_artist, "TPE2", "aART", "ALBUMARTIST", "Album Artist", ""},
    {ItemKey::disc_number, "TPOS", "disk", "DISCNUMBER", "Disc", ""},
    {ItemKey::track_number, "TRCK", "trkn", "TRACKNUMBER", "Track", "IPRT"},
    {ItemKey::year, "", "", "YEAR", "Year", ""},
    {ItemKey::recording_date, "TDRC", "\xC2\xA9" "day", "DATE", "", "ICRD"},
    {ItemKey::genre, "TCON", "\xC2\xA9gen", "GENRE", "Genre", "IGNR"},
    {ItemKey::bpm, "", "----:com.apple.iTunes:BPM", "BPM", "", ""},
    {ItemKey::integer_bpm, "TBPM", "tmpo", "", "", ""},
    {ItemKey::keywords, "TKWD", "keyw", "", "", ""},
    {ItemKey::comment, "COMM", "\xC2\xA9" "cmt", "COMMENT", "Comment", "ICMT"},
}};
// clang-format on

}  // namespace

// The views point at string literals and stay valid for good. ItemKey::free_form has no row and
// gives an empty name.
std::string_view generic_item_name(TagKind kind, ItemKey key) {
  for (const GenericNames& names : kGenericNames) {
    if (names.key != key) continue;
    switch (kind) {
      case TagKind::id3v2: return names.id3v2;
      case TagKind::mp4: return names.mp4;
      case TagKind::xiph: return names.xiph;
      case TagKind::ape: return names.ape;
      case TagKind::riff_info: return names.riff_info;
      case TagKind::aiff_text: return {};
    }
  }
  return {};
}

std::optional<std::string_view> TagView::first_text(ItemKey key) const {
  for (const TagItem& item : items) {
    if (item.key != key) continue;
    // Later items with the same key are not tried. The view returned below points into this
    // TagView's own string.
    if (!item.text) return std::nullopt;
    return std::string_view(*item.text);
  }
  return std::nullopt;
}

void cut_utf8(std::string& text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return;
  // Here end is the first byte to drop. Cutting "aé" (61 C3 A9) to two bytes finds A9, a
  // continuation byte, and steps back to C3, leaving "a".
  std::size_t end = max_bytes;
  // Back up over the continuation bytes (three at most) of a character cut in two.
  while (end > 0 && max_bytes - end < 3 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  text.resize(end);
}

void TagViewBuilder::add(ItemKey key, std::string free_form_key, std::optional<std::string> text) {
  // The map key takes a copy of free_form_key, which is moved from below. Items without text count
  // towards the limit too.
  std::size_t& count = counts_[{key, free_form_key}];
  if (count == kMaxTagValues) return;
  ++count;
  if (text) cut_utf8(*text);
  view_.items.push_back(TagItem{key, std::move(free_form_key), std::move(text)});
}

bool TagView::has_item(ItemKey key) const {
  for (const TagItem& item : items) {
    if (item.key == key) return true;
  }
  return false;
}

}  // namespace dusklane::media
