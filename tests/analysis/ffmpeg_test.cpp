// Finding ffmpeg, running it under a deadline, decoding samples and the
// failure summary.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "analysis/decode.hpp"
#include "analysis/ffmpeg.hpp"
#include "analysis_fixtures.hpp"
#include "library/audio_fixtures.hpp"

namespace dusklane::analysis {
namespace {

namespace fs = std::filesystem;
using library::testing::TempDir;

// Covers the path from locating ffmpeg to usable samples: picking a binary from a candidate list,
// running it against a deadline, turning its output and exit status into floats, and reducing
// error text to one line for display. The discovery tests use small shell scripts in a temporary
// directory, and the sample tests feed hand-made bytes and statuses straight to the decoder's
// output step. The fixture tests start the real ffmpeg from PATH, so it has to be installed.
// Scripts are made executable after the writing stream has closed, because Linux refuses to
// execute a file that is still open for writing.
void write_script(const fs::path& file, const std::string& body) {
  std::ofstream(file) << "#!/bin/sh\n" << body << "\n";
  fs::permissions(file, fs::perms::owner_all);
}

// Sets PATH for one test and puts the old value back.
class ScopedPath {
 public:
  // The old value is copied in the initializer, before the body calls setenv, because the pointer
  // from getenv may no longer be valid after that. An unset PATH is held as an empty string.
  explicit ScopedPath(const std::string& value) : old_(std::getenv("PATH") ? std::getenv("PATH") : "") {
    ::setenv("PATH", value.c_str(), 1);
  }
  ~ScopedPath() { ::setenv("PATH", old_.c_str(), 1); }

