/*
 * Opens an audio file through TagLib with a reader picked by the file name's extension, and gives
 * access to its audio properties and its tags. open() builds the stream, then the TagLib file on
 * top of it, then reads the properties; a failure at a step returns an error and no object. The
 * kind stored there decides the concrete class that tags(), editable_tag() and save() cast to, so
 * their switches and the one in open() must agree. To change a tag, open with read_write, edit
 * what editable_tag() returns and call save().
 */
#include "media/audio_file.hpp"

#include <taglib/aifffile.h>
#include <taglib/apetag.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2framefactory.h>
#include <taglib/id3v2tag.h>
#include <taglib/infotag.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/opusfile.h>
#include <taglib/tfilestream.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>
#include <taglib/xiphcomment.h>

#include <algorithm>
#include <array>
#include <type_traits>

#include "media/container_info.hpp"
#include "media/read_stream.hpp"
#include "platform/text.hpp"

namespace dusklane::media {
namespace {

struct KindByExtension {
  std::string_view extension;
  FileKind kind;
};

// The stated size must match the rows: one too many would leave an entry with an empty extension
// and kind mpeg, which a name ending in "." would match.
constexpr std::array<KindByExtension, 9> kKinds{{
    {"mp3", FileKind::mpeg},
    {"flac", FileKind::flac},
    {"wav", FileKind::wav},
    {"aif", FileKind::aiff},
    {"aiff", FileKind::aiff},
    {"m4a", FileKind::mp4},
    {"aac", FileKind::aac},
    {"ogg", FileKind::ogg_vorbis},
    {"opus", FileKind::ogg_opus},
}};

std::string_view last_component(std::string_view path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// AIFF text chunks as a tag of their own; the tag library cannot edit them.
class AiffTextAccess final : public TagAccess {
 public:
  explicit AiffTextAccess(AiffText text) : text_(std::move(text)) {}
  TagKind kind() const override { return TagKind::aiff_text; }
  TagView read() const override {
    TagViewBuilder view(TagKind::aiff_text);
    if (text_.name) view.add(ItemKey::title, {}, text_.name);
    if (text_.author) view.add(ItemKey::artist, {}, text_.author);
    return view.take();
  }
  // Edits are ignored here, and insert_text says so with false; editable_tag() never hands this
  // object out.
  void remove(ItemKey, std::string_view) override {}
  bool insert_text(ItemKey, std::string_view, const std::string&) override { return false; }

 private:
  AiffText text_;
};

// The two classes singled out are constructed with an ID3v2 frame factory as well. The file only
// borrows the stream, so the stream has to live longer than the result.
template <class FileType>
std::unique_ptr<TagLib::File> make_file(TagLib::IOStream& stream, bool read_properties = true) {
  constexpr auto style = TagLib::AudioProperties::Average;
  if constexpr (std::is_same_v<FileType, TagLib::MPEG::File> || std::is_same_v<FileType, TagLib::FLAC::File>) {
    return std::make_unique<FileType>(&stream, TagLib::ID3v2::FrameFactory::instance(), read_properties, style);
  } else {
    return std::make_unique<FileType>(&stream, read_properties, style);
  }
}

template <class Properties>
std::optional<std::uint8_t> bits_of(const TagLib::AudioProperties* properties) {
  // The cast gives null when the properties are of another class. Zero or less means no depth is
  // known, and above 255 the narrowing would wrap, 256 turning into 0.
  auto* specific = dynamic_cast<const Properties*>(properties);
  if (!specific || specific->bitsPerSample() <= 0 || specific->bitsPerSample() > 255) return std::nullopt;
  return static_cast<std::uint8_t>(specific->bitsPerSample());
}

// No audio format stores a second of sound in fewer bytes, not even a FLAC
// stream of silence cut into the largest blocks.
constexpr std::uint64_t kMinBytesPerSecond = 2;
// How much longer than its stated bit rate allows a track may be: variable
// rates stray from the figure in the header, a damaged header by far more.
constexpr std::uint64_t kBitRateSlack = 4;

// A damaged header can claim any sample rate and, through it or through a
// sample count, any length. Such values are dropped rather than shown.
void keep_plausible(AudioProperties& properties, std::uint64_t file_bytes, std::optional<std::uint32_t> bitrate_kbps) {
  if (properties.sample_rate && !plausible_sample_rate(*properties.sample_rate)) {
    // The length was worked out from the same rate.
    properties.sample_rate.reset();
    properties.duration_seconds.reset();
    return;
  }
  if (!properties.duration_seconds) return;
  const std::uint64_t seconds = *properties.duration_seconds;
  // By this limit a file of 1,000 bytes can hold at most 500 seconds.
  bool plausible = seconds <= file_bytes / kMinBytesPerSecond;
  if (bitrate_kbps) {
    const std::uint64_t bytes_per_second = std::uint64_t{*bitrate_kbps} * 1000 / 8;
    // At 128 kbps a second takes 16,000 bytes, so a file of 1,600,000 bytes is worth 100 seconds
    // and up to 401 pass. The added second keeps short files whose division gives 0, and max()
    // rules out a division by zero.
    plausible = plausible && seconds <= kBitRateSlack * (file_bytes / std::max<std::uint64_t>(bytes_per_second, 1)) + 1;
  }
  if (!plausible) properties.duration_seconds.reset();
}

}  // namespace

bool plausible_sample_rate(std::uint32_t hertz) { return hertz >= kMinSampleRate && hertz <= kMaxSampleRate; }

std::optional<std::string_view> path_extension(std::string_view path) {
  std::string_view name = last_component(path);
  std::size_t dot = name.rfind('.');
  // "mix.v2.flac" gives "flac". Dots in folder names do not count, so "a.b/song" has no extension,
  // while "song." has an empty one rather than none.
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return name.substr(dot + 1);
}

std::string_view path_stem(std::string_view path) {
  std::string_view name = last_component(path);
  std::size_t dot = name.rfind('.');
  // The same test as in path_extension, so the two split a name alike: ".mp3" stays whole, and
  // "mix.v2.flac" gives "mix.v2".
  if (dot == std::string_view::npos || dot == 0) return name;
  return name.substr(0, dot);
}

std::optional<FileKind> file_kind_for_extension(std::string_view extension) {
  for (const KindByExtension& entry : kKinds) {
    if (text::ascii_iequals(entry.extension, extension)) return entry.kind;
  }
  return std::nullopt;
}

TagKind primary_tag_kind(FileKind kind) {
  // There is no default case, so that a compiler can warn when a new kind is left out; the return
  // after the switch covers a value outside the enumeration.
  switch (kind) {
    case FileKind::flac:
    case FileKind::ogg_vorbis:
    case FileKind::ogg_opus: return TagKind::xiph;
    case FileKind::mp4: return TagKind::mp4;
    case FileKind::mpeg:
    case FileKind::aac:
    case FileKind::wav:
    case FileKind::aiff: return TagKind::id3v2;
  }
  return TagKind::id3v2;
}

AudioFile::AudioFile(std::string path, FileKind kind) : path_(std::move(path)), kind_(kind) {}
// Defaulted here and not in the header, where TagLib::File and TagLib::IOStream are only declared:
// unique_ptr needs the complete types to delete them.
AudioFile::AudioFile(AudioFile&&) noexcept = default;
AudioFile& AudioFile::operator=(AudioFile&&) noexcept = default;
// Members go in reverse order of declaration, so file_ is destroyed before the stream_ it points
// to.
AudioFile::~AudioFile() = default;

Result<AudioFile> AudioFile::open(const std::string& path, Access access) {
  std::optional<std::string_view> extension = path_extension(path);
  std::optional<FileKind> kind = extension ? file_kind_for_extension(*extension) : std::nullopt;
  if (!kind) return fail("Unsupported audio file type: " + text::from_utf8_lossy(path));

  AudioFile audio(path, *kind);
  if (access == Access::read_only) {
    audio.stream_ = std::make_unique<ReadStream>(path);
  } else {
    audio.stream_ = std::make_unique<TagLib::FileStream>(path.c_str());
  }
  if (!audio.stream_->isOpen()) return fail("Unable to open audio file: " + text::from_utf8_lossy(path));
  // TagLib's FileStream falls back to read-only when it cannot open a file for writing, so without
  // this test the problem would show only at save().
  if (access == Access::read_write && audio.stream_->readOnly()) {
    return fail("Audio file is not writable: " + text::from_utf8_lossy(path));
  }
  switch (*kind) {
    case FileKind::mpeg: audio.file_ = make_file<TagLib::MPEG::File>(*audio.stream_); break;
    // Only the tags of a raw AAC file are the tag library's; it would search
    // the whole stream for MPEG frames in vain.
    case FileKind::aac: audio.file_ = make_file<TagLib::MPEG::File>(*audio.stream_, false); break;
    case FileKind::flac: audio.file_ = make_file<TagLib::FLAC::File>(*audio.stream_); break;
    case FileKind::wav: audio.file_ = make_file<TagLib::RIFF::WAV::File>(*audio.stream_); break;
    case FileKind::aiff: audio.file_ = make_file<TagLib::RIFF::AIFF::File>(*audio.stream_); break;
    case FileKind::mp4: audio.file_ = make_file<TagLib::MP4::File>(*audio.stream_); break;
    case FileKind::ogg_vorbis: audio.file_ = make_file<TagLib::Ogg::Vorbis::File>(*audio.stream_); break;
    case FileKind::ogg_opus: audio.file_ = make_file<TagLib::Ogg::Opus::File>(*audio.stream_); break;
  }
  if (!audio.file_->isValid()) {
    return fail("Unable to read audio file: " + text::from_utf8_lossy(path));
  }
  if (!audio.read_properties()) {
    return fail("Unable to read audio properties: " + text::from_utf8_lossy(path));
  }
  return audio;
}

bool AudioFile::read_properties() {
  const std::uint64_t file_bytes = static_cast<std::uint64_t>(std::max<long>(file_->length(), 0));
  if (kind_ == FileKind::aac) {
    // The tag library knows no ADTS stream; count its frames instead.
    std::optional<AdtsInfo> adts = read_adts_info(path_);
    if (!adts) return false;
    properties_.sample_rate = adts->sample_rate;
    properties_.duration_seconds = adts->duration_milliseconds / 1000;
    // No bit rate is at hand for ADTS, so the length is checked against the file size alone.
    keep_plausible(properties_, file_bytes, std::nullopt);
    return true;
  }
  const TagLib::AudioProperties* audio = file_->audioProperties();
  // No sample rate means no audio stream was found (an empty or foreign file
  // that the format's reader still accepted).
  if (!audio || audio->sampleRate() <= 0) return false;
  // Whole seconds, rounded down: 3,999 ms gives 3. A negative length counts as 0.
  properties_.duration_seconds = static_cast<std::uint64_t>(std::max(audio->lengthInMilliseconds(), 0)) / 1000;
  properties_.sample_rate = static_cast<std::uint32_t>(audio->sampleRate());
  // A bit rate of 0 means unknown and is passed as nothing, which leaves out the bit rate limit.
  keep_plausible(properties_, file_bytes,
                 audio->bitrate() > 0 ? std::optional<std::uint32_t>(audio->bitrate()) : std::nullopt);
  switch (kind_) {
    case FileKind::flac: properties_.bit_depth = bits_of<TagLib::FLAC::Properties>(audio); break;
    case FileKind::wav: properties_.bit_depth = bits_of<TagLib::RIFF::WAV::Properties>(audio); break;
    case FileKind::aiff: properties_.bit_depth = bits_of<TagLib::RIFF::AIFF::Properties>(audio); break;
    case FileKind::mp4: properties_.bit_depth = bits_of<TagLib::MP4::Properties>(audio); break;
    default: break;
  }
  return true;
}

// Builds a new list at each call. The casts hold because open() chose the class from the same
// kind_. The has...Tag checks keep out tags that TagLib can offer as empty objects although the
// file lacks them.
std::vector<std::unique_ptr<TagAccess>> AudioFile::tags() {
  std::vector<std::unique_ptr<TagAccess>> found;
  switch (kind_) {
    case FileKind::mpeg:
    case FileKind::aac: {
      auto& file = static_cast<TagLib::MPEG::File&>(*file_);
      if (file.hasID3v2Tag()) found.push_back(access_tag(*file.ID3v2Tag()));
      if (file.hasAPETag()) found.push_back(access_tag(*file.APETag()));
      break;
    }
    case FileKind::flac: {
      auto& file = static_cast<TagLib::FLAC::File&>(*file_);
      if (file.hasID3v2Tag()) found.push_back(access_tag(*file.ID3v2Tag()));
      if (file.hasXiphComment()) found.push_back(access_tag(*file.xiphComment()));
      break;
    }
    case FileKind::wav: {
      auto& file = static_cast<TagLib::RIFF::WAV::File&>(*file_);
      if (file.hasID3v2Tag()) found.push_back(access_tag(*file.ID3v2Tag()));
      if (file.hasInfoTag()) found.push_back(access_tag(*file.InfoTag()));
      break;
    }
    case FileKind::aiff: {
      auto& file = static_cast<TagLib::RIFF::AIFF::File&>(*file_);
      if (file.hasID3v2Tag()) found.push_back(access_tag(*file.tag()));
      // Read from disk by path, apart from the TagLib file, so this shows the saved chunks and not
      // unsaved edits.
      std::optional<AiffText> text_chunks = read_aiff_text(path_);
      if (text_chunks && (text_chunks->name || text_chunks->author)) {
        found.push_back(std::make_unique<AiffTextAccess>(std::move(*text_chunks)));
      }
      break;
    }
    case FileKind::mp4: {
      auto& file = static_cast<TagLib::MP4::File&>(*file_);
      if (file.hasMP4Tag()) found.push_back(access_tag(*file.tag()));
      break;
    }
    case FileKind::ogg_vorbis:
      // The two Ogg kinds need no check, since the comment header is a required part of their
      // streams.
      found.push_back(access_tag(*static_cast<TagLib::Ogg::Vorbis::File&>(*file_).tag()));
      break;
    case FileKind::ogg_opus: found.push_back(access_tag(*static_cast<TagLib::Ogg::Opus::File&>(*file_).tag())); break;
  }
  return found;
}

std::unique_ptr<TagAccess> AudioFile::editable_tag() {
  std::vector<std::unique_ptr<TagAccess>> existing = tags();
  const TagKind primary = primary_tag_kind(kind_);
  for (auto& tag : existing) {
    // The whole list is searched, as the primary tag need not be first: a FLAC file with both tags
    // lists ID3v2 before the Xiph comment that is wanted here.
    if (tag->kind() == primary) return std::move(tag);
  }
  // The AIFF text chunks cannot be edited: a new ID3v2 tag takes over and
  // keeps what they said, so the title and artist are not lost.
  if (!existing.empty() && existing.front()->kind() != TagKind::aiff_text) return std::move(existing.front());

  std::unique_ptr<TagAccess> created;
  switch (kind_) {
    case FileKind::mpeg:
    case FileKind::aac: created = access_tag(*static_cast<TagLib::MPEG::File&>(*file_).ID3v2Tag(true)); break;
    case FileKind::flac: created = access_tag(*static_cast<TagLib::FLAC::File&>(*file_).xiphComment(true)); break;
    case FileKind::wav: created = access_tag(*static_cast<TagLib::RIFF::WAV::File&>(*file_).ID3v2Tag()); break;
    case FileKind::aiff: created = access_tag(*static_cast<TagLib::RIFF::AIFF::File&>(*file_).tag()); break;
    case FileKind::mp4: created = access_tag(*static_cast<TagLib::MP4::File&>(*file_).tag()); break;
    case FileKind::ogg_vorbis: created = access_tag(*static_cast<TagLib::Ogg::Vorbis::File&>(*file_).tag()); break;
    case FileKind::ogg_opus: created = access_tag(*static_cast<TagLib::Ogg::Opus::File&>(*file_).tag()); break;
  }
  // Whatever is still in the list is the AIFF text tag, as any other was returned above. A name
  // chunk "Intro" becomes the title of the new ID3v2 tag.
  if (!existing.empty()) {
    for (const TagItem& item : existing.front()->read().items) {
      if (item.text) created->insert_text(item.key, item.free_form_key, *item.text);
    }
  }
  return created;
}

Status AudioFile::save() {
  bool saved = false;
  switch (kind_) {
    case FileKind::mpeg:
    case FileKind::aac:
      // StripNone leaves in place the kinds of tag not being written, DoNotDuplicate stops TagLib
      // from copying between ID3v1 and ID3v2, and frames are written as ID3v2.4.
      saved = static_cast<TagLib::MPEG::File&>(*file_).save(TagLib::MPEG::File::AllTags, TagLib::File::StripNone,
                                                            TagLib::ID3v2::v4, TagLib::File::DoNotDuplicate);
      break;
    case FileKind::wav:
      saved = static_cast<TagLib::RIFF::WAV::File&>(*file_).save(TagLib::RIFF::WAV::File::AllTags,
                                                                 TagLib::File::StripNone, TagLib::ID3v2::v4);
      break;
    case FileKind::aiff: saved = static_cast<TagLib::RIFF::AIFF::File&>(*file_).save(TagLib::ID3v2::v4); break;
    // FLAC, MP4 and both Ogg kinds go through the virtual save(), which takes no options.
    default: saved = file_->save(); break;
  }
  // TagLib reports only true or false, so the message can name the file but no cause.
  if (!saved) return fail("Unable to save tags to " + text::from_utf8_lossy(path_));
  return {};
}

}  // namespace dusklane::media
