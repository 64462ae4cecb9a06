// Writing genre, BPM and source tags: round trips in every format, the items
// each format ends up with, that the audio is never touched, and refused
// and concurrent writes.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <thread>

#include "audio_fixtures.hpp"
#include "media/tag_writer.hpp"

namespace dusklane::media {
namespace {

using namespace library::testing;

// Binary mode and the stream-buffer iterator keep each byte as it is, line ends and spaces
// included, so two results can be compared as exact file contents. A file that cannot be opened
// gives an empty string, the same as an empty file.
std::string file_bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// One file per format goes through all three writers, first to set values and then to clear them.
// Since the writes build on each other, a later result also shows what an earlier one stored: the
// BPM result must still carry the genre "Jazz".
TEST(TagWriter, RoundTripsInEveryFormatWithoutTouchingTheAudio) {
  TempDir dir;
  for (Format format : all_formats()) {
    const fs::path file = make_audio(format, dir / ("t." + extension_of(format)));
    SCOPED_TRACE(file.filename().string());
    // Taken before the first write, so it is the reference both after the three values are set and
    // after they are cleared.
    const std::string audio_before = audio_md5(file);

    Result<FileTrack> genre = write_track_genre(file, "  Jazz ");
    ASSERT_TRUE(genre) << genre.error().full_text();
    EXPECT_EQ(genre->genre, "Jazz");
    Result<FileTrack> bpm = write_track_bpm(file, 96);
    ASSERT_TRUE(bpm) << bpm.error().full_text();
    EXPECT_EQ(bpm->bpm, 96);
    EXPECT_EQ(bpm->genre, "Jazz");
    // Three inputs give two tags: "Vinyl" and "vinyl-rip" both become vinyl-rip, which keeps the
    // place of its first appearance, and "cd rip" becomes cd-rip. The vinyl flag then follows from
    // the list.
    Result<FileTrack> tags = write_track_source_tags(file, {"Vinyl", "cd rip", "vinyl-rip"});
    ASSERT_TRUE(tags) << tags.error().full_text();
    EXPECT_EQ(tags->source_tags, (std::vector<std::string>{"vinyl-rip", "cd-rip"}));
    EXPECT_TRUE(tags->is_vinyl_rip);
    EXPECT_EQ(audio_md5(file), audio_before);

    // Each writer has its own value for clearing: blank text for the genre, 0 for the BPM and an
    // empty list for the source tags. All three count as successful writes.
    Result<FileTrack> cleared = write_track_genre(file, "   ");
    ASSERT_TRUE(cleared);
    EXPECT_EQ(cleared->genre, std::nullopt);
    cleared = write_track_bpm(file, 0);
    ASSERT_TRUE(cleared);
    EXPECT_EQ(cleared->bpm, std::nullopt);
    cleared = write_track_source_tags(file, {});
    ASSERT_TRUE(cleared);
    EXPECT_TRUE(cleared->source_tags.empty());
    EXPECT_FALSE(cleared->is_vinyl_rip);
    EXPECT_EQ(audio_md5(file), audio_before);
    EXPECT_EQ(cleared->duration_seconds, 1u);
  }
}

TEST(TagWriter, Id3v2ItemsAreReplacedAndSavedAsVersion24) {
  TempDir dir;
  const fs::path mp3 = make_audio(Format::mp3, dir / "a.mp3");
  // The BPM write replaces TBPM. The source-tag write removes TKWD, TXXX:Tags and TXXX:source and
  // stores its list under TXXX:TAGS, so TXXX:Media_Source is the one seeded item left as it was.
  set_id3v2(
      mp3, {{"TBPM", "120"}, {"TKWD", "live"}, {"TXXX:Tags", "x"}, {"TXXX:source", "y"}, {"TXXX:Media_Source", "web"}});
  ASSERT_TRUE(write_track_bpm(mp3, 128));
  ASSERT_TRUE(write_track_source_tags(mp3, {"cd"}));
  auto frames = id3v2_frames(mp3);
  EXPECT_EQ(frames.count("TBPM"), 1u);
  EXPECT_EQ(frames.find("TBPM")->second, "128");
  EXPECT_EQ(frames.count("TKWD"), 0u);
  EXPECT_EQ(frames.count("TXXX:Tags"), 0u);
  EXPECT_EQ(frames.count("TXXX:source"), 0u);
  EXPECT_EQ(frames.find("TXXX:TAGS")->second, "cd-rip");
  // A key spelled differently from the removed ones survives and still reads.
  EXPECT_EQ(frames.find("TXXX:Media_Source")->second, "web");
  // The reader merges both remaining items: "web" comes from TXXX:Media_Source and "cd-rip" from
  // the newly written TXXX:TAGS.
  EXPECT_EQ(read_track(mp3).source_tags, (std::vector<std::string>{"web", "cd-rip"}));
  const std::string bytes = file_bytes(mp3);
  // An ID3v2 tag starts with "ID3" and then its major version byte, here 4. The explicit length of
  // 4 makes the expected string cover that byte too.
  EXPECT_EQ(bytes.substr(0, 4), std::string("ID3\x04", 4));
  // An ID3v1 tag is a block of 128 bytes at the very end of the file that starts with "TAG", so
  // the search begins there.
  EXPECT_EQ(bytes.find("TAG", bytes.size() - 128), std::string::npos);  // no ID3v1 copy
}

TEST(TagWriter, WavAndAiffTagPlacement) {
  TempDir dir;
  // No tag at all: a new ID3v2 tag holds only the genre.
  for (Format format : {Format::wav, Format::aiff}) {
    const fs::path file = make_audio(format, dir / ("bare." + extension_of(format)));
    ASSERT_TRUE(write_track_genre(file, "Ambient"));
    auto frames = id3v2_frames(file);
    // Must be an ASSERT: the next line dereferences begin(), which needs at least one frame.
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames.begin()->second, "Ambient");
    // The trailing space matters. The tag itself also starts with "ID3", but a version byte
    // follows there, so only the four-character chunk id matches.
    EXPECT_NE(file_bytes(file).find("ID3 "), std::string::npos);  // upper-case chunk id
  }
  // Only RIFF INFO: the genre goes there; a BPM has no place and is dropped.
  const fs::path info = make_audio(Format::wav, dir / "info.wav");
  // Seeding a title gives the file an INFO list to write into, and the title read back later shows
  // that the genre write kept the existing entry.
  set_riff_info(info, {{"INAM", "Named"}});
  Result<FileTrack> genre = write_track_genre(info, "Folk");
  ASSERT_TRUE(genre);
  EXPECT_EQ(genre->title, "Named");
  EXPECT_EQ(genre->genre, "Folk");
  EXPECT_TRUE(id3v2_frames(info).empty());
  // The write reports success although nothing is stored; callers learn that the BPM was dropped
  // only from the returned track.
  Result<FileTrack> bpm = write_track_bpm(info, 100);
  ASSERT_TRUE(bpm);
  EXPECT_EQ(bpm->bpm, std::nullopt);
  // AIFF text chunks cannot be edited: the new ID3v2 tag keeps their title.
  const fs::path named = dir / "named.aiff";
  process_ffmpeg_aiff_with_text(named, "Chunk Title", "Chunk Author");
  Result<FileTrack> aiff = write_track_genre(named, "Drone");
  ASSERT_TRUE(aiff);
  EXPECT_EQ(aiff->title, "Chunk Title");
  EXPECT_EQ(aiff->artist, "Chunk Author");
  EXPECT_EQ(aiff->genre, "Drone");
}

TEST(TagWriter, RefusedWritesLeaveTheFileAsItWas) {
  TempDir dir;
  // The content stays that of an ordinary m4a file and only the name changes, so the refusal hangs
  // on the .alac extension.
  const fs::path alac = make_audio(Format::m4a, dir / "x.m4a");
  fs::rename(alac, dir / "x.alac");
  EXPECT_FALSE(write_track_genre(dir / "x.alac", "Rock"));

  const fs::path locked = make_audio(Format::flac, dir / "locked.flac");
  const std::string before = file_bytes(locked);
  fs::permissions(locked, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  // Root may write anything that is not immutable.
  const bool immutable = ::geteuid() == 0 &&
                         std::system(("chattr +i '" + locked.string() + "' 2>/dev/null").c_str()) == 0;
  if (::geteuid() == 0 && !immutable) GTEST_SKIP() << "cannot make a file unwritable for root here";
  Result<FileTrack> refused = write_track_genre(locked, "Rock");
  // The flag is lifted before any assertion, because ASSERT_FALSE can leave the test early and an
  // immutable file cannot be deleted with its directory.
  if (immutable) std::system(("chattr -i '" + locked.string() + "'").c_str());
  ASSERT_FALSE(refused);
  EXPECT_EQ(file_bytes(locked), before);
  // The two expected entries are x.alac and locked.flac; a third would be something a refused
  // write left behind.
  EXPECT_TRUE(fs::is_empty(dir.path()) || std::distance(fs::directory_iterator(dir.path()), {}) == 2);
}

// Two threads change different fields of the same file. A write that started from tags read before
// the other thread's last change would put the old value back, so both final values, "G4" and 50,
// must be present at the end.
TEST(TagWriter, ConcurrentWritesToOneFileAllLand) {
  TempDir dir;
  const fs::path file = make_audio(Format::ogg, dir / "c.ogg");
  const std::string audio_before = audio_md5(file);
  {
    // The inner scope ends the vector's life, and each jthread joins when destroyed. Without it
    // the file could be read while writes are still running.
    std::vector<std::jthread> writers;
    writers.emplace_back([&] {
      // Inside a lambda a failed ASSERT returns from the lambda only: it ends this thread's loop
      // and marks the test failed, but the other thread and the checks below still run.
      for (int i = 0; i < 5; ++i) ASSERT_TRUE(write_track_genre(file, "G" + std::to_string(i)));
    });
    writers.emplace_back([&] {
      for (int i = 1; i <= 5; ++i) ASSERT_TRUE(write_track_bpm(file, i * 10));
    });
  }
  FileTrack track = read_track(file);
  EXPECT_EQ(track.genre, "G4");
  EXPECT_EQ(track.bpm, 50);
  EXPECT_EQ(audio_md5(file), audio_before);
}

}  // namespace
}  // namespace dusklane::media
