/*
 * Makes small audio files by running ffmpeg and edits or reads their tags through TagLib. A
 * request for audio goes through make_audio to seed, which looks up the encoder arguments for the
 * format, runs ffmpeg if no seed file exists yet, and leaves a cached tone that is then copied to
 * the destination. The set_* helpers open such a copy, pick the TagLib file class where the
 * container matters, fill the tag and save; a failed save or command ends in an exception, so a
 * test stops at its setup. Seeds and default temporary folders share one root below the working
 * directory.
 */
#include "audio_fixtures.hpp"

#include <gtest/gtest.h>
#include <taglib/apetag.h>
#include <taglib/commentsframe.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2tag.h>
#include <taglib/infotag.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/aifffile.h>
#include <taglib/opusfile.h>
#include <taglib/textidentificationframe.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>
#include <unistd.h>

#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>

#include "platform/process.hpp"

namespace dusklane::library::testing {
namespace {

struct FormatRecipe {
  Format format;
  std::string extension;
  std::vector<std::string> codec_args;
};

// The table order is also the order all_formats returns. Each argument list names its container
// with "-f", because seed writes to a name ending in ".part-<pid>", from which ffmpeg could not
// tell the format.
const std::vector<FormatRecipe>& recipes() {
  static const std::vector<FormatRecipe> list{
      {Format::mp3, "mp3", {"-c:a", "libmp3lame", "-b:a", "64k", "-id3v2_version", "0", "-f", "mp3"}},
      {Format::flac, "flac", {"-c:a", "flac", "-f", "flac"}},
      {Format::flac24, "flac", {"-c:a", "flac", "-sample_fmt", "s32", "-f", "flac"}},
      {Format::ogg, "ogg", {"-c:a", "libvorbis", "-f", "ogg"}},
      {Format::opus, "opus", {"-c:a", "libopus", "-f", "opus"}},
      {Format::m4a, "m4a", {"-c:a", "aac", "-b:a", "64k", "-f", "ipod"}},
      {Format::wav, "wav", {"-c:a", "pcm_s16le", "-f", "wav"}},
      {Format::aiff, "aiff", {"-c:a", "pcm_s16be", "-f", "aiff"}},
      {Format::aac, "aac", {"-c:a", "aac", "-b:a", "64k", "-f", "adts"}},
  };
  return list;
}

const FormatRecipe& recipe(Format format) {
  for (const FormatRecipe& r : recipes()) {
    if (r.format == format) return r;
  }
  throw std::logic_error("unknown format");
}

// Blocks until the child ends and hands back its standard output. A child that cannot start,
// cannot be collected or exits unsuccessfully raises std::runtime_error, with the child's error
// output as the message where there is any.
std::string run(std::vector<std::string> argv) {
  process::Command command;
  command.argv = std::move(argv);
  auto child = process::Child::spawn(std::move(command));
  if (!child) throw std::runtime_error("cannot start " + command.argv.front());
  auto output = child->collect();
  if (!output || !output->status.success()) {
    throw std::runtime_error("command failed: " + (output ? output->stderr_bytes : std::string()));
  }
  return output->stdout_bytes;
}

fs::path fixtures_root() { return fs::current_path() / "library-fixtures"; }

// Generated once per test process; later calls copy it.
fs::path seed(Format format) {
  static std::mutex mutex;
  // Held through the ffmpeg run, so two threads asking for the same format cannot both generate
  // it; the second finds the finished file.
  std::lock_guard lock(mutex);
  const FormatRecipe& r = recipe(format);
  // The enum value is part of the name because flac and flac24 share the extension "flac" and
  // would otherwise share one seed.
  fs::path file = fixtures_root() / ("seed-" + std::to_string(static_cast<int>(format)) + "." + r.extension);
  // A seed already on disk is returned as it is, even one from an earlier run, so a changed recipe
  // takes effect only once the old seed file is deleted.
  if (fs::exists(file)) return file;
  fs::create_directories(file.parent_path());
  fs::path partial = file;
  // The process id keeps test processes that run side by side from writing into the same partial
  // file.
  partial += ".part-" + std::to_string(::getpid());
  std::vector<std::string> argv{"ffmpeg",        "-nostdin", "-loglevel",
                                "error",         "-y",       "-f",
                                "lavfi",         "-i",       "sine=frequency=440:duration=1",
                                "-map_metadata", "-1",       "-fflags",
                                "+bitexact",     "-flags:a", "+bitexact"};
  argv.insert(argv.end(), r.codec_args.begin(), r.codec_args.end());
  argv.push_back(partial.string());
  run(argv);
  // The rename stays inside one folder, so the final name appears only with complete content.
  // Writing to it directly would let another process pass the exists check on a half-written file.
  fs::rename(partial, file);
  return file;
}

template <class FileType>
void save_or_throw(FileType& file) {
  if (!file.save()) throw std::runtime_error("tag save failed");
}

}  // namespace

std::string extension_of(Format format) { return recipe(format).extension; }

std::vector<Format> all_formats() {
  std::vector<Format> formats;
  for (const FormatRecipe& r : recipes()) formats.push_back(r.format);
  return formats;
}

TempDir::TempDir() : TempDir(fixtures_root() / "tmp") {}

TempDir::TempDir(const fs::path& base) {
  fs::create_directories(base);
  // mkdtemp replaces the six X characters in place, so the pattern has to be a writable string,
  // and afterwards it holds the real folder name.
  std::string pattern = (base / "case-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // Cleanup errors are collected here and dropped, since an exception leaving a destructor would
  // end the program.
  std::error_code ignored;
  // Folders a test made unreadable must be opened up again to be removed.
  for (auto it = fs::recursive_directory_iterator(path_, fs::directory_options::skip_permission_denied, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    // The permissions are added before the iterator advances, and it is the advance that opens a
    // folder. A locked folder is therefore readable by the time the walk goes into it.
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  }
  fs::remove_all(path_, ignored);
}

// An existing destination is overwritten, which resets a file that a test has already tagged.
fs::path make_audio(Format format, const fs::path& destination) {
  fs::create_directories(destination.parent_path());
  fs::copy_file(seed(format), destination, fs::copy_options::overwrite_existing);
  return destination;
}

// With "-c copy" the packets are hashed without decoding, so rewriting tags leaves the result the
// same while a changed audio stream alters it. The result is ffmpeg's whole output line, meant for
// comparing with another result of this function.
std::string audio_md5(const fs::path& file) {
  return run(
      {"ffmpeg", "-nostdin", "-loglevel", "error", "-i", file.string(), "-map", "0:a", "-c", "copy", "-f", "md5", "-"});
}

// Encodes straight to the destination and bypasses the seeds, because the text differs from call
// to call and seeds carry no metadata.
void process_ffmpeg_aiff_with_text(const fs::path& destination, const std::string& title, const std::string& author) {
  fs::create_directories(destination.parent_path());
  run({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:duration=1",
       "-metadata", "title=" + title, "-metadata", "author=" + author, "-c:a", "pcm_s16be", "-f", "aiff",
       destination.string()});
}

std::string text_upper(std::string text) {
  for (char& c : text) {
    // Only the bytes a to z change, independent of the locale, so digits and UTF-8 sequences pass
    // through: "flac24" becomes "FLAC24".
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

void write_file(const fs::path& file, const std::string& bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary);
  out << bytes;
}

namespace {

// The tag takes ownership of the frames added with new, so they must not be deleted here. Frames
// are appended, not replaced: an id listed twice gives two frames.
void fill_id3v2(TagLib::ID3v2::Tag& tag, const Fields& frames) {
  for (const auto& [id, value] : frames) {
    const TagLib::String text(value, TagLib::String::UTF8);
    if (id.starts_with("TXXX:")) {
      // substr(5) drops the "TXXX:" prefix, so "TXXX:Media_Source" makes a user text frame
      // described as "Media_Source".
      tag.addFrame(new TagLib::ID3v2::UserTextIdentificationFrame(TagLib::String(id.substr(5), TagLib::String::UTF8),
                                                                  TagLib::StringList(text), TagLib::String::UTF8));
    } else if (id == "COMM") {
      auto* frame = new TagLib::ID3v2::CommentsFrame(TagLib::String::UTF8);
      frame->setText(text);
      tag.addFrame(frame);
    } else {
      auto* frame = new TagLib::ID3v2::TextIdentificationFrame(TagLib::ByteVector(id.c_str(), 4), TagLib::String::UTF8);
      frame->setText(text);
      tag.addFrame(frame);
    }
  }
}

}  // namespace

// The extension decides the file class, compared in lower case only; whatever is not WAV, AIFF or
// FLAC, such as .mp3 and .aac, is opened as MPEG. StripNone in the explicit saves leaves other
// kinds of tag in the file alone.
void set_id3v2(const fs::path& file, const Fields& frames) {
  const std::string ext = file.extension().string();
  const char* name = file.c_str();
  if (ext == ".wav") {
    TagLib::RIFF::WAV::File f(name);
    fill_id3v2(*f.ID3v2Tag(), frames);
    if (!f.save(TagLib::RIFF::WAV::File::AllTags, TagLib::File::StripNone)) throw std::runtime_error("save");
  } else if (ext == ".aiff" || ext == ".aif") {
    TagLib::RIFF::AIFF::File f(name);
    fill_id3v2(*f.tag(), frames);
    save_or_throw(f);
  } else if (ext == ".flac") {
    TagLib::FLAC::File f(name, TagLib::ID3v2::FrameFactory::instance());
    fill_id3v2(*f.ID3v2Tag(true), frames);
    save_or_throw(f);
  } else {
    TagLib::MPEG::File f(name);
    fill_id3v2(*f.ID3v2Tag(true), frames);
    if (!f.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripNone, TagLib::ID3v2::v4))
      throw std::runtime_error("save");
  }
}

void set_xiph(const fs::path& file, const Fields& fields) {
  auto fill = [&](TagLib::Ogg::XiphComment& tag) {
    // The last argument turns replacing off, so repeating a key in the list gives a field with
    // several values.
    for (const auto& [key, value] : fields) tag.addField(key, TagLib::String(value, TagLib::String::UTF8), false);
  };
  const std::string ext = file.extension().string();
  if (ext == ".flac") {
    TagLib::FLAC::File f(file.c_str(), TagLib::ID3v2::FrameFactory::instance());
    fill(*f.xiphComment(true));
    save_or_throw(f);
  } else if (ext == ".opus") {
    TagLib::Ogg::Opus::File f(file.c_str());
    fill(*f.tag());
    save_or_throw(f);
  } else {
    TagLib::Ogg::Vorbis::File f(file.c_str());
    fill(*f.tag());
    save_or_throw(f);
  }
}

void set_mp4(const fs::path& file, const Fields& items) {
  TagLib::MP4::File f(file.c_str());
  for (const auto& [key, value] : items) {
    const TagLib::String name(key, TagLib::String::UTF8);
    if (key == "trkn" || key == "disk") {
      const std::size_t slash = value.find('/');
      // "3/12" is stored as the pair 3 and 12. Without a slash find returns npos, the first substr
      // takes the whole value, and "3" becomes 3 and 0. Text that is not a number makes std::stoi
      // throw.
      f.tag()->setItem(name, TagLib::MP4::Item(std::stoi(value.substr(0, slash)),
                                               slash == std::string::npos ? 0 : std::stoi(value.substr(slash + 1))));
    } else if (key == "tmpo") {
      f.tag()->setItem(name, TagLib::MP4::Item(std::stoi(value)));
    } else {
      f.tag()->setItem(name, TagLib::MP4::Item(TagLib::StringList(TagLib::String(value, TagLib::String::UTF8))));
    }
  }
  save_or_throw(f);
}

void set_ape(const fs::path& file, const Fields& items) {
  TagLib::MPEG::File f(file.c_str());
  for (const auto& [key, value] : items)
    f.APETag(true)->addValue(key, TagLib::String(value, TagLib::String::UTF8), false);
  if (!f.save(TagLib::MPEG::File::APE, TagLib::File::StripNone)) throw std::runtime_error("save");
}

void set_riff_info(const fs::path& file, const Fields& fields) {
  TagLib::RIFF::WAV::File f(file.c_str());
  for (const auto& [id, value] : fields) f.InfoTag()->setFieldText(TagLib::ByteVector(id.c_str(), 4), value);
  if (!f.save(TagLib::RIFF::WAV::File::Info, TagLib::File::StripNone)) throw std::runtime_error("save");
}

// Repeated frames stay separate entries, which is why this is a multimap. A file without an ID3v2
// tag gives an empty map.
std::multimap<std::string, std::string> id3v2_frames(const fs::path& file) {
  std::multimap<std::string, std::string> frames;
  auto collect = [&](TagLib::ID3v2::Tag* tag) {
    if (!tag) return;
    for (TagLib::ID3v2::Frame* frame : tag->frameList()) {
      std::string id(frame->frameID().data(), frame->frameID().size());
      if (auto* user = dynamic_cast<TagLib::ID3v2::UserTextIdentificationFrame*>(frame)) {
        // TagLib keeps the description as the first entry of a user text frame's field list, so
        // the value is taken from the back.
        frames.emplace("TXXX:" + user->description().to8Bit(true), user->fieldList().back().to8Bit(true));
      } else {
        frames.emplace(id, frame->toString().to8Bit(true));
      }
    }
  };
  const std::string ext = file.extension().string();
  if (ext == ".wav") {
    TagLib::RIFF::WAV::File f(file.c_str());
    if (f.hasID3v2Tag()) collect(f.ID3v2Tag());
  } else if (ext == ".aiff") {
    TagLib::RIFF::AIFF::File f(file.c_str());
    if (f.hasID3v2Tag()) collect(f.tag());
  } else {
    TagLib::MPEG::File f(file.c_str());
    collect(f.ID3v2Tag());
  }
  return frames;
}

}  // namespace dusklane::library::testing
