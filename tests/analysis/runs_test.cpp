// Tempo and loudness runs against a real store and real ffmpeg: log lines,
// progress payloads, freshness, bad input, deadlines and batches.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "analysis/bpm_run.hpp"
#include "analysis/loudness_run.hpp"
#include "analysis_fixtures.hpp"
#include "db/analysis.hpp"
#include "db/store_fixture.hpp"
#include "json/json.hpp"
#include "platform/background.hpp"

namespace dusklane::analysis {
namespace {

namespace fs = std::filesystem;
using testing::EventRecorder;

// Gives the path the start line will show. It matches only runs with the default candidate list; a
// test that sets its own candidates cannot use it.
std::string ffmpeg_path() { return resolve_ffmpeg_binary().value_or("ffmpeg"); }

// Builds the counters shared by both kinds of progress and leaves the JSON object open: the
// callers append their own last fields and the closing brace. The payloads are compared as text,
// so field order matters too.
std::string progress_json(std::uint64_t total, std::uint64_t processed, std::uint64_t analysed, std::uint64_t unchanged,
                          std::uint64_t missing, std::uint64_t failed) {
  return "{\"total_tracks\":" + std::to_string(total) + ",\"processed_tracks\":" + std::to_string(processed) +
         ",\"analyzed_tracks\":" + std::to_string(analysed) + ",\"unchanged_tracks\":" + std::to_string(unchanged) +
         ",\"missing_tracks\":" + std::to_string(missing) + ",\"failed_tracks\":" + std::to_string(failed);
}
// The tempo payload has a current_track_path field that the loudness payload lacks. All three
// trailing fields are null here, which fits the first and final progress but not those for a start
// or a failure.
std::string bpm_progress(std::uint64_t total, std::uint64_t processed, std::uint64_t analysed, std::uint64_t unchanged,
                         std::uint64_t missing, std::uint64_t failed) {
  return progress_json(total, processed, analysed, unchanged, missing, failed) +
         ",\"current_track_path\":null,\"failed_path\":null,\"failed_reason\":null}";
}
std::string loudness_progress(std::uint64_t total, std::uint64_t processed, std::uint64_t analysed,
                              std::uint64_t unchanged, std::uint64_t missing, std::uint64_t failed) {
  return progress_json(total, processed, analysed, unchanged, missing, failed) +
         ",\"failed_path\":null,\"failed_reason\":null}";
}

// Compares whole lines, so a match also proves that nothing comes before or after the text.
bool contains(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

class RunTest : public db::testing::StoreTest {
 protected:
  void SetUp() override {
    init();
    music_ = folder_.path() / "music";
    fs::create_directories(music_);
  }

  // Library rows for `files` (their files may or may not exist).
  void add_tracks(const std::vector<fs::path>& files) {
    std::vector<Track> tracks;
    // The loop variable hides the fixture's inherited file() function, so the row is built through
    // file_track(), where the name is still visible.
    for (const fs::path& file : files) tracks.push_back(file_track(file.string()));
    scan(music_.string(), tracks);
  }
  static Track file_track(std::string path) { return file(std::move(path)); }

  // Two workers are the default, so unless a test asks otherwise the order of results and of their
  // log lines is not fixed.
  RunOptions options(std::size_t workers = 2) const {
    RunOptions o;
    o.max_workers = workers;
    return o;
  }

  // The text of the first column of `query`'s first row, bound to `arg`.
  std::optional<std::string> text_for(db::Sql query, const std::string& arg) {
    // A fresh connection per query means the tests see what the run has committed to the store,
    // not state held by a connection of the run.
    auto connection = db::Connection::open(db());
    EXPECT_TRUE(connection);
    auto statement = connection->prepare(query);
    EXPECT_TRUE(statement);
    statement->bind_all(arg);
    auto value = statement->first_row([](db::ColumnReader& row) { return row.optional_text(0); });
    // A failed read and a NULL column both come back as nullopt, so a caller that expects a value
    // has to check for one first.
    return value ? *value : std::nullopt;
  }
  std::optional<std::string> setting(const std::string& key) {
    return text_for("SELECT value FROM settings WHERE key = ?1", key);
  }

  fs::path music_;
  EventRecorder events_;
};

TEST_F(RunTest, AnEmptyLibraryRecordsTheRunAndSaysSo) {
  // Eight workers are allowed but there is nothing to do; the count falls to the number of tracks
  // and then stops at a minimum of one, hence "1 worker" in the log.
  auto summary = analyze_library(db(), events_.sink(), options(8));
  ASSERT_TRUE(summary) << error_text(summary.error());
  EXPECT_TRUE(summary->detected.empty());
  EXPECT_EQ(events_.lines(kBpmLogEvent),
            (std::vector<std::string>{"Starting BPM analysis for 0 tracks using " + ffmpeg_path() + " with 1 worker.",
                                      "No tracks are in the library yet, so there was nothing to analyze."}));
  // With no tracks there is a single payload of zeros, not a first and a final one.
  EXPECT_EQ(events_.payloads(kBpmProgressEvent), std::vector<std::string>{bpm_progress(0, 0, 0, 0, 0, 0)});
  // An empty run still counts as completed, so its time is recorded.
  EXPECT_TRUE(setting("last_bpm_analysis_at"));

  auto counts = analyze_loudness_library(db(), events_.sink(), options(8));
  ASSERT_TRUE(counts) << error_text(counts.error());
  EXPECT_EQ(
      events_.lines(kLoudnessLogEvent),
      (std::vector<std::string>{"Starting loudness analysis for 0 tracks using " + ffmpeg_path() + " with 1 worker.",
                                "No tracks are in the library yet, so there was nothing to analyze."}));
  EXPECT_EQ(events_.payloads(kLoudnessProgressEvent), std::vector<std::string>{loudness_progress(0, 0, 0, 0, 0, 0)});
  EXPECT_TRUE(setting("last_loudness_analysis_at"));
}

TEST_F(RunTest, TheStartLineCountsTracksAndWorkers) {
  struct Case {
    std::size_t tracks;
    std::size_t max_workers;
    std::string expected;
  };
  // The worker count is the smaller of tracks and limit: 1 track with 8 gives 1, 3 with 2 gives 2,
  // and 3 with 8 gives 3. Both nouns take the singular at one.
  const std::vector<Case> cases{
      {1, 8, "1 track using " + ffmpeg_path() + " with 1 worker."},
      {3, 2, "3 tracks using " + ffmpeg_path() + " with 2 workers."},
      {3, 8, "3 tracks using " + ffmpeg_path() + " with 3 workers."},
  };
  for (const Case& c : cases) {
    std::vector<fs::path> files;
    // The files are never created, so every track ends as missing and the start line can be tested
    // without decoding audio. The names repeat between cases, which keeps the library at 1, 3 and
    // 3 tracks and does not let it grow.
    for (std::size_t i = 0; i < c.tracks; ++i) files.push_back(music_ / ("gone-" + std::to_string(i) + ".mp3"));
    add_tracks(files);
    // A recorder for each case makes the first and last lines belong to this run alone.
    EventRecorder events;
    auto summary = analyze_library(db(), events.sink(), options(c.max_workers));
    ASSERT_TRUE(summary) << error_text(summary.error());
    EXPECT_EQ(summary->missing, c.tracks);
    const auto lines = events.lines(kBpmLogEvent);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "Starting BPM analysis for " + c.expected);
    EXPECT_EQ(lines.back(), "BPM analysis finished. 0 analyzed, 0 already fresh, " + std::to_string(c.tracks) +
                                " missing, 0 failed.");
  }
}

TEST_F(RunTest, BadInputCountsAsFailedOrMissingAndTheRunGoesOn) {
  const fs::path good = testing::make_click_track(music_ / "good.mp3", 120);
  const fs::path corrupt = music_ / "corrupt.m4a";
  // The temporary stream closes at the end of the statement, so the file is complete on disk
  // before the run opens it.
  std::ofstream(corrupt) << std::string(8192, 'x');
  const fs::path truncated = testing::make_click_track(music_ / "truncated.wav", 120, 20);
  // The header still declares the full length after the cut, so the missing audio can be noticed
  // although the remaining five seconds decode.
  fs::resize_file(truncated, fs::file_size(truncated) / 4);  // 5 of 20 seconds left
  const fs::path silent = testing::make_silence(music_ / "silent.flac");
  const fs::path fifo = music_ / "pipe.mp3";
  // Opening a FIFO for reading waits until a writer appears, and none ever does here. The run has
  // to reject it by file type instead of opening it like audio.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const fs::path deleted = testing::make_click_track(music_ / "deleted.mp3", 100, 13);
  add_tracks({good, corrupt, truncated, silent, fifo, deleted});
  // The file is removed only after its row is in the library; that is what makes it a known track
  // that went missing.
  fs::remove(deleted);

  auto summary = analyze_library(db(), events_.sink(), options(2));
  ASSERT_TRUE(summary) << error_text(summary.error());
  EXPECT_EQ(summary->detected, (std::vector<std::pair<std::string, std::int64_t>>{{good.string(), 120}}));
  EXPECT_EQ(summary->analyzed, 1u);
  EXPECT_EQ(summary->missing, 1u);
  // The four are the corrupt, truncated and silent files and the FIFO. With one analysed and one
  // missing, all six tracks are accounted for.
  EXPECT_EQ(summary->failed, 4u);

  const auto lines = events_.lines(kBpmLogEvent);
  const std::vector<std::pair<fs::path, std::string>> reasons{
      {corrupt, "File appears corrupted or incomplete."},
      {truncated, "File appears corrupted or incomplete."},
      {silent, "The track does not have a clear enough rhythmic onset pattern"},
      {fifo, std::string(kNotRegularFile)},
  };
  for (const auto& [path, reason] : reasons) {
    // The position may be any of 1 to 6 because two workers finish in varying order. In the
    // reason, dots and brackets get a backslash, so "incomplete." becomes "incomplete\." and is
    // matched literally.
    const std::regex failed_line("Failed to analyze [1-6]/6: " + path.string() + " \\(" +
                                 std::regex_replace(reason, std::regex(R"([.()])"), R"(\$&)") + "\\)");
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const auto& l) {
      return std::regex_match(l, failed_line);
    })) << path;
  }
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const auto& l) {
    return std::regex_match(l, std::regex("Skipped missing file [1-6]/6: " + deleted.string()));
  }));
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const auto& l) {
    // The tempo is fixed by the click track, but the confidence is accepted as any whole
    // percentage.
    return std::regex_match(l,
                            std::regex(R"(Analyzed 1 track so far\. Last: good\.mp3 \(120 BPM, \d+% confidence\)\.)"));
  }));
  EXPECT_EQ(lines.back(), "BPM analysis finished. 1 analyzed, 0 already fresh, 1 missing, 4 failed.");

  const auto progress = events_.payloads(kBpmProgressEvent);
  // The zero progress, one per start, one per result, and the final one.
  ASSERT_EQ(progress.size(), 1u + 6u + 6u + 1u);
  EXPECT_EQ(progress.front(), bpm_progress(6, 0, 0, 0, 0, 0));
  // The numbers are total, processed, analysed, unchanged, missing and failed; the last four add
  // up to the processed count: 1 + 0 + 1 + 4 = 6.
  EXPECT_EQ(progress.back(), bpm_progress(6, 6, 1, 0, 1, 4));
  // Each start names its track; counts as they stand, no failure texts.
  EXPECT_TRUE(std::any_of(progress.begin(), progress.end(), [&](const std::string& p) {
    return p.ends_with(",\"current_track_path\":" + json::to_json(corrupt.string()) +
                       ",\"failed_path\":null,\"failed_reason\":null}");
  }));
  EXPECT_TRUE(std::any_of(progress.begin(), progress.end(), [&](const std::string& p) {
    // A failure payload names the failed path and reason while current_track_path is null, so a
    // start and a failure are never reported in the same payload for this track.
    return p.find("\"current_track_path\":null,\"failed_path\":" + json::to_json(fifo.string()) +
                  ",\"failed_reason\":\"The track is not a regular file\"}") != std::string::npos;
  }));

  // Only the good track leaves a row; failed and missing ones store no result.
  EXPECT_EQ(count_of("SELECT COUNT(*) FROM track_bpm_analysis"), 1);
  EXPECT_TRUE(setting("last_bpm_analysis_at"));
}

