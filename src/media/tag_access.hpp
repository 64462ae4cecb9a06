#pragma once

// Reading and editing one TagLib tag through the format-neutral item view.
// One adapter per tag format; each maps generic items to the format's own
// keys and free-form keys to the format's way of holding arbitrary text keys.

#include <memory>
#include <string>
#include <string_view>

#include "media/tag_items.hpp"

namespace TagLib {
class Tag;
namespace ID3v2 {
class Tag;
}
namespace MP4 {
class Tag;
}
namespace Ogg {
class XiphComment;
}
namespace APE {
class Tag;
}
namespace RIFF::Info {
class Tag;
}
}  // namespace TagLib

namespace dusklane::media {

class TagAccess {
 public:
  virtual ~TagAccess() = default;

  virtual TagKind kind() const = 0;
  virtual TagView read() const = 0;
  // Removes every item of a generic key, or of a free-form key matched
  // exactly (case included). Read-only items stay.
  virtual void remove(ItemKey key, std::string_view free_form_key = {}) = 0;
  // Adds one text item; false when the format has no place for that key.
  virtual bool insert_text(ItemKey key, std::string_view free_form_key, const std::string& text) = 0;
};

std::unique_ptr<TagAccess> access_tag(TagLib::ID3v2::Tag& tag);
std::unique_ptr<TagAccess> access_tag(TagLib::MP4::Tag& tag);
std::unique_ptr<TagAccess> access_tag(TagLib::Ogg::XiphComment& tag);
std::unique_ptr<TagAccess> access_tag(TagLib::APE::Tag& tag);
std::unique_ptr<TagAccess> access_tag(TagLib::RIFF::Info::Tag& tag);

}  // namespace dusklane::media
