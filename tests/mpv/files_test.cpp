// What may go into the playlist file, and which local files the player may
// be given.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "fakes/player_fixtures.hpp"
#include "mpv/files.hpp"

namespace dusklane::mpv {
namespace {

// Checks two gates with tables of cases: one decides whether a source string can stand as a line
// of the playlist file, the other whether a path may be given to the player as local audio. The
// first is pure string work. The second builds a plain file, two symlinks and a FIFO in a
// temporary directory and compares error texts, an empty text standing for acceptance.
TEST(PlaylistFile, CarriesOnlySourcesThePlayerReadsBackUnchanged) {
  struct Case {
    const char* source;
    bool fits;
  };
  const Case cases[] = {
      {"/music/a.flac", true},
      {"/music/a b/c #1.flac", true},
      {"https://music.example/api/stream/1", true},
      {"/music/a\nb.flac", false},  // would be two lines
      {"/music/a\rb.flac", false},
      {"/music/a.flac ", false},  // the player strips the line
      {"/music/a.flac\t", false},
      {" /music/a.flac", false},
      {"#a.flac", false},  // a comment line
      {"", false},         // skipped as an empty line
  };
  for (const auto& c : cases) EXPECT_EQ(fits_playlist_file(c.source), c.fits) << c.source;
}

TEST(LocalAudioFile, OnlyAbsolutePathsToRegularFiles) {
  fakes::TempDir dir;
  const auto file = dir / "a.wav";
  std::ofstream(file) << "RIFF";
  std::filesystem::create_symlink(file, dir / "link.wav");
  std::filesystem::create_symlink("/dev/zero", dir / "zero.wav");
  // Opening a FIFO for plain reading blocks until a writer comes, so a check that simply opened
  // the path would hang here.
  ASSERT_EQ(::mkfifo((dir / "fifo.wav").c_str(), 0600), 0);
  struct Case {
    std::string path;
    const char* error;  // empty: accepted
  };
  // The two /proc rows look like regular files to stat, yet must be refused, so a test of the file
  // type alone does not pass this table.
  const Case cases[] = {
      {file.string(), ""},
      {(dir / "link.wav").string(), ""},
      {(dir / "missing.wav").string(), "Audio file does not exist"},
      {std::filesystem::relative(file).string(), "Audio file path must be absolute"},
      {dir.path().string(), "Audio file is a directory"},
      {"/dev/zero", "Audio file is not a regular file"},
      {(dir / "zero.wav").string(), "Audio file is not a regular file"},
      {(dir / "fifo.wav").string(), "Audio file is not a regular file"},
      {"/proc/self/environ", "Audio file is not a regular file"},
      {"/proc/version", "Audio file is not a regular file"},
  };
  for (const auto& c : cases) {
    auto checked = check_local_audio_file(c.path);
    EXPECT_EQ(checked ? std::string() : error_text(checked.error()), c.error) << c.path;
  }
}

}  // namespace
}  // namespace dusklane::mpv
