// Tempo runs over server tracks against the fake library server: the fetch
// and its failure classes, streaming into ffmpeg, the temporary download for
// containers that need seeking, a run stopped by a server-wide failure, and
// streams that stall or break off.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>
#include <cstdlib>
#include <string>
#include <vector>

#include "analysis/decode.hpp"
#include "analysis/remote_bpm_run.hpp"
#include "analysis/remote_download.hpp"
#include "analysis/remote_fetch.hpp"
#include "analysis_fixtures.hpp"
#include "db/analysis.hpp"
#include "db/store_fixture.hpp"
#include "fakes/server/fake_server_library.hpp"
#include "platform/unique_fd.hpp"

namespace dusklane::analysis {
namespace {

namespace fs = std::filesystem;
using fakes::Delivery;
using fakes::FakeLibraryServer;
using fakes::FakeServerLibrary;
using fakes::Knob;
using fakes::Reply;
using testing::EventRecorder;
using Kind = RemoteFetchFailureKind;

// The served audio: album n streams kAudio[n % 3].
struct ServedTrack {
  const char* name;
  double bpm;
};
// Album n serves entry n % 3: albums 0 and 3 carry the 120 BPM click, albums 1 and 4 the 90 BPM
// one, and albums 2 and 5 the M4A at 100. The tests pick an album by the container and tempo they
// need.
constexpr ServedTrack kAudio[] = {{"click-120.mp3", 120}, {"click-90.mp3", 90}, {"click-100.m4a", 100}};

// The audio is encoded once for the suite, while each test gets its own server, library and store.
// The suite setup has to fill audio_ before any fixture object exists, because the initializer of
// library_ dereferences it.
class RemoteTest : public db::testing::StoreTest {
 protected:
  static void SetUpTestSuite() {
    audio_dir_ = new db::testing::TempFolder();
    audio_ = new std::vector<fs::path>();
    for (const ServedTrack& track : kAudio) {
      // An M4A written to a file keeps its index at the end; with a little
      // noise it is too large for ffmpeg to read from a pipe.
      const std::string beat = std::to_string(60.0 / track.bpm);
      // beat is the click spacing in seconds: 60 / 120 = 0.5, 60 / 90 = 0.666667, 60 / 100 = 0.6.
      // A 1 kHz sine at 0.8 sounds for the first 0.02 s of each beat, and the random term adds
      // noise of at most 0.025 either way. The commas are escaped because ffmpeg would otherwise
      // read them as filter separators.
      audio_->push_back(testing::make_from_source(audio_dir_->path() / track.name,
                                                  "aevalsrc=exprs='if(lt(mod(t\\," + beat +
                                                      ")\\,0.02)\\,0.8*sin(2*PI*1000*t)\\,0)"
                                                      "+0.05*(random(0)-0.5)':s=44100",
                                                  14));
    }
  }
  static void TearDownTestSuite() {
    delete audio_;
    delete audio_dir_;
  }

