/*
 * Wraps a TagLib tag of one of five formats in an adapter that lists, removes and inserts items
 * under format-neutral keys. On reading, a stored key is looked up among the names
 * generic_item_name gives that format; a match becomes a generic item, while other keys become
 * free-form items or are left out, depending on the format. Each value passes through
 * TagViewBuilder, which enforces the size limits. Editing takes the opposite path, from key to
 * stored name. Edits change only the TagLib tag in memory, so whoever owns the file has to save it
 * afterwards.
 */
#include "media/tag_access.hpp"

#include <taglib/apeitem.h>
#include <taglib/apetag.h>
#include <taglib/commentsframe.h>
#include <taglib/id3v1genres.h>
#include <taglib/id3v2tag.h>
#include <taglib/infotag.h>
#include <taglib/mp4tag.h>
#include <taglib/textidentificationframe.h>
#include <taglib/xiphcomment.h>

#include <array>
#include <charconv>

#include "platform/text.hpp"

namespace dusklane::media {
namespace {

// Holds each ItemKey except free_form. Reading recognises a stored name only through this list, so
// a generic key that is added to the name table but not here would never be matched.
constexpr std::array kGenericKeys{
    ItemKey::title,        ItemKey::artist,   ItemKey::album,          ItemKey::album_artist, ItemKey::disc_number,
    ItemKey::track_number, ItemKey::year,     ItemKey::recording_date, ItemKey::genre,        ItemKey::bpm,
    ItemKey::integer_bpm,  ItemKey::keywords, ItemKey::comment,
};

std::string utf8(const TagLib::String& text) { return text.to8Bit(true); }
// A text read from a file: only as much is converted as the view can keep
// (each UTF-16 unit gives at least one byte).
std::string utf8_read(const TagLib::String& text) {
  // The result can still exceed the limit: 65536 units of "é" become 131072 bytes.
  // TagViewBuilder::add makes the exact cut for values.
  return utf8(text.size() > kMaxTagTextBytes ? text.substr(0, kMaxTagTextBytes) : text);
}
// The encoding is named because TagLib would otherwise take the bytes as Latin-1 and turn "é" into
// two characters.
TagLib::String tag_string(std::string_view text) { return TagLib::String(std::string(text), TagLib::String::UTF8); }

// The generic item a format's key names; `equal` compares the key with the
// format's names (exactly, or without case for formats whose keys ignore it).
template <class Equal>
std::optional<ItemKey> generic_key_named(TagKind kind, std::string_view name, Equal equal) {
  for (ItemKey key : kGenericKeys) {
    std::string_view own = generic_item_name(kind, key);
    // An empty name means the format has no such item; skipping it keeps an empty stored key from
    // matching, for example, the year in ID3v2.
    if (!own.empty() && equal(own, name)) return key;
  }
  return std::nullopt;
}

std::optional<ItemKey> generic_key_named(TagKind kind, std::string_view name) {
  return generic_key_named(kind, name, [](std::string_view a, std::string_view b) { return a == b; });
}

// For formats in which any unmatched name counts as a free-form key, kept in the spelling passed
// in.
void add_named(TagViewBuilder& view, TagKind kind, std::string_view name, std::optional<std::string> text) {
  if (std::optional<ItemKey> key = generic_key_named(kind, name)) {
    view.add(*key, {}, std::move(text));
  } else {
    view.add(ItemKey::free_form, std::string(name), std::move(text));
  }
}

// --- ID3v2 -------------------------------------------------------------------------

class Id3v2Access final : public TagAccess {
 public:
  explicit Id3v2Access(TagLib::ID3v2::Tag& tag) : tag_(tag) {}

  TagKind kind() const override { return TagKind::id3v2; }