TEST_F(RunTest, FreshTracksAreSkippedUntilTheirFileOrVersionChanges) {
  const fs::path track = testing::make_click_track(music_ / "beat.wav", 128, 15);
  add_tracks({track});
  ASSERT_TRUE(analyze_library(db(), events_.sink(), options()));

  // Names the track explicitly instead of running the whole library, which shows that the
  // freshness check applies to this entry point as well.
  auto again = analyze_local_tracks(db(), {track.string()}, events_.sink(), options());
  ASSERT_TRUE(again) << error_text(again.error());
  EXPECT_EQ(again->unchanged, 1u);
  EXPECT_EQ(again->analyzed, 0u);
  // A fresh track is counted but its stored tempo is not repeated: detected lists only what this
  // run measured.
  EXPECT_TRUE(again->detected.empty());

  // A new modification second, or a record of another version, is measured again.
  struct ::stat info {};
  ASSERT_EQ(::stat(track.c_str(), &info), 0);
  // Five seconds is clearly more than the whole-second resolution of the stored time, so the
  // record no longer matches although the content is the same.
  fs::last_write_time(track, fs::last_write_time(track) + std::chrono::seconds(5));
  auto touched = analyze_library(db(), events_.sink(), options());
  ASSERT_TRUE(touched);
  EXPECT_EQ(touched->analyzed, 1u);

  // The run before has stored the new modification time, so the version is now the only thing that
  // differs and the only possible cause of another measurement.
  sql("UPDATE track_bpm_analysis SET analysis_version = 0");
  auto outdated = analyze_library(db(), events_.sink(), options());
  ASSERT_TRUE(outdated);
  EXPECT_EQ(outdated->analyzed, 1u);
  // The new result replaced the old row and carries the current version again.
  EXPECT_EQ(text_of("SELECT CAST(analysis_version AS TEXT) FROM track_bpm_analysis"), "1");
}