  void SetUp() override {
    init();
    // Temporary downloads land where the test can look for leftovers.
    temp_ = folder_.path() / "tmp";
    // The folder must exist before TMPDIR names it, and leftovers() would throw when iterating a
    // missing directory.
    fs::create_directories(temp_);
    // The value is copied into a string before setenv runs, since changing the variable may
    // invalidate the pointer from getenv. An empty optional records that the variable was not set
    // at all, which is different from set but empty.
    if (const char* outer = std::getenv("TMPDIR")) outer_temp_ = outer;
    ::setenv("TMPDIR", temp_.c_str(), 1);
    // Two workers let two streams be in flight at once. The test of a server-wide failure relies
    // on this: tracks 0 and 1 start while 2 and 3 still wait.
    options_.max_workers = 2;
  }
  void TearDown() override {
    // The environment belongs to the whole process, so without this step later tests would inherit
    // a TMPDIR inside this test's folder.
    if (outer_temp_) {
      ::setenv("TMPDIR", outer_temp_->c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
  }

  static std::string id(std::size_t album) { return FakeServerLibrary::track_id(album, 0); }
  static std::string reference(std::size_t album) { return "tessan-track:" + id(album); }
  static std::string stream_path(std::size_t album) { return "/api/stream/" + id(album); }
  // The reference is the key under which results are stored and logged; the URL is used only for
  // fetching. The query string is not part of the path the server records or matches knobs
  // against, so stream_path() alone works for both.
  RemoteTrackSource source(std::size_t album) const {
    return {reference(album), server_.origin() + stream_path(album) + "?quality=original"};
  }
  std::vector<RemoteTrackSource> sources(std::size_t count) const {
    std::vector<RemoteTrackSource> list;
    for (std::size_t album = 0; album < count; ++album) list.push_back(source(album));
    return list;
  }
  RemoteHttpContext context() const { return MUST(remote_http_context(server_.authorization())); }

  // Counts in a copy of the server's request list, by exact path. A track that is streamed and
  // then downloaded counts twice.
  std::size_t requests_to(const std::string& path) const {
    const auto requests = server_.requests();
    return static_cast<std::size_t>(
        std::count_if(requests.begin(), requests.end(), [&](const auto& r) { return r.path == path; }));
  }
  std::vector<std::string> leftovers() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(temp_)) names.push_back(entry.path().filename().string());
    return names;
  }
  // The authorization goes in as a raw string, so the run validates it itself; context() is for
  // the tests that call the fetch and download functions directly.
  Result<BpmAnalysisSummary> run(const std::vector<RemoteTrackSource>& tracks) {
    return analyze_remote_tracks(db(), tracks, server_.authorization(), events_.sink(), options_);
  }
  std::vector<BpmAnalysisResult> stored() { return MUST(db::list_track_bpm_analysis_results(db())); }
  // The setting tells a completed run from a stopped one: it is there after a run in which single
  // tracks failed, and absent after a run that returned an error.
  bool run_recorded() { return count_of("SELECT COUNT(*) FROM settings WHERE key = 'last_bpm_analysis_at'") == 1; }

