// Feeds arbitrary files to the tag-reading path of the scanner: our read
// stream under the tag library, the tag adapters, the track rules and our
// own container readers (FLAC stream info, ADTS frames, AIFF text chunks).
//
// The first byte picks what the rest is: a letter from kKinds (else any byte
// modulo their number) names the file's extension, which decides how the
// scanner reads it; 'z' instead plays the rest as a script of seeks and
// reads against our read stream and the tag library's own file stream, over
// the same bytes, and checks that both answer alike. Besides crashes, hangs
// and runaway memory, it checks that what a file yields stays within the
// tag limits and is valid UTF-8.

#include <fcntl.h>
#include <sys/mman.h>
#include <taglib/tfilestream.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

#include "media/audio_file.hpp"
#include "media/container_info.hpp"
#include "media/read_stream.hpp"
#include "media/track_reader.hpp"
#include "platform/text.hpp"
#include "selected_check.hpp"

namespace {

using namespace dusklane;
using namespace dusklane::media;

[[noreturn]] void broken() { std::abort(); }

constexpr std::string_view kKinds = "abcdefghi";
constexpr std::array<std::string_view, 9> kExtensions{"mp3", "flac", "wav", "aif", "aiff", "m4a", "aac", "ogg", "opus"};
static_assert(kExtensions.size() == kKinds.size());
constexpr char kStreamScript = 'z';

// The input lives in one memory file, reached through a link per extension
// in a private folder, so each run writes no disk.
class InputFile {
 public:
  InputFile() : fd_(::memfd_create("tags-fuzz-input", MFD_CLOEXEC)) {
    if (fd_ < 0) broken();
    std::string folder = (std::filesystem::temp_directory_path() / "tags-fuzz-XXXXXX").string();
    if (!::mkdtemp(folder.data())) broken();
    folder_ = folder;
    const std::string target = "/proc/self/fd/" + std::to_string(fd_);
    for (std::string_view extension : kExtensions) {
      if (::symlink(target.c_str(), path(extension).c_str()) != 0) broken();
    }
  }
  ~InputFile() {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  // libFuzzer's time-out alarm may interrupt these calls; they are retried.
  void set(const std::uint8_t* data, std::size_t size) {
    if (!truncate_to(0) || !truncate_to(size)) broken();
    for (std::size_t done = 0; done < size;) {
      const ssize_t put = ::pwrite(fd_, data + done, size - done, static_cast<off_t>(done));
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) broken();
      done += static_cast<std::size_t>(put);
    }
  }
  std::string path(std::string_view extension) const { return folder_ + "/input." + std::string(extension); }

 private:
  bool truncate_to(std::size_t size) {
    int result;
    do {
      result = ::ftruncate(fd_, static_cast<off_t>(size));
    } while (result != 0 && errno == EINTR);
    return result == 0;
  }

  int fd_;
  std::string folder_;
};

InputFile& input() {
  static InputFile file;
  return file;
}

void check_text(std::string_view text) {
  if (text.size() > kMaxTagTextBytes || !text::is_valid_utf8(text)) broken();
}

void check_tags(const std::string& path) {
  Result<AudioFile> audio = AudioFile::open(path, AudioFile::Access::read_only);
  if (!audio) return;
  for (const auto& tag : audio->tags()) {
    const TagView view = tag->read();
    for (const TagItem& item : view.items) {
      if (item.text) check_text(*item.text);
    }
  }
}

void check_track(const std::string& path) {
  const FileTrack track = read_track(path);
  for (const std::optional<std::string>* field : {&track.artist, &track.album, &track.album_artist, &track.genre}) {
    if (*field) check_text(**field);
  }
  check_text(track.title);
  if (track.source_tags.size() > kMaxTagValues) broken();
  for (const std::string& tag : track.source_tags) check_text(tag);
}

void check_container_readers(const std::string& path) {
  if (std::optional<AiffText> aiff = read_aiff_text(path)) {
    if (aiff->name) check_text(*aiff->name);
    if (aiff->author) check_text(*aiff->author);
  }
  if (std::optional<AdtsInfo> adts = read_adts_info(path); adts && adts->sample_rate == 0) broken();
  (void)read_flac_stream_info(path);
}

std::int64_t take_int64(const std::uint8_t*& data, std::size_t& size) {
  std::uint64_t value = 0;
  for (int i = 0; i < 8 && size > 0; ++i, ++data, --size) value = (value << 8) | *data;
  return static_cast<std::int64_t>(value);
}

// Seeks and reads, nine bytes each: the operation, then a big-endian number.
// Both streams read the same bytes, so every answer must be the same. Seeks
// to beyond 1 TiB are left out: the file stream then meets the file
// system's own size limit, which differs from one file system to another.
void check_stream_script(const std::uint8_t* data, std::size_t size) {
  input().set(data, size);
  ReadStream ours(input().path(kExtensions[0]));
  TagLib::FileStream theirs(input().path(kExtensions[0]).c_str(), true);
  if (!ours.isOpen() || !theirs.isOpen()) broken();
  if (ours.length() != theirs.length()) broken();
  constexpr long kFarthest = 1L << 40;
  for (int step = 0; step < 64 && size > 0; ++step) {
    const std::uint8_t op = *data++;
    --size;
    const std::int64_t value = take_int64(data, size);
    if (op % 4 == 3) {
      const unsigned long length = static_cast<unsigned long>(value) %
                                   (static_cast<unsigned long>(ours.length()) + 70000);
      if (ours.readBlock(length) != theirs.readBlock(length)) broken();
    } else {
      const auto position = static_cast<TagLib::IOStream::Position>(op % 4);
      const long base = position == TagLib::IOStream::Beginning ? 0
                        : position == TagLib::IOStream::Current ? ours.tell()
                                                                : ours.length();
      long target = 0;
      if (!__builtin_add_overflow(base, value, &target) && target > kFarthest) continue;
      ours.seek(static_cast<long>(value), position);
      theirs.seek(static_cast<long>(value), position);
    }
    if (ours.tell() != theirs.tell()) broken();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  if (data[0] == kStreamScript) {
    check_stream_script(data + 1, size - 1);
    return 0;
  }
  const std::size_t kind = fuzz::selected_kind(kKinds, data[0]);
  input().set(data + 1, size - 1);
  const std::string path = input().path(kExtensions[kind]);
  check_tags(path);
  check_track(path);
  check_container_readers(path);
  return 0;
}