TEST_F(RunTest, UnchangedTracksAreLoggedEvery250) {
  std::vector<fs::path> files;
  std::vector<db::TrackBpmAnalysisRecord> records;
  for (int i = 0; i < 500; ++i) {
    const fs::path file = music_ / ("t" + std::to_string(1000 + i) + ".mp3");
    std::ofstream(file) << i;
    // The size and time are read after the file is closed, so the prepared record agrees with what
    // the run will see.
    const auto facts = read_file_facts(file.string());
    ASSERT_TRUE(facts);
    files.push_back(file);
    // Matching size, time and version 1 make the track fresh. The files hold only digits, so a
    // track wrongly taken as stale would fail to decode and show up in the final counts.
    records.push_back({file.string(), 120, 0.5f, facts->size, facts->modified_at, 1});
  }
  add_tracks(files);
  ASSERT_TRUE(db::save_track_bpm_analysis_records(db(), records));

  auto summary = analyze_library(db(), events_.sink(), options(2));
  ASSERT_TRUE(summary);
  const auto lines = events_.lines(kBpmLogEvent);
  // Start line, one line at 250, one at 500 and the closing line: 500 / 250 = 2 lines in between,
  // and no line for single tracks.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[1], "Checked 250/500 tracks. 250 already had fresh BPM analysis data.");
  EXPECT_EQ(lines[2], "Checked 500/500 tracks. 500 already had fresh BPM analysis data.");
  EXPECT_EQ(lines[3], "BPM analysis finished. 0 analyzed, 500 already fresh, 0 missing, 0 failed.");
}