  TagView read() const override {
    TagViewBuilder view(TagKind::id3v2);
    for (TagLib::ID3v2::Frame* frame : tag_.frameList()) {
      const std::string id(frame->frameID().data(), frame->frameID().size());
      // This type derives from TextIdentificationFrame, so it has to be tested first. Under the
      // plain text branch a TXXX frame would find no generic name and be skipped.
      if (auto* user = dynamic_cast<TagLib::ID3v2::UserTextIdentificationFrame*>(frame)) {
        TagLib::StringList fields = user->fieldList();
        const std::string key = utf8_read(user->description());
        for (auto it = fields.begin(); it != fields.end(); ++it) {
          if (it == fields.begin()) continue;  // the description itself
          view.add(ItemKey::free_form, key, utf8_read(*it));
        }
      } else if (auto* comment = dynamic_cast<TagLib::ID3v2::CommentsFrame*>(frame)) {
        view.add(ItemKey::comment, {}, utf8_read(comment->text()));
      } else if (auto* text = dynamic_cast<TagLib::ID3v2::TextIdentificationFrame*>(frame)) {
        std::optional<ItemKey> key = generic_key_named(TagKind::id3v2, id);
        // Text frames whose id has no generic name are left out of the view, as are frames of
        // other types such as pictures.
        if (!key) continue;
        // One frame can hold several values; each becomes an item of its own under the same key.
        for (const TagLib::String& field : text->fieldList()) {
          view.add(*key, {}, field_text(*key, field));
        }
      }
    }
    return view.take();
  }

  void remove(ItemKey key, std::string_view free_form_key) override {
    if (key != ItemKey::free_form) {
      std::string_view id = generic_item_name(TagKind::id3v2, key);
      // Drops all frames with this id, so removing the comment takes out each COMM frame whatever
      // its language or description.
      if (!id.empty()) tag_.removeFrames(TagLib::ByteVector(id.data(), id.size()));
      return;
    }
    // The list is copied because removeFrame changes the tag's own list while this loop is still
    // running.
    const TagLib::ID3v2::FrameList frames = tag_.frameListMap()["TXXX"];
    for (TagLib::ID3v2::Frame* frame : frames) {
      auto* user = dynamic_cast<TagLib::ID3v2::UserTextIdentificationFrame*>(frame);
      // The description is converted whole, not through utf8_read, so a long key is compared to
      // its last byte. Passing true makes TagLib delete the frame as well, after which the pointer
      // must not be used.
      if (user && utf8(user->description()) == free_form_key) tag_.removeFrame(frame, true);
    }
  }

  bool insert_text(ItemKey key, std::string_view free_form_key, const std::string& text) override {
    if (key == ItemKey::free_form) {
      // The tag takes ownership of the new frame. Adding does not replace frames with the same
      // description, so a caller who wants a single value calls remove first.
      tag_.addFrame(new TagLib::ID3v2::UserTextIdentificationFrame(
          tag_string(free_form_key), TagLib::StringList(tag_string(text)), TagLib::String::UTF8));
      return true;
    }
    std::string_view id = generic_item_name(TagKind::id3v2, key);
    // Year and bpm have no ID3v2 name. A comment is refused because COMM has its own frame layout,
    // and only plain text frames are built below.
    if (id.empty() || key == ItemKey::comment) return false;
    auto* frame = new TagLib::ID3v2::TextIdentificationFrame(TagLib::ByteVector(id.data(), id.size()),
                                                             TagLib::String::UTF8);
    frame->setText(tag_string(text));
    tag_.addFrame(frame);
    return true;
  }

 private:
  // A genre stored as an ID3v1 genre number reads as the genre's name.
  static std::string field_text(ItemKey key, const TagLib::String& field) {
    if (key == ItemKey::genre && !field.isEmpty()) {
      std::string digits = utf8_read(field);
      int number = -1;
      auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
      // The whole field must be a number: "17" reads as "Rock", but "80s" stops at the "s" and
      // stays text. A number with no genre name, such as "999", is also returned as it was stored.
      if (error == std::errc{} && end == digits.data() + digits.size()) {
        TagLib::String name = TagLib::ID3v1::genre(number);
        if (!name.isEmpty()) return utf8(name);
      }
    }
    return utf8_read(field);
  }