 private:
  std::string old_;
};

TEST(FfmpegDiscovery, TakesTheFirstCandidateThatIsThereAsListed) {
  TempDir dir;
  const std::string homebrew = (dir / "homebrew-ffmpeg").string();
  const std::string local = (dir / "local-ffmpeg").string();
  const std::string as_dir = (dir / "dir-ffmpeg").string();
  // Never started: a program that would fail is still found.
  write_script(local, "exit 3");
  // A directory serves as a candidate to show that the lookup asks whether the path exists, not
  // what kind of entry it is.
  fs::create_directory(as_dir);

  // The homebrew script does not exist yet, so the second entry wins. Creating it below flips the
  // answer, which shows that list order decides.
  EXPECT_EQ(resolve_ffmpeg_binary({homebrew, local, "/nonexistent/ffmpeg"}), local);
  write_script(homebrew, "exit 3");
  EXPECT_EQ(resolve_ffmpeg_binary({homebrew, local}), homebrew);
  EXPECT_EQ(resolve_ffmpeg_binary({"/nonexistent/ffmpeg", as_dir}), as_dir);
  EXPECT_EQ(resolve_ffmpeg_binary({"/nonexistent/a", "/nonexistent/b"}), std::nullopt);
}

TEST(FfmpegDiscovery, ABareNameCountsWhenItStartsWhateverItsExitStatus) {
  TempDir dir;
  write_script(dir / "ffmpeg", "exit 1");
  // PATH holds nothing but the temporary directory, so an installed ffmpeg cannot answer. The
  // script still runs because its interpreter is given as an absolute path. Being declared after
  // `dir`, this restores PATH before the directory goes away.
  ScopedPath path(dir.path().string());
  EXPECT_EQ(resolve_ffmpeg_binary({"/nonexistent/ffmpeg", "ffmpeg"}), "ffmpeg");
  EXPECT_EQ(resolve_ffmpeg_binary({"no-such-ffmpeg-here"}), std::nullopt);
}

TEST(FailureSummary, KeepsOneLineOrNamesDamage) {
  struct Case {
    std::string text;
    std::string bpm;
    std::string loudness;
  };
  // Damage phrases match in any letter case and win over the line itself. Other text gives its
  // first non-blank line, trimmed of spaces and carriage returns. The two expected columns differ
  // just where the text is blank and the caller's fallback is used.
  const std::vector<Case> cases{
      {"\n  Foo: INVALID DATA FOUND when processing input\n", "File appears corrupted or incomplete.",
       "File appears corrupted or incomplete."},
      {"x: cannot determine format of input stream", "File appears corrupted or incomplete.",
       "File appears corrupted or incomplete."},
      {"Error while decoding stream #0:0", "File appears corrupted or incomplete.",
       "File appears corrupted or incomplete."},
      {"unexpected End Of File", "File appears corrupted or incomplete.", "File appears corrupted or incomplete."},
      {"[mov] moov atom not found", "File appears corrupted or incomplete.", "File appears corrupted or incomplete."},
      {"\r\n  \n  first line  \r\nsecond line", "first line", "first line"},
      {"", "BPM analysis failed.", "FFmpeg analysis failed."},
      {" \n\t\n", "BPM analysis failed.", "FFmpeg analysis failed."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(summarize_analysis_error(c.text, kBpmFailureFallback), c.bpm) << c.text;
    EXPECT_EQ(summarize_analysis_error(c.text, kLoudnessFailureFallback), c.loudness) << c.text;
  }
}

std::string float_bytes(const std::vector<float>& values) {
  std::string bytes(values.size() * 4, '\0');
  // Copies the floats in host byte order, four bytes each, the layout the decoder's output is read
  // back in.
  std::memcpy(bytes.data(), values.data(), bytes.size());
  return bytes;
}

process::ExitStatus exited(int code) { return process::ExitStatus{code, std::nullopt}; }

TEST(DecodedSamples, NeedTwelveSecondsAndKeepOnlyFiniteValues) {
  struct Case {
    std::size_t bytes;
    std::optional<std::size_t> samples;
  };
  // Twelve seconds at 11025 Hz are 132300 samples, or 529200 bytes. 529196 is one sample short and
  // fails, while the three stray bytes of 529203 are dropped.
  for (const Case& c :
       std::vector<Case>{{529196, std::nullopt}, {529200, 132300}, {529203, 132300}, {0, std::nullopt}}) {
    const std::string out(c.bytes, '\0');
    auto samples = decoded_samples_from_output(exited(0), out, "");
    if (!c.samples) {
      ASSERT_FALSE(samples) << c.bytes;
      EXPECT_EQ(error_text(samples.error()), kNotEnoughAudio);
    } else {
      ASSERT_TRUE(samples) << c.bytes;
      EXPECT_EQ(samples->size(), *c.samples);
    }
  }

  // Starts from exactly the minimum length and spoils two values. The 132298 that remain still
  // pass, so the minimum applies to the bytes received, before non-finite values are removed. The
  // survivors close up in order, which puts 0.5 first.
  std::vector<float> values(132300, 0.25f);
  values[0] = std::numeric_limits<float>::quiet_NaN();
  values[1] = -std::numeric_limits<float>::infinity();
  values[2] = 0.5f;
  auto samples = decoded_samples_from_output(exited(0), float_bytes(values), "");
  ASSERT_TRUE(samples);
  ASSERT_EQ(samples->size(), 132298u);
  EXPECT_EQ((*samples)[0], 0.5f);
  EXPECT_EQ((*samples)[1], 0.25f);
}

TEST(DecodedSamples, AFailedRunFailsWithItsWholeErrorOutput) {
  // Enough bytes for success, so each failure below comes from the exit status or the error text.
  // That text is trimmed at its ends but keeps its inner lines, and blank text gives way to the
  // fixed message.
  const std::string enough(529200, '\0');
  struct Case {
    process::ExitStatus status;
    std::string err;
    std::string message;
  };
  const std::vector<Case> cases{
      {exited(1), "  first problem\nsecond problem\n", "first problem\nsecond problem"},
      {exited(1), "", std::string(kNonZeroExit)},
      {process::ExitStatus{std::nullopt, SIGKILL}, " \n", std::string(kNonZeroExit)},
      // A damage line fails the run even when ffmpeg exited with 0.
      {exited(0), "[aac] Error while decoding stream #0:0: Invalid data\n",
       "[aac] Error while decoding stream #0:0: Invalid data"},
  };
  for (const Case& c : cases) {
    auto samples = decoded_samples_from_output(c.status, enough, c.err);
    ASSERT_FALSE(samples) << c.err;
    EXPECT_EQ(error_text(samples.error()), c.message);
  }
}

class DecodeFiles : public ::testing::Test {
 protected:
  Result<std::vector<float>> decode(const fs::path& file, std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    // The file's path is also passed as the label for error messages. The limit goes in twice:
    // added to the clock as the deadline, and by itself for the wording of a timeout.
    return decode_audio_samples("ffmpeg", file.string(), file.string(), Clock::now() + limit, limit);
  }
  TempDir dir_;
};

TEST_F(DecodeFiles, DecodesTheFirst75SecondsToMonoAt11025Hz) {
  // Five seconds more than the cut-off, in stereo and at four times the target rate, so the length
  // limit, the downmix and the resampling all have work to do. The exact count is 826875.
  const auto file = testing::make_from_source(dir_ / "long.flac", "sine=f=440:r=44100", 80, "pan=stereo|c0=c0|c1=c0");
  auto samples = decode(file);
  ASSERT_TRUE(samples) << error_text(samples.error());
  EXPECT_EQ(samples->size(), 75u * 11025u);
}

TEST_F(DecodeFiles, ReadsAnM4aWhoseIndexIsAtTheEnd) {
  // ffmpeg's mp4 muxer writes the index last; from a file (not a pipe) it decodes.
  const auto file = testing::make_click_track(dir_ / "index-last.m4a", 120, 14);
  auto samples = decode(file);
  ASSERT_TRUE(samples) << error_text(samples.error());
  EXPECT_GE(samples->size(), kMinimumDecodedBytes / 4);
}

TEST_F(DecodeFiles, ReportsShortDamagedAndUnstartableInput) {
  const auto short_file = testing::make_click_track(dir_ / "short.wav", 120, 5);
  auto too_short = decode(short_file);
  ASSERT_FALSE(too_short);
  EXPECT_EQ(error_text(too_short.error()), kNotEnoughAudio);

  const fs::path garbage = dir_ / "garbage.m4a";
  std::ofstream(garbage) << std::string(4096, 'x');
  auto damaged = decode(garbage);
  ASSERT_FALSE(damaged);
  EXPECT_EQ(summarize_analysis_error(error_text(damaged.error()), kBpmFailureFallback),
            "File appears corrupted or incomplete.");

  // The input exists, so the launch is what fails. The label "my track" differs from the path to
  // show which of the two the message uses.
  auto unstartable = decode_audio_samples("/nonexistent/ffmpeg", short_file.string(), "my track",
                                          Clock::now() + std::chrono::seconds(5), std::chrono::seconds(5));
  ASSERT_FALSE(unstartable);
  EXPECT_EQ(error_text(unstartable.error()), "Failed to launch FFmpeg for my track");
  EXPECT_EQ(unstartable.error().cause(), ErrorCause::os);
}

TEST_F(DecodeFiles, AnFfmpegThatHangsIsKilledAtTheDeadline) {
  // ffmpeg opening a FIFO nobody writes to waits for ever.
  const fs::path fifo = dir_ / "stuck.mp3";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The limit of 300 ms is worded as 0.3 seconds, whereas whole seconds are printed without a
  // decimal.
  auto samples = decode(fifo, std::chrono::milliseconds(300));
  ASSERT_FALSE(samples);
  EXPECT_EQ(error_text(samples.error()), "FFmpeg did not finish within 0.3 seconds");
}

TEST(RunFfmpeg, ADeadlineAlreadyPastStartsNothing) {
  TempDir dir;
  const fs::path marker = dir / "started";
  // If the command were started, touch would create the marker, so its absence shows that the
  // deadline is checked before launching.
  process::Command command{.argv = {"touch", marker.string()}};
  // The deadline lies one second back while the limit is two seconds. The message quotes the
  // limit, not the time that passed.
  auto output = run_ffmpeg(std::move(command), "x", Clock::now() - std::chrono::seconds(1), std::chrono::seconds(2));
  ASSERT_FALSE(output);
  EXPECT_EQ(error_text(output.error()), "FFmpeg did not finish within 2 seconds");
  EXPECT_FALSE(fs::exists(marker));
}

}  // namespace
}  // namespace dusklane::analysis