TEST_F(RunTest, RunLevelFailures) {
  RunOptions no_ffmpeg = options();
  no_ffmpeg.ffmpeg_candidates = {"/nonexistent/ffmpeg"};
  add_tracks({music_ / "a.mp3"});

  // The path is not in the library and ffmpeg is unavailable too; getting the track error shows
  // that the tracks are looked up before ffmpeg is.
  auto unknown = analyze_local_tracks(db(), {"/elsewhere/b.mp3"}, events_.sink(), no_ffmpeg);
  ASSERT_FALSE(unknown);
  EXPECT_EQ(error_text(unknown.error()), kNoLocalTracks);

  auto bpm = analyze_library(db(), events_.sink(), no_ffmpeg);
  ASSERT_FALSE(bpm);
  EXPECT_EQ(error_text(bpm.error()), kFfmpegNotFound);

  // The loudness run looks for ffmpeg before it opens the store.
  auto loudness = analyze_loudness_library(folder_.path() / "no" / "such.sqlite", events_.sink(), no_ffmpeg);
  ASSERT_FALSE(loudness);
  EXPECT_EQ(error_text(loudness.error()), kFfmpegNotFound);
  EXPECT_TRUE(events_.payloads(kBpmLogEvent).empty());
  // A run that cannot start leaves no time behind, so it is not mistaken for a completed one.
  EXPECT_FALSE(setting("last_bpm_analysis_at"));
}