  TagLib::ID3v2::Tag& tag_;
};

// --- MP4 ---------------------------------------------------------------------------

constexpr std::string_view kFreeFormPrefix = "----:com.apple.iTunes:";

// Items live in a map with one entry per atom name, so several values of a key sit together in one
// item's string list.
class Mp4Access final : public TagAccess {
 public:
  explicit Mp4Access(TagLib::MP4::Tag& tag) : tag_(tag) {}

  TagKind kind() const override { return TagKind::mp4; }

  TagView read() const override {
    TagViewBuilder view(TagKind::mp4);
    for (const auto& [raw_key, item] : tag_.itemMap()) {
      // Converted to UTF-8 because the name table holds "©" as the two bytes C2 A9, and the lookup
      // compares bytes.
      const std::string key = utf8_read(raw_key);
      std::optional<ItemKey> generic = generic_key_named(TagKind::mp4, key);
      // The generic lookup goes first because the bpm item is itself stored under a "----:" name.
      // Of the rest, "----:com.apple.iTunes:MOOD" reads as the free-form key "MOOD", and atoms
      // with neither a generic name nor this prefix are skipped.
      if (!generic && key.starts_with("----:")) {
        std::string name = key.substr(key.rfind(':') + 1);
        push_values(view, ItemKey::free_form, name, item);
      } else if (generic == ItemKey::track_number || generic == ItemKey::disc_number) {
        // The atom holds a number and a total; only the number is kept, so track 3 of 12 reads as
        // "3".
        view.add(*generic, {}, std::to_string(item.toIntPair().first));
      } else if (generic == ItemKey::integer_bpm) {
        view.add(*generic, {}, std::to_string(item.toInt()));
      } else if (generic) {
        push_values(view, *generic, {}, item);
      }
    }
    return view.take();
  }

  void remove(ItemKey key, std::string_view free_form_key) override {
    tag_.removeItem(tag_string(atom_name(key, free_form_key)));
  }

  bool insert_text(ItemKey key, std::string_view free_form_key, const std::string& text) override {
    const std::string name = atom_name(key, free_form_key);
    if (name.empty()) return false;
    if (key == ItemKey::integer_bpm) {
      int value = 0;
      auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
      // This atom holds an integer, so the text must be one completely: "128" is stored, while
      // "128.5", an empty text or a number too large for int is refused and the tag stays
      // unchanged.
      if (error != std::errc{} || end != text.data() + text.size()) return false;
      tag_.setItem(tag_string(name), TagLib::MP4::Item(value));
      return true;
    }
    // setItem replaces what the atom held, so a second insert under the same key leaves only the
    // later value.
    tag_.setItem(tag_string(name), TagLib::MP4::Item(TagLib::StringList(tag_string(text))));
    return true;
  }

 private:
  static std::string atom_name(ItemKey key, std::string_view free_form_key) {
    if (key == ItemKey::free_form) return std::string(kFreeFormPrefix) + std::string(free_form_key);
    return std::string(generic_item_name(TagKind::mp4, key));
  }

  static void push_values(TagViewBuilder& view, ItemKey key, const std::string& name, const TagLib::MP4::Item& item) {
    const TagLib::StringList values = item.toStringList();
    // An item that yields no strings is still listed, without text, so that has_item finds it
    // while first_text gives nothing.
    if (values.isEmpty()) {
      view.add(key, name, std::nullopt);
      return;
    }
    for (const TagLib::String& value : values) view.add(key, name, utf8_read(value));
  }

  TagLib::MP4::Tag& tag_;
};

// --- Vorbis comments ---------------------------------------------------------------------

class XiphAccess final : public TagAccess {
 public:
  explicit XiphAccess(TagLib::Ogg::XiphComment& tag) : tag_(tag) {}