  static db::testing::TempFolder* audio_dir_;
  static std::vector<fs::path>* audio_;
  // Declaration order matters here: library_ is constructed from server_, so the server has to
  // come first.
  FakeLibraryServer server_;
  FakeServerLibrary library_{server_, {.albums = 6, .tracks_per_album = 1}, *audio_};
  fs::path temp_;
  std::optional<std::string> outer_temp_;
  RunOptions options_;
  EventRecorder events_;
};
db::testing::TempFolder* RemoteTest::audio_dir_ = nullptr;
std::vector<fs::path>* RemoteTest::audio_ = nullptr;

TEST(RemoteContext, RefusesAuthorizationValuesThatCannotBeSent) {
  // A value of nothing but blanks counts as missing and gets a different message from one with
  // forbidden characters.
  EXPECT_EQ(error_text(remote_http_context(" \t").error()),
            "Tessan backend authorization is required for BPM analysis");
  // The three values put a line feed in the middle, a carriage return at the end, and DEL, which
  // lies above the printable range and would slip past a check for codes below 32 alone.
  for (const char* value : {"Basic abc\ndef", "Basic abc\r", "Basic \x7f"}) {
    EXPECT_EQ(error_text(remote_http_context(value).error()),
              "Tessan backend authorization contains invalid HTTP header characters");
  }
  // A tab inside the value is legal in an HTTP header, so a check that refuses every control
  // character would be too strict.
  EXPECT_TRUE(remote_http_context("Basic\tabc"));
}

TEST(RemoteContext, RetryAfterIsShownOnlyForWholeSeconds) {
  struct Case {
    std::optional<std::string_view> header;
    std::string suffix;
  };
  // Whole seconds are clamped to 1 through 3600 after blanks are trimmed: 0 becomes 1, 7200
  // becomes 3600, and a number too long for an integer also lands on 3600 instead of being
  // dropped. Dates, negative numbers and values with control characters give no suffix.
  const std::vector<Case> cases{
      {std::nullopt, ""},
      {"0", " (Retry-After=1)"},
      {" 30\t", " (Retry-After=30)"},
      {"7200", " (Retry-After=3600)"},
      {"99999999999999999999999", " (Retry-After=3600)"},
      {"Wed, 21 Oct 2026 07:28:00 GMT", ""},
      {"-5", ""},
      {"12\x01", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(retry_after_suffix(c.header), c.suffix) << c.header.value_or("(none)");
}

TEST(RemoteDecoding, FfmpegReadsOnlyItsStandardInput) {
  const auto args = stream_decode_arguments("/usr/bin/ffmpeg");
  // The whitelist limits the protocols ffmpeg may open, so input that names other files or URLs
  // cannot make it read them. The position is asserted before the next element is read, because an
  // absent option would leave the iterator at the end.
  const auto whitelist = std::find(args.begin(), args.end(), "-protocol_whitelist");
  ASSERT_NE(whitelist, args.end());
  EXPECT_EQ(*(whitelist + 1), "pipe");
  EXPECT_EQ(*(std::find(args.begin(), args.end(), "-i") + 1), "pipe:0");
}

// An exception on the feeding thread must end only the feed: the step then
// fails with its own text, and the owned input is closed for ffmpeg.
TEST(RemoteFeeder, AnExceptionEndsOnlyTheFeed) {
  // The same feed runs once ending normally and once throwing; the pipe must be closed in both
  // cases, and only the throw may set the stop flag.
  for (const bool throws : {false, true}) {
    bool stopped = false;
    int pipe_ends[2];
    ASSERT_EQ(::pipe(pipe_ends), 0);
    UniqueFd read_end(pipe_ends[0]), write_end(pipe_ends[1]);
    // The closure owns the write end by move capture, so destroying the closure is what closes the
    // pipe. The outer write_end no longer holds the descriptor after the move.
    std::jthread feeder = start_guarded_feeder(
        [throws, input = std::move(write_end)] {
          if (throws) throw std::runtime_error("feeding broke");
        },
        stopped);
    // The flag is a plain bool, so it may be read only after the join, which orders the thread's
    // write before the check.
    feeder.join();
    EXPECT_EQ(stopped, throws);
    char byte;
    // Reading returns 0 only when no write end is open any more, which is the end of input that
    // ffmpeg waits for.
    EXPECT_EQ(::read(read_end.get(), &byte, 1), 0) << "the feeder's input end stays open";
  }
}

TEST_F(RemoteTest, AddressesWithCredentialsOrOtherSchemesAreRefusedBeforeAnyRequest) {
  const std::string origin = server_.origin();
  // Cutting off the scheme leaves host and port, so each case can put user information or another
  // scheme in front of the real server's address.
  const std::string host_port = origin.substr(std::string("http://").size());
  struct Case {
    std::string address;
    std::string refusal;
  };
  const std::vector<Case> cases{
      {"http://listener:secret@" + host_port + "/api/stream/x", "Backend BPM source URLs must not contain credentials"},
      {"http://@" + host_port + "/api/stream/x", "Backend BPM source URLs must not contain credentials"},
      {"http://[bad/api/stream/x", "Backend BPM source is not a valid URL"},
      {"ftp://" + host_port + "/x", "Backend BPM sources must use HTTP or HTTPS"},
      {"file:///etc/passwd", "Backend BPM sources must use HTTP or HTTPS"},
  };
  for (const Case& c : cases) {
    auto fetched = fetch_remote_audio(context(), c.address, "tessan-track:x", Clock::now() + std::chrono::seconds(5));
    ASSERT_FALSE(fetched) << c.address;
    EXPECT_EQ(
        fetched.error(),
        (RemoteFetchError{"Backend configuration error: stream request for tessan-track:x was invalid: " + c.refusal,
                          Kind::configuration}));
    // The password never appears in what the user is shown.
    EXPECT_EQ(fetched.error().message.find("secret"), std::string::npos);
  }
  // The http cases point at the running server, so an empty request list shows that the refusal
  // came before any connection was used.
  EXPECT_TRUE(server_.requests().empty());
}

TEST_F(RemoteTest, FailedAnswersAreClassedByWhatTheyMeanForTheRun) {
  struct Case {
    Knob knob;
    RemoteFetchError expected;
  };
  const std::string track = "Backend stream request for tessan-track:t00000 failed with HTTP ";
  // 404 and 500 are blamed on the one track, 401 on the credentials, and 403 and 421 on the
  // configuration. A 429 is throttling whether or not its Retry-After can be shown: "0" is printed
  // as 1, while a date leaves the message without a suffix.
  const std::vector<Case> cases{
      {Knob::error(404, "Track not found"), {track + "404", Kind::track}},
      {Knob::error(500, "boom"), {track + "500", Kind::track}},
      {Knob::error(401, "Unauthorized"), {track + "401", Kind::authentication}},
      {Knob::error(403, "Forbidden"), {track + "403 (backend configuration)", Kind::configuration}},
      {Knob::error(421, "Misdirected"), {track + "421 (backend configuration)", Kind::configuration}},
      {Knob::error(429, "Slow down", {}, "0"), {track + "429 (Retry-After=1)", Kind::throttled}},
      {Knob::error(429, "Slow down", {}, "Wed, 21 Oct 2026 07:28:00 GMT"), {track + "429", Kind::throttled}},
      {Knob::redirect(server_.origin() + "/elsewhere"),
       {"Backend configuration error: stream request for tessan-track:t00000 returned HTTP 302 redirect, which was "
        "refused to protect its authorization credentials",
        Kind::configuration}},
  };
  for (const Case& c : cases) {
    // All cases share one path, so each knob has to replace the one before it.
    server_.set_knob(stream_path(0), c.knob);
    auto fetched = fetch_remote_audio(context(), source(0).stream_url, reference(0),
                                      Clock::now() + std::chrono::seconds(10));
    ASSERT_FALSE(fetched);
    EXPECT_EQ(fetched.error(), c.expected);
  }
  // The redirect target lies on the same origin and is still not followed, so the refusal does not
  // depend on where the redirect leads.
  EXPECT_EQ(requests_to("/elsewhere"), 0u);

  server_.clear_knob(stream_path(0));
  // The deadline has already passed when the call begins, so even a healthy stream ends as a
  // timeout, classed as a transport failure.
  auto fetched = fetch_remote_audio(context(), source(0).stream_url, reference(0), Clock::now());
  EXPECT_EQ(fetched.error(),
            (RemoteFetchError{"Backend stream request for tessan-track:t00000 timed out", Kind::transport}));
  // The stream request carries the user's credentials.
  const auto requests = server_.requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.back().header("Authorization"), server_.authorization());
}

TEST_F(RemoteTest, StreamedTracksAreAnalysedAndKeyedByTheirReference) {
  auto summary = run(sources(2));
  ASSERT_TRUE(summary) << error_text(summary.error());
  EXPECT_EQ(summary->analyzed, 2u);
  // Two workers may finish in either order, so the pairs are sorted by reference before they are
  // compared.
  std::vector<std::pair<std::string, std::int64_t>> detected = summary->detected;
  std::sort(detected.begin(), detected.end());
  EXPECT_EQ(detected, (std::vector<std::pair<std::string, std::int64_t>>{{reference(0), 120}, {reference(1), 90}}));

  auto records = stored();
  ASSERT_EQ(records.size(), 2u);
  for (const BpmAnalysisResult& record : records) EXPECT_EQ(record.analysis_version, 1);
  // A server track has no local file to take a size or modification time from, so both columns
  // hold 0.
  EXPECT_EQ(count_of("SELECT COUNT(*) FROM track_bpm_analysis WHERE file_size = 0 AND file_modified_at = 0"), 2);
  EXPECT_TRUE(run_recorded());

  const auto lines = events_.lines(kBpmLogEvent);
  ASSERT_FALSE(lines.empty());
  // Finding the text at position 0 is a prefix test; it leaves the ffmpeg path and worker count
  // that follow unchecked.
  EXPECT_EQ(lines.front().rfind("Starting BPM analysis for 2 tracks using ", 0), 0u) << lines.front();
  EXPECT_EQ(lines.back(), "BPM analysis finished. 2 analyzed, 0 already fresh, 0 missing, 0 failed.");
  // Streamed once each; nothing was downloaded.
  EXPECT_EQ(requests_to(stream_path(0)), 1u);
  EXPECT_EQ(requests_to(stream_path(1)), 1u);
  EXPECT_TRUE(leftovers().empty());
}

TEST_F(RemoteTest, AContainerThatNeedsSeekingIsDownloadedAndTheFileRemoved) {
  // Album 2 is 2 % 3 = 2, the M4A, so its first decode through the pipe cannot succeed and the run
  // has to fall back to a file.
  auto summary = run({source(2)});
  ASSERT_TRUE(summary) << error_text(summary.error());
  EXPECT_EQ(summary->detected, (std::vector<std::pair<std::string, std::int64_t>>{{reference(2), 100}}));
  // Streamed, then fetched again for the download.
  EXPECT_EQ(requests_to(stream_path(2)), 2u);
  // The text after the check is evaluated only on failure, so front() is not called on an empty
  // list.
  EXPECT_TRUE(leftovers().empty()) << leftovers().front();
}

TEST_F(RemoteTest, ADownloadIsPrivateBoundedAndGoneWhenDropped) {
  // The body is 1.5 MiB, above the 1 MiB limit passed further down and below the default of 512
  // MiB, so one address serves both the accepted and the refused download.
  const std::string body(1536 * 1024, 'x');
  server_.on("GET", "/big", Reply{200, body, "audio/mpeg"});
  const std::atomic<bool> running{false};
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  {
    // The returned object owns the file on disk. The surrounding block ends its life, so the check
    // after the block sees the folder as it is once the owner is gone.
    auto file = download_remote_audio(context(), server_.origin() + "/big", "tessan-track:big", running, deadline);
    ASSERT_TRUE(file) << file.error().message;
    EXPECT_EQ(file->path().parent_path(), temp_);
    EXPECT_EQ(file->path().filename().string().rfind("tessan-bpm-remote-", 0), 0u);
    struct stat info {};
    ASSERT_EQ(::stat(file->path().c_str(), &info), 0);
    // The mask drops the file type bits and keeps the permissions; 0600 leaves the file readable
    // and writable by its owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(static_cast<std::size_t>(info.st_size), body.size());
  }
  EXPECT_TRUE(leftovers().empty());

  // A declared length over the limit fails before a file is made.
  auto too_large = download_remote_audio(context(), server_.origin() + "/big", "tessan-track:big", running, deadline,
                                         std::uint64_t{1} << 20);
  ASSERT_FALSE(too_large);
  EXPECT_EQ(too_large.error().message,
            "Backend audio for tessan-track:big exceeds the 1 MiB temporary-download safety limit");
  // A file that is too big says nothing about the server as a whole, so the error must not stop
  // the run for other tracks.
  EXPECT_FALSE(too_large.error().stops_run);
  EXPECT_TRUE(leftovers().empty());
  EXPECT_EQ(remote_temp_download_limit_message("tessan-track:x"),
            "Backend audio for tessan-track:x exceeds the 512 MiB temporary-download safety limit");

  // The cancel flag is set before the call, which has to report the cancellation text and not a
  // result or another failure.
  const std::atomic<bool> stopped{true};
  auto cancelled = download_remote_audio(context(), server_.origin() + "/big", "tessan-track:big", stopped, deadline);
  EXPECT_EQ(cancelled.error().message, kRemoteCancelled);
}

TEST_F(RemoteTest, AServerWideFailureStopsTheRunAndCancelsTheOtherStream) {
  // Track 0 trickles in slowly; track 1 is refused for the credentials.
  server_.set_knob(stream_path(0), Knob::trickled(4096, std::chrono::milliseconds(100)));
  server_.set_knob(stream_path(1), Knob::error(401, "Unauthorized"));
  // With four sources and two workers, the refusal of track 1 arrives while track 0 is still
  // streaming and the last two are queued. The run must return an error, cancel the first and
  // leave the others unstarted.
  auto summary = run(sources(4));
  ASSERT_FALSE(summary);
  const std::string refused = "Backend stream request for " + reference(1) + " failed with HTTP 401";
  // The reference appears twice: the run's message names the track and then quotes the fetch error
  // in brackets, which names it again.
  EXPECT_EQ(error_text(summary.error()), "Backend BPM analysis stopped after a protected stream request failed: " +
                                             reference(1) + " (" + refused + ")");

  const auto lines = events_.lines(kBpmLogEvent);
  // Searches for part of a line, because log lines carry a prefix and a position that depend on
  // how the workers interleave.
  auto logged = [&](const std::string& text) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& l) { return l.find(text) != std::string::npos; });
  };
  EXPECT_TRUE(logged(reference(1) + " (" + refused + ")"));
  EXPECT_TRUE(logged(reference(0) + " (" + std::string(kRemoteCancelled) + ")"));
  EXPECT_FALSE(logged("BPM analysis finished."));
  // No further track was started, nothing was stored and no run recorded.
  EXPECT_EQ(requests_to(stream_path(2)) + requests_to(stream_path(3)), 0u);
  EXPECT_TRUE(stored().empty());
  EXPECT_FALSE(run_recorded());
}