TEST_F(RunTest, AnFfmpegPastTheTrackDeadlineIsKilledAndTheTrackFails) {
  const fs::path stuck = folder_.path() / "stuck-ffmpeg";
  // exec replaces the shell with sleep, so the process that gets killed is the one that hangs and
  // no child is left holding the pipes. The file must also be closed before it is run, because
  // Linux refuses to execute a file that is open for writing.
  std::ofstream(stuck) << "#!/bin/sh\nexec sleep 30\n";
  fs::permissions(stuck, fs::perms::owner_all);
  const fs::path a = testing::make_click_track(music_ / "a.wav", 120, 13);
  const fs::path b = testing::make_click_track(music_ / "b.wav", 120, 13);
  add_tracks({a, b});
  RunOptions short_deadline = options();
  short_deadline.ffmpeg_candidates = {stuck.string()};
  // The limit applies to each track, and 300 ms appears in the message as 0.3 seconds. It is far
  // below the script's 30 seconds, so the script cannot finish first.
  short_deadline.track_time_limit = std::chrono::milliseconds(300);

  auto bpm = analyze_library(db(), events_.sink(), short_deadline);
  // A timeout fails the track, not the run: the result is still a success with both tracks counted
  // as failed.
  ASSERT_TRUE(bpm) << error_text(bpm.error());
  EXPECT_EQ(bpm->failed, 2u);
  auto loudness = analyze_loudness_library(db(), events_.sink(), short_deadline);
  ASSERT_TRUE(loudness) << error_text(loudness.error());
  EXPECT_EQ(loudness->failed, 2u);
  for (const auto& lines : {events_.lines(kBpmLogEvent), events_.lines(kLoudnessLogEvent)}) {
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
      return l.ends_with(a.string() + " (FFmpeg did not finish within 0.3 seconds)");
    }));
  }
}

TEST_F(RunTest, WorkersAndTheirFfmpegRunAtALowPriority) {
  // This "ffmpeg" writes down its nice value and fails.
  const fs::path niceness = folder_.path() / "niceness";
  const fs::path recorder = folder_.path() / "recording-ffmpeg";
  // Without arguments, nice prints the niceness of its own process, which it inherits down from
  // the worker. Appending lets the processes for both tracks write to the same file, and the exit
  // status 1 makes each track fail without ending the run.
  std::ofstream(recorder) << "#!/bin/sh\nnice >> '" << niceness.string() << "'\nexit 1\n";
  fs::permissions(recorder, fs::perms::owner_all);
  add_tracks(
      {testing::make_click_track(music_ / "a.wav", 120, 13), testing::make_click_track(music_ / "b.wav", 120, 13)});
  // The local variable hides the fixture's options() function, so the call has to go through this.
  RunOptions options = this->options();
  options.ffmpeg_candidates = {recorder.string()};

  const std::vector<std::pair<const char*, std::function<bool()>>> runs{
      {"tempo", [&] { return bool(analyze_library(db(), events_.sink(), options)); }},
      {"loudness", [&] { return bool(analyze_loudness_library(db(), events_.sink(), options)); }},
  };
  for (const auto& [name, run] : runs) {
    // The script only appends, so values from the tempo run would otherwise still be there when
    // the loudness run is checked.
    fs::remove(niceness);
    ASSERT_TRUE(run()) << name;
    std::ifstream in(niceness);
    std::vector<std::string> values;
    for (std::string line; std::getline(in, line);) values.push_back(line);
    const std::string low = std::to_string(runtime::kBackgroundNice);
    // Exactly two values are expected, so ffmpeg is started once per track and a failed start is
    // not tried again.
    EXPECT_EQ(values, (std::vector<std::string>{low, low})) << name;
  }
}