  TagKind kind() const override { return TagKind::xiph; }

  TagView read() const override {
    TagViewBuilder view(TagKind::xiph);
    for (const auto& [key, values] : tag_.fieldListMap()) {
      const std::string name = utf8_read(key);
      // TagLib keeps field names in upper case, so an exact comparison with the table's upper-case
      // names is enough, and free-form keys are listed in upper case too.
      for (const TagLib::String& value : values) add_named(view, TagKind::xiph, name, utf8_read(value));
    }
    return view.take();
  }

  void remove(ItemKey key, std::string_view free_form_key) override {
    std::string name = field_name(key, free_form_key);
    if (!name.empty()) tag_.removeFields(tag_string(name));
  }

  bool insert_text(ItemKey key, std::string_view free_form_key, const std::string& text) override {
    std::string name = field_name(key, free_form_key);
    // The false result matters to callers: Vorbis comments have no name for integer_bpm, and
    // write_track_bpm then falls back to the bpm key, stored as "BPM".
    if (name.empty() || !valid_field_name(name)) return false;
    // The last argument tells TagLib to keep existing values, so repeated inserts build up a list
    // under one name.
    tag_.addField(tag_string(name), tag_string(text), false);
    return true;
  }

 private:
  static std::string field_name(ItemKey key, std::string_view free_form_key) {
    if (key == ItemKey::free_form) return std::string(free_form_key);
    return std::string(generic_item_name(TagKind::xiph, key));
  }
  static bool valid_field_name(std::string_view name) {
    for (char c : name) {
      // "=" separates name from value in the stored field, so it cannot be part of a name. Bytes
      // of non-ASCII characters fall outside the range whether char is signed or not.
      if (c < 0x20 || c > 0x7D || c == '=') return false;
    }
    return true;
  }

  TagLib::Ogg::XiphComment& tag_;
};

// --- APE ---------------------------------------------------------------------------------

class ApeAccess final : public TagAccess {
 public:
  explicit ApeAccess(TagLib::APE::Tag& tag) : tag_(tag) {}

  TagKind kind() const override { return TagKind::ape; }

  TagView read() const override {
    TagViewBuilder view(TagKind::ape);
    for (const auto& [map_key, item] : tag_.itemListMap()) {
      const std::string key = utf8_read(item.key());
      // Case is ignored here, so an item stored as "ALBUM ARTIST" still reads as the generic album
      // artist.
      std::optional<ItemKey> generic = generic_key_named(TagKind::ape, key, text::ascii_iequals);
      // Binary items and locators are listed without text, so their presence stays visible.
      if (item.type() != TagLib::APE::Item::Text) {
        view.add(generic.value_or(ItemKey::free_form), generic ? std::string() : key, std::nullopt);
        continue;
      }
      for (const TagLib::String& value : item.values()) {
        view.add(generic.value_or(ItemKey::free_form), generic ? std::string() : key, utf8_read(value));
      }
    }
    return view.take();
  }

  void remove(ItemKey key, std::string_view free_form_key) override {
    // The names are collected before anything is removed, because removing items while walking the
    // map would invalidate the walk.
    for (const std::string& name : matching_keys(key, free_form_key)) tag_.removeItem(tag_string(name));
  }

  bool insert_text(ItemKey key, std::string_view free_form_key, const std::string& text) override {
    std::string name = key == ItemKey::free_form ? std::string(free_form_key)
                                                 : std::string(generic_item_name(TagKind::ape, key));
    // checkKey applies the APE rules for keys, which also reserve a few words: "TAG" is refused as
    // a key, while "TAGS" is allowed.
    if (name.empty() || !TagLib::APE::Tag::checkKey(tag_string(name))) return false;
    // TagLib indexes the items by upper-case key, so the lookup needs the same form. A read-only
    // item therefore survives both remove and insert_text.
    auto existing = tag_.itemListMap().find(tag_string(name).upper());
    if (existing != tag_.itemListMap().end() && existing->second.isReadOnly()) return false;
    tag_.setItem(tag_string(name), TagLib::APE::Item(tag_string(name), tag_string(text)));
    return true;
  }