TEST_F(RemoteTest, AStreamThatStallsOrBreaksOffFailsOnlyItsTrack) {
  // The stalled stream ends at the deadline; the good track must still finish
  // within it on a busy machine, with the workers at their low priority.
  options_.track_time_limit = std::chrono::seconds(20);
  // In both cases the server does answer, so the trouble belongs to the track: one body never
  // comes and runs into the deadline, the other breaks off and ends as a read error.
  server_.set_knob(stream_path(0), Knob::broken(Delivery::stall_after_head));
  server_.set_knob(stream_path(1), Knob::broken(Delivery::cut_midway));
  // Album 3 repeats the 120 BPM click (3 % 3 = 0) and has no knob set, so it shows that the run
  // carries on past both failures.
  auto summary = run({source(0), source(1), source(3)});
  ASSERT_TRUE(summary) << error_text(summary.error());
  EXPECT_EQ(summary->failed, 2u);
  EXPECT_EQ(summary->detected, (std::vector<std::pair<std::string, std::int64_t>>{{reference(3), 120}}));

  const auto lines = events_.lines(kBpmLogEvent);
  // The parameter hides the fixture's reference() function inside this lambda; the calls outside
  // still use the function. When no line matches, a placeholder text comes back, so a failed check
  // prints something readable.
  auto failure_of = [&](const std::string& reference) {
    for (const std::string& line : lines) {
      if (line.starts_with("Failed to analyze") && line.find(reference + " (") != std::string::npos) return line;
    }
    return std::string("(no failure logged)");
  };
  EXPECT_NE(failure_of(reference(0)).find("(Backend stream request for " + reference(0) + " timed out)"),
            std::string::npos)
      << failure_of(reference(0));
  EXPECT_NE(failure_of(reference(1)).find("(Unable to read backend audio for " + reference(1) + ": "),
            std::string::npos)
      << failure_of(reference(1));
  EXPECT_TRUE(run_recorded());
  EXPECT_TRUE(leftovers().empty());
}