TEST_F(RunTest, LoudnessRunExplainsItsCacheAndStoresTheGain) {
  const fs::path tone = testing::make_from_source(music_ / "tone.wav", "sine=f=440:r=44100", 6, "volume=-6dB");
  const fs::path silent = testing::make_silence(music_ / "silent.wav", 6);
  const fs::path old_a = music_ / "old-a.mp3";
  const fs::path old_b = music_ / "old-b.mp3";
  add_tracks({tone, silent, old_a, old_b});
  // The last number in each record is the analysis version; 1 is behind the current 2, so both are
  // outdated. Their files were never created, which makes them cached and missing at once.
  ASSERT_TRUE(db::save_track_loudness_records(
      db(), {{old_a.string(), -20, -1, 0, 1, 1, 1}, {old_b.string(), -20, -1, 0, 1, 1, 1}}));

  auto counts = analyze_loudness_library(db(), events_.sink(), options(2));
  ASSERT_TRUE(counts) << error_text(counts.error());
  EXPECT_EQ(counts->analyzed, 1u);
  EXPECT_EQ(counts->failed, 1u);  // silence has no finite loudness
  EXPECT_EQ(counts->missing, 2u);
  const auto lines = events_.lines(kLoudnessLogEvent);
  ASSERT_GE(lines.size(), 3u);
  // The wording with "all" applies because both cached records are outdated, 2 of 2. The tone and
  // the silent track have no record and are counted in the next line instead.
  EXPECT_EQ(lines[1],
            "Refreshing all 2 cached loudness results because this build uses analysis v2 and the saved "
            "results came from an older loudness-analysis pass.");
  EXPECT_EQ(lines[2], "2 tracks have no cached loudness data yet and will be analyzed for the first time.");
  // The gain is read back from the store and formatted as in the log, with a sign and one decimal.
  // Comparing the two shows that the logged and stored values agree without fixing a number that
  // depends on ffmpeg's measurement.
  const auto gain = text_for("SELECT printf('%+.1f', target_gain_db) FROM track_loudness WHERE track_path = ?1",
                             tone.string());
  ASSERT_TRUE(gain);
  EXPECT_TRUE(contains(lines, "Analyzed 1 track so far. Last: tone.wav (" + *gain + " dB)."));
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
    return std::regex_match(l, std::regex("Failed to analyze [1-4]/4: " + silent.string() +
                                          " \\(The measured loudness is not a finite number; the track may be "
                                          "silent\\)"));
  }));
  for (const std::string& payload : events_.payloads(kLoudnessProgressEvent)) {
    EXPECT_EQ(payload.find("current_track_path"), std::string::npos);
  }
  // Four processed tracks split into one analysed, none unchanged, two missing and one failed.
  EXPECT_EQ(events_.payloads(kLoudnessProgressEvent).back(), loudness_progress(4, 4, 1, 0, 2, 1));
  EXPECT_EQ(text_for("SELECT CAST(analysis_version AS TEXT) FROM track_loudness WHERE track_path = ?1", tone.string()),
            "2");
}

TEST_F(RunTest, OnlySomeOutdatedRecordsAndOneNewTrackUseTheOtherLines) {
  const fs::path fresh = music_ / "fresh.mp3", outdated = music_ / "outdated.mp3", added = music_ / "new.mp3";
  add_tracks({fresh, outdated, added});
  // One record has version 2 and one has version 1, so only part of the cache is outdated: the
  // line gives the count and says "those" instead of "all". None of the three files exist, so
  // these lines come from the stored records and not from what the run finds on disk.
  ASSERT_TRUE(db::save_track_loudness_records(
      db(), {{fresh.string(), -20, -1, 0, 1, 1, 2}, {outdated.string(), -20, -1, 0, 1, 1, 1}}));
  ASSERT_TRUE(analyze_loudness_library(db(), events_.sink(), options()));
  const auto lines = events_.lines(kLoudnessLogEvent);
  EXPECT_EQ(lines[1],
            "Refreshing 1 cached loudness result because this build uses analysis v2 and those saved "
            "results came from an older loudness-analysis pass.");
  EXPECT_EQ(lines[2], "1 track has no cached loudness data yet and will be analyzed for the first time.");
}

