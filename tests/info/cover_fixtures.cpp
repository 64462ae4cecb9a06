/*
 * Makes small pictures by running ffmpeg and writes pictures and raw fields into the tags of
 * existing audio files through TagLib. solid_image gives bytes that the embedding functions take
 * as they are, next to a declared type that need not fit them. Each embedding call opens the file,
 * changes its tags and saves it before returning, so the code under test can read it at once.
 * Failures to run ffmpeg or to save tags are thrown, so a broken fixture stops the test that needs
 * it.
 */
#include "cover_fixtures.hpp"

#include <taglib/apetag.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/flacfile.h>
#include <taglib/flacpicture.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4coverart.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/opusfile.h>
#include <taglib/vorbisfile.h>
#include <taglib/xiphcomment.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <stdexcept>

#include "platform/encoding.hpp"
#include "platform/process.hpp"

namespace dusklane::info::testing {
namespace {

// The explicit length keeps zero bytes inside the picture; from a bare pointer TagLib would stop
// at the first one.
TagLib::ByteVector vector_of(const std::string& bytes) {
  return TagLib::ByteVector(bytes.data(), static_cast<unsigned int>(bytes.size()));
}

// A file that cannot be opened gives an empty string, not an error.
std::string read_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

template <class File>
void save(File& file, const fs::path& path) {
  if (!file.save()) throw std::runtime_error("cannot save tags of " + path.string());
}

// The picture is handed over as a raw pointer because addPicture, of the FLAC file or the Xiph
// comment, takes ownership. Callers must not delete it or add it twice.
TagLib::FLAC::Picture* flac_picture(const std::string& bytes, const std::string& mime_type, bool back_cover) {
  auto* picture = new TagLib::FLAC::Picture;
  picture->setData(vector_of(bytes));
  picture->setMimeType(mime_type);
  picture->setType(back_cover ? TagLib::FLAC::Picture::BackCover : TagLib::FLAC::Picture::FrontCover);
  return picture;
}

}  // namespace

std::string solid_image(const std::string& colour, const std::string& format, int size) {
  static std::mutex mutex;
  static std::map<std::string, std::string> made;
  // Held through the ffmpeg run, so two threads asking for the same picture do not both make it.
  std::lock_guard lock(mutex);
  const std::string key = colour + "/" + format + "/" + std::to_string(size);
  if (auto found = made.find(key); found != made.end()) return found->second;

  // One folder per process: test binaries run side by side in one working folder.
  const fs::path folder = fs::current_path() / ("cover-fixtures-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  // The number is the count of pictures made so far, so the first is image-0. It keeps colours
  // such as "#3366cc" out of the file name, and a failed run leaves the number to be used again,
  // which "-y" allows.
  const fs::path file = folder / ("image-" + std::to_string(made.size()) + "." + format);
  process::Command command;
  command.argv = {
      "ffmpeg",    "-nostdin", "-loglevel",
      "error",     "-y",       "-f",
      "lavfi",     "-i",       "color=c=" + colour + ":s=" + std::to_string(size) + "x" + std::to_string(size),
      "-frames:v", "1"};
  if (format == "jpg") command.argv.insert(command.argv.end(), {"-q:v", "2"});
  if (format == "gif") command.argv.insert(command.argv.end(), {"-pix_fmt", "pal8"});
  if (format == "bmp" || format == "png") command.argv.insert(command.argv.end(), {"-pix_fmt", "rgb24"});
  command.argv.push_back(file.string());  // the muxer and codec follow the extension
  auto child = process::Child::spawn(std::move(command));
  if (!child) throw std::runtime_error("cannot start ffmpeg");
  auto output = child->collect();
  // The output may itself be absent, so the error text is read only when there is one.
  if (!output || !output->status.success()) {
    throw std::runtime_error("ffmpeg failed: " + (output ? output->stderr_bytes : std::string()));
  }
  // Reached only after success, so a failed run is not remembered and the next call tries again.
  return made[key] = read_file(file);
}

// The tag family follows the extension, compared with case: ".MP3" ends in the logic_error.
// `back_cover` has no effect for .m4a, whose cover items carry no such role.
void embed_picture(const fs::path& file, const std::string& bytes, const std::string& mime_type, bool back_cover) {
  const std::string extension = file.extension().string();
  if (extension == ".mp3") {
    TagLib::MPEG::File mpeg(file.c_str());
    auto* frame = new TagLib::ID3v2::AttachedPictureFrame;
    frame->setPicture(vector_of(bytes));
    frame->setMimeType(mime_type);
    frame->setType(back_cover ? TagLib::ID3v2::AttachedPictureFrame::BackCover
                              : TagLib::ID3v2::AttachedPictureFrame::FrontCover);
    // Passing true creates the tag if the file has none. The tag then owns the frame.
    mpeg.ID3v2Tag(true)->addFrame(frame);
    // Writes the ID3v2 tag and leaves other tags in the file alone.
    if (!mpeg.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripNone)) throw std::runtime_error("mp3 save");
  } else if (extension == ".flac") {
    TagLib::FLAC::File flac(file.c_str());
    flac.addPicture(flac_picture(bytes, mime_type, back_cover));
    save(flac, file);
  } else if (extension == ".m4a") {
    TagLib::MP4::File mp4(file.c_str());
    // Types other than "image/png" are all marked as JPEG.
    const auto format = mime_type == "image/png" ? TagLib::MP4::CoverArt::PNG : TagLib::MP4::CoverArt::JPEG;
    TagLib::MP4::CoverArtList covers;
    covers.append(TagLib::MP4::CoverArt(format, vector_of(bytes)));
    // Setting the item replaces earlier covers, whereas the other branches add to them.
    mp4.tag()->setItem("covr", covers);
    save(mp4, file);
  } else if (extension == ".ogg") {
    TagLib::Ogg::Vorbis::File ogg(file.c_str());
    ogg.tag()->addPicture(flac_picture(bytes, mime_type, back_cover));
    save(ogg, file);
  } else if (extension == ".opus") {
    TagLib::Ogg::Opus::File opus(file.c_str());
    opus.tag()->addPicture(flac_picture(bytes, mime_type, back_cover));
    save(opus, file);
  } else {
    throw std::logic_error("no picture fixture for " + extension);
  }
}

// The item's value is a file name, a zero byte and then the picture. The zero is appended by hand
// because building a ByteVector from text leaves out the terminator.
void embed_ape_picture(const fs::path& file, const std::string& bytes) {
  TagLib::MPEG::File mpeg(file.c_str());
  TagLib::ByteVector data("cover.jpg");
  data.append('\0');
  data.append(vector_of(bytes));
  mpeg.APETag(true)->setData("Cover Art (Front)", data);
  if (!mpeg.save(TagLib::MPEG::File::APE, TagLib::File::StripNone)) throw std::runtime_error("ape save");
}

void set_xiph_field(const fs::path& file, const std::string& key, const std::string& value) {
  TagLib::Ogg::Vorbis::File ogg(file.c_str());
  // Replaces fields already stored under the key. UTF8 is named because TagLib otherwise takes a
  // std::string as Latin-1.
  ogg.tag()->addField(key, TagLib::String(value, TagLib::String::UTF8));
  save(ogg, file);
}

std::string data_url(const std::string& type, const std::string& bytes) {
  return "data:" + type + ";base64," + encoding::base64_encode(bytes);
}

}  // namespace dusklane::info::testing
