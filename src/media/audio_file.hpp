#pragma once

// One audio file opened with the tag library, its kind decided by the file
// name's extension alone, with its tags in file order and its properties.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "media/tag_access.hpp"
#include "platform/error.hpp"

namespace TagLib {
class File;
class IOStream;
}  // namespace TagLib

namespace dusklane::media {

enum class FileKind { mpeg, flac, wav, aiff, mp4, aac, ogg_vorbis, ogg_opus };

// The extension of the last path component ("MP3" for "Song.MP3"); nothing
// when the name has none. A leading dot does not start an extension.
std::optional<std::string_view> path_extension(std::string_view path);
// The last path component without its extension.
std::string_view path_stem(std::string_view path);

std::optional<FileKind> file_kind_for_extension(std::string_view extension);
TagKind primary_tag_kind(FileKind kind);

// What the file's headers say of its audio, where it makes sense: a length
// the file's size cannot hold or a sample rate no audio has is left out.
struct AudioProperties {
  std::optional<std::uint64_t> duration_seconds;
  std::optional<std::uint32_t> sample_rate;
  std::optional<std::uint8_t> bit_depth;
};

// Sample rates audio is recorded at, in Hz.
inline constexpr std::uint32_t kMinSampleRate = 1000;
inline constexpr std::uint32_t kMaxSampleRate = 768000;
bool plausible_sample_rate(std::uint32_t hertz);

class AudioFile {
 public:
  enum class Access { read_only, read_write };

  // Opens and reads the file. Fails when the extension names no kind, the
  // file cannot be opened, or the tag library does not accept its content.
  static Result<AudioFile> open(const std::string& path, Access access);

  AudioFile(AudioFile&&) noexcept;
  AudioFile& operator=(AudioFile&&) noexcept;
  ~AudioFile();

  FileKind kind() const { return kind_; }
  const AudioProperties& properties() const { return properties_; }

  // Every tag the file holds, in file order.
  std::vector<std::unique_ptr<TagAccess>> tags();
  // The tag to edit: the primary kind's, else the first one, else a new
  // empty tag of the primary kind.
  std::unique_ptr<TagAccess> editable_tag();

  // Writes the tags back to the file.
  Status save();

 private:
  AudioFile(std::string path, FileKind kind);
  // False when the file holds no audio stream.
  bool read_properties();

  std::string path_;
  FileKind kind_;
  std::unique_ptr<TagLib::IOStream> stream_;
  std::unique_ptr<TagLib::File> file_;
  AudioProperties properties_;
};

}  // namespace dusklane::media