TEST(ResultBatch, SavesEveryNResultsOrAfterTheInterval) {
  std::vector<std::vector<int>> saved;
  auto save = [&saved](const std::vector<int>& batch) -> Status {
    saved.push_back(batch);
    return {};
  };
  // The interval of an hour cannot pass during the test, so only the count can trigger a save. The
  // tick after two results does nothing, the third result saves {1, 2, 3}, and the fourth waits
  // for the flush.
  ResultBatch<int> by_count(save, 3, std::chrono::hours(1));
  ASSERT_TRUE(by_count.add(1));
  ASSERT_TRUE(by_count.add(2));
  ASSERT_TRUE(by_count.tick());
  EXPECT_TRUE(saved.empty());
  ASSERT_TRUE(by_count.add(3));
  ASSERT_TRUE(by_count.add(4));
  ASSERT_TRUE(by_count.flush());
  ASSERT_TRUE(by_count.flush());  // nothing left: no empty save
  EXPECT_EQ(saved, (std::vector<std::vector<int>>{{1, 2, 3}, {4}}));

  saved.clear();
  // An interval of zero has always passed, while the count of 100 is out of reach. The first tick
  // still saves nothing because the batch is empty; the 7 is saved without reaching the count.
  ResultBatch<int> by_time(save, 100, std::chrono::milliseconds(0));
  ASSERT_TRUE(by_time.tick());
  ASSERT_TRUE(by_time.add(7));
  ASSERT_TRUE(by_time.tick());
  EXPECT_EQ(saved, (std::vector<std::vector<int>>{{7}}));

  // With a batch size of one, the first add saves at once, so the save error comes straight back
  // to the caller of add().
  ResultBatch<int> failing([](const std::vector<int>&) -> Status { return fail("disk full"); }, 1,
                           std::chrono::hours(1));
  auto refused = failing.add(1);
  ASSERT_FALSE(refused);
  EXPECT_EQ(error_text(refused.error()), "disk full");
}

TEST(RunPool, AHandlerErrorOrACrashedWorkerEndsTheRun) {
  // Two workers increment this counter at the same time, so it has to be atomic.
  std::atomic<int> analysed{0};
  int handled = 0;
  Status stopped = run_pool<int>(
      1000, 2, false,
      [&](std::size_t index) {
        ++analysed;
        // Without the pause the workers could get through all 1000 items before the third message
        // is handled. At 1 ms each, two workers need about half a second, which leaves time for
        // the stop to take effect.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return static_cast<int>(index);
      },
      [&](PoolMessage<int>) -> Status { return ++handled == 3 ? fail("store is gone") : Status{}; },
      [] { return Status{}; }, std::chrono::milliseconds(50));
  ASSERT_FALSE(stopped);
  EXPECT_EQ(error_text(stopped.error()), "store is gone");
  // The exact count depends on timing; what matters is that the handler's error kept the workers
  // from taking the remaining items.
  EXPECT_LT(analysed.load(), 1000);

  std::vector<std::size_t> seen;
  Status crashed = run_pool<int>(
      10, 1, true,
      [](std::size_t index) -> int {
        // The single worker takes the indexes in order, so the throw at 4 comes after 0 to 3 have
        // been finished. Their results must still reach the handler before the run reports the
        // crash.
        if (index == 4) throw std::runtime_error("boom");
        return 0;
      },
      [&](PoolMessage<int> message) -> Status {
        // Messages without an outcome are passed over, so seen holds finished items only.
        if (message.outcome) seen.push_back(message.index);
        return {};
      },
      [] { return Status{}; }, std::chrono::milliseconds(50));
  ASSERT_FALSE(crashed);
  // The exception does not escape from run_pool(); its text is added to the returned error.
  EXPECT_EQ(error_text(crashed.error()), "An analysis worker stopped unexpectedly: boom");
  EXPECT_EQ(seen, (std::vector<std::size_t>{0, 1, 2, 3}));
}

}  // namespace
}  // namespace dusklane::analysis
