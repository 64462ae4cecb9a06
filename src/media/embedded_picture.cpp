/*
 * Pulls one picture out of an audio file's tags with TagLib. The extension decides the file kind,
 * open_tags builds the TagLib class for that kind over a ReadStream, and picture_tags casts the
 * file back to that class and notes for each tag its kind and first picture.
 * first_embedded_picture then settles on a single tag and returns what that tag holds, even if it
 * is nothing. The same kind must therefore reach both helpers, and the pictures are copied out
 * before the file is closed.
 */
#include "media/embedded_picture.hpp"

#include <taglib/aifffile.h>
#include <taglib/apetag.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/flacfile.h>
#include <taglib/flacpicture.h>
#include <taglib/id3v2framefactory.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4coverart.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/opusfile.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>
#include <taglib/xiphcomment.h>

#include <memory>
#include <vector>

#include "media/audio_file.hpp"
#include "media/read_stream.hpp"

namespace dusklane::media {
namespace {

using media::FileKind;
using media::TagKind;

// The size is passed because image data contains zero bytes, at which a plain C string would end.
std::string bytes_of(const TagLib::ByteVector& data) { return std::string(data.data(), data.size()); }

// One tag of the file as far as pictures go: its kind and its first picture.
struct PictureTag {
  TagKind kind;
  // Empty means the tag exists but has no picture. The entry is still listed, since the choice of
  // tag looks at kinds and not at pictures.
  std::optional<std::string> first_picture;
};

std::optional<std::string> first_picture(const TagLib::ID3v2::Tag& tag) {
  for (const TagLib::ID3v2::Frame* frame : tag.frameList("APIC")) {
    // A frame listed under this ID need not be of the picture class, so the cast is checked and
    // other frames are passed over.
    if (const auto* picture = dynamic_cast<const TagLib::ID3v2::AttachedPictureFrame*>(frame)) {
      return bytes_of(picture->picture());
    }
  }
  return std::nullopt;
}

// APE keeps a picture as a binary item "Cover Art (...)": a file name, a
// zero byte, then the image.
std::optional<std::string> first_picture(const TagLib::APE::Tag& tag) {
  for (const auto& [key, item] : tag.itemListMap()) {
    if (item.type() != TagLib::APE::Item::Binary || !key.upper().startsWith("COVER ART")) continue;
    const TagLib::ByteVector data = item.binaryData();
    // For "a.jpg", a zero byte and then the image, the zero is found at 5 and the image starts at
    // 6. An item without a zero byte has no recognisable start of the image and is skipped.
    const int end_of_name = data.find('\0');
    if (end_of_name < 0) continue;
    return bytes_of(data.mid(static_cast<unsigned int>(end_of_name) + 1));
  }
  return std::nullopt;
}

std::optional<std::string> first_picture(TagLib::List<TagLib::FLAC::Picture*> pictures) {
  if (pictures.isEmpty()) return std::nullopt;
  // The list holds pointers to pictures that belong to the open file, so the bytes are copied and
  // the result can outlive it.
  return bytes_of(pictures.front()->data());
}

std::optional<std::string> first_picture(const TagLib::MP4::Tag& tag) {
  if (!tag.contains("covr")) return std::nullopt;
  const TagLib::MP4::CoverArtList covers = tag.item("covr").toCoverArtList();
  if (covers.isEmpty()) return std::nullopt;
  return bytes_of(covers.front().data());
}

// The file's tags in file order, as the library scan lists them.
std::vector<PictureTag> picture_tags(FileKind kind, TagLib::File& opened) {
  std::vector<PictureTag> tags;
  // The casts below are unchecked: `opened` must come from open_tags with this same `kind`, or the
  // reference would be to the wrong class. A new kind needs a matching case in both functions.
  switch (kind) {
    case FileKind::mpeg:
    case FileKind::aac: {
      auto& file = static_cast<TagLib::MPEG::File&>(opened);
      if (file.hasID3v2Tag()) tags.push_back({TagKind::id3v2, first_picture(*file.ID3v2Tag())});
      if (file.hasAPETag()) tags.push_back({TagKind::ape, first_picture(*file.APETag())});
      break;
    }
    case FileKind::flac: {
      auto& file = static_cast<TagLib::FLAC::File&>(opened);
      if (file.hasID3v2Tag()) tags.push_back({TagKind::id3v2, first_picture(*file.ID3v2Tag())});
      // Picture blocks belong with the Vorbis comment; pictures put into the
      // comment itself come after them.
      std::optional<std::string> picture = first_picture(file.pictureList());
      if (!picture && file.hasXiphComment()) picture = first_picture(file.xiphComment()->pictureList());
      // Picture blocks alone are enough for a xiph entry, so a FLAC file without a Vorbis comment
      // can still have its pictures chosen by tag kind.
      if (picture || file.hasXiphComment()) tags.push_back({TagKind::xiph, std::move(picture)});
      break;
    }
    case FileKind::wav: {
      auto& file = static_cast<TagLib::RIFF::WAV::File&>(opened);
      if (file.hasID3v2Tag()) tags.push_back({TagKind::id3v2, first_picture(*file.ID3v2Tag())});
      // Listed without a picture so that this tag still takes part in the choice of the main tag.
      if (file.hasInfoTag()) tags.push_back({TagKind::riff_info, std::nullopt});
      break;
    }
    case FileKind::aiff: {
      auto& file = static_cast<TagLib::RIFF::AIFF::File&>(opened);
      if (file.hasID3v2Tag()) tags.push_back({TagKind::id3v2, first_picture(*file.tag())});
      break;
    }
    case FileKind::mp4: {
      auto& file = static_cast<TagLib::MP4::File&>(opened);
      if (file.hasMP4Tag()) tags.push_back({TagKind::mp4, first_picture(*file.tag())});
      break;
    }
    case FileKind::ogg_vorbis: {
      auto& file = static_cast<TagLib::Ogg::Vorbis::File&>(opened);
      tags.push_back({TagKind::xiph, first_picture(file.tag()->pictureList())});
      break;
    }
    case FileKind::ogg_opus: {
      auto& file = static_cast<TagLib::Ogg::Opus::File&>(opened);
      tags.push_back({TagKind::xiph, first_picture(file.tag()->pictureList())});
      break;
    }
  }
  return tags;
}

// Tags only: no audio properties are read.
std::unique_ptr<TagLib::File> open_tags(FileKind kind, TagLib::IOStream& stream) {
  auto* frames = TagLib::ID3v2::FrameFactory::instance();
  switch (kind) {
    case FileKind::mpeg:
    case FileKind::aac: return std::make_unique<TagLib::MPEG::File>(&stream, frames, false);
    case FileKind::flac: return std::make_unique<TagLib::FLAC::File>(&stream, frames, false);
    case FileKind::wav: return std::make_unique<TagLib::RIFF::WAV::File>(&stream, false);
    case FileKind::aiff: return std::make_unique<TagLib::RIFF::AIFF::File>(&stream, false);
    case FileKind::mp4: return std::make_unique<TagLib::MP4::File>(&stream, false);
    case FileKind::ogg_vorbis: return std::make_unique<TagLib::Ogg::Vorbis::File>(&stream, false);
    case FileKind::ogg_opus: return std::make_unique<TagLib::Ogg::Opus::File>(&stream, false);
  }
  // Reached when `kind` matches no case; the caller tests for null before using the file.
  return nullptr;
}

}  // namespace

std::optional<std::string> first_embedded_picture(const std::string& path) {
  const std::optional<std::string_view> extension = media::path_extension(path);
  const std::optional<FileKind> kind = extension ? media::file_kind_for_extension(*extension) : std::nullopt;
  if (!kind) return std::nullopt;
  // Declared before `file`, which keeps a pointer to it. Locals are destroyed in reverse order, so
  // the file goes first and never points to a dead stream.
  media::ReadStream stream(path);
  if (!stream.isOpen()) return std::nullopt;
  const std::unique_ptr<TagLib::File> file = open_tags(*kind, stream);
  if (!file || !file->isValid()) return std::nullopt;

  std::vector<PictureTag> tags = picture_tags(*kind, *file);
  if (tags.empty()) return std::nullopt;
  const TagKind primary = media::primary_tag_kind(*kind);
  for (PictureTag& tag : tags) {
    // The first tag of the primary kind ends the search even when it has no picture: a picture in
    // another tag is not used in its place.
    if (tag.kind == primary) return std::move(tag.first_picture);
  }
  // No tag is of the primary kind, so the order of the pushes in picture_tags decides: for an MPEG
  // file, ID3v2 comes before APE.
  return std::move(tags.front().first_picture);
}

}  // namespace dusklane::media