 private:
  // The stored keys to remove: a generic item in any case, a free-form key
  // exactly; read-only items are left alone.
  std::vector<std::string> matching_keys(ItemKey key, std::string_view free_form_key) const {
    std::vector<std::string> keys;
    std::string_view generic = generic_item_name(TagKind::ape, key);
    for (const auto& [map_key, item] : tag_.itemListMap()) {
      if (item.isReadOnly()) continue;
      const std::string stored = utf8(item.key());
      bool match = key == ItemKey::free_form ? stored == free_form_key
                                             : !generic.empty() && text::ascii_iequals(stored, generic);
      if (match) keys.push_back(stored);
    }
    return keys;
  }

  TagLib::APE::Tag& tag_;
};

// --- RIFF INFO -----------------------------------------------------------------------------

class InfoAccess final : public TagAccess {
 public:
  explicit InfoAccess(TagLib::RIFF::Info::Tag& tag) : tag_(tag) {}

  TagKind kind() const override { return TagKind::riff_info; }

  TagView read() const override {
    TagViewBuilder view(TagKind::riff_info);
    for (const auto& [id, value] : tag_.fieldListMap()) {
      // The id is passed with its length, as the four bytes are not relied on to end in a null.
      add_named(view, TagKind::riff_info, std::string_view(id.data(), id.size()), utf8_read(value));
    }
    return view.take();
  }

  void remove(ItemKey key, std::string_view free_form_key) override {
    std::string id = chunk_id(key, free_form_key);
    if (!id.empty()) tag_.removeField(TagLib::ByteVector(id.data(), id.size()));
  }

  bool insert_text(ItemKey key, std::string_view free_form_key, const std::string& text) override {
    std::string id = chunk_id(key, free_form_key);
    if (id.empty()) return false;
    // Each id holds one text, so this replaces an earlier value instead of adding another.
    tag_.setFieldText(TagLib::ByteVector(id.data(), id.size()), tag_string(text));
    return true;
  }

 private:
  // A chunk id is four printable ASCII characters; other keys have no place here.
  static std::string chunk_id(ItemKey key, std::string_view free_form_key) {
    std::string id = key == ItemKey::free_form ? std::string(free_form_key)
                                               : std::string(generic_item_name(TagKind::riff_info, key));
    // The empty result makes remove do nothing and insert_text return false. Of the free-form
    // source tag keys, "TAGS" fits, while "TAG" and "KEYWORDS" do not.
    if (id.size() != 4) return {};
    for (char c : id) {
      if (c < 0x20 || c > 0x7E) return {};
    }
    return id;
  }

  TagLib::RIFF::Info::Tag& tag_;
};

}  // namespace

// Each adapter keeps a reference to the tag and does not own it, so the tag, and the file object
// holding it, must outlive the adapter.
std::unique_ptr<TagAccess> access_tag(TagLib::ID3v2::Tag& tag) { return std::make_unique<Id3v2Access>(tag); }
std::unique_ptr<TagAccess> access_tag(TagLib::MP4::Tag& tag) { return std::make_unique<Mp4Access>(tag); }
std::unique_ptr<TagAccess> access_tag(TagLib::Ogg::XiphComment& tag) { return std::make_unique<XiphAccess>(tag); }
std::unique_ptr<TagAccess> access_tag(TagLib::APE::Tag& tag) { return std::make_unique<ApeAccess>(tag); }
std::unique_ptr<TagAccess> access_tag(TagLib::RIFF::Info::Tag& tag) { return std::make_unique<InfoAccess>(tag); }

}  // namespace dusklane::media
