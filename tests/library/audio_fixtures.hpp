#pragma once

// Audio files for the library tests, generated with ffmpeg on first use and
// copied per test, plus helpers that set tags through the tag library's own
// per-format interfaces (independent of the code under test).

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace dusklane::library::testing {

namespace fs = std::filesystem;

enum class Format { mp3, flac, flac24, ogg, opus, m4a, wav, aiff, aac };

// The file extension a format is written with ("mp3", "flac", ...).
std::string extension_of(Format format);
std::vector<Format> all_formats();

// A fresh folder under the build tree, removed with everything in it.
class TempDir {
 public:
  TempDir();
  // Under `base` instead of the build tree.
  explicit TempDir(const fs::path& base);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& path() const { return path_; }
  fs::path operator/(const std::string& name) const { return path_ / name; }

 private:
  fs::path path_;
};

// An untagged one-second tone in `format`, copied to `destination` (parent
// folders created).
fs::path make_audio(Format format, const fs::path& destination);

// The MD5 of the file's audio packets as ffmpeg demuxes them.
std::string audio_md5(const fs::path& file);

// An AIFF tone whose NAME and AUTH chunks hold `title` and `author`.
void process_ffmpeg_aiff_with_text(const fs::path& destination, const std::string& title, const std::string& author);

// ASCII upper case, for expected format names.
std::string text_upper(std::string text);

// Writes bytes to a file, creating parent folders.
void write_file(const fs::path& file, const std::string& bytes);

using Fields = std::vector<std::pair<std::string, std::string>>;
// ID3v2 text frames ("TIT2", "TBPM", ...), "TXXX:<description>" user text
// frames and "COMM" comments, saved as ID3v2.4 (MP3, WAV, AIFF, AAC, FLAC).
void set_id3v2(const fs::path& file, const Fields& frames);
// Vorbis comment fields (FLAC, Ogg Vorbis, Ogg Opus).
void set_xiph(const fs::path& file, const Fields& fields);
// MP4 items: "trkn"/"disk" as "n/total", "tmpo" as a number, anything else text.
void set_mp4(const fs::path& file, const Fields& items);
// APE items on an MP3 file.
void set_ape(const fs::path& file, const Fields& items);
// RIFF INFO fields of a WAV file.
void set_riff_info(const fs::path& file, const Fields& fields);

// Every ID3v2 text frame's first value, by frame id (for write checks).
std::multimap<std::string, std::string> id3v2_frames(const fs::path& file);

}  // namespace dusklane::library::testing