TEST_F(RemoteTest, AServerThatNeverAnswersStopsTheRun) {
  options_.track_time_limit = std::chrono::seconds(2);
  // Here not even the response head arrives. That points at the server and not at the track, so
  // the run stops, unlike the stall after the head, which costs only one track.
  server_.set_knob(stream_path(0), Knob::broken(Delivery::stall));
  auto summary = run({source(0)});
  ASSERT_FALSE(summary);
  EXPECT_EQ(error_text(summary.error())
                .rfind("Backend BPM analysis stopped after a protected stream request failed: " + reference(0) +
                           " (Unable to load backend audio for " + reference(0) + ": error sending request",
                       0),
            0u)
      << error_text(summary.error());
  // The error is shown to the user, so the server's address must not leak into it through the HTTP
  // library's text.
  EXPECT_EQ(error_text(summary.error()).find(server_.origin()), std::string::npos);
}

TEST_F(RemoteTest, RunLevelFailures) {
  EXPECT_EQ(error_text(run({}).error()), kNoBackendTracks);
  EXPECT_EQ(error_text(analyze_remote_tracks(db(), sources(1), "Basic a\nb", events_.sink(), options_).error()),
            "Tessan backend authorization contains invalid HTTP header characters");
  // Replacing the candidate list with a path that does not exist makes the lookup fail even where
  // ffmpeg is installed.
  options_.ffmpeg_candidates = {(folder_.path() / "no-ffmpeg").string()};
  EXPECT_EQ(error_text(run(sources(1)).error()), kFfmpegNotFound);
  // All three failures come before the start line is logged and before the server is contacted.
  EXPECT_TRUE(events_.payloads(kBpmLogEvent).empty());
  EXPECT_TRUE(server_.requests().empty());
}

}  // namespace
}  // namespace dusklane::analysis
