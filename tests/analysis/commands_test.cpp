// The analysis and tempo-edit commands in local-folder mode, and their
// answers in server mode.

#include <gtest/gtest.h>

#include <limits>

#include <string>
#include <vector>

#include "analysis/bpm_run.hpp"
#include "analysis/commands.hpp"
#include "analysis/loudness_run.hpp"
#include "analysis_fixtures.hpp"
#include "db/library.hpp"
#include "db/settings.hpp"
#include "db/store_fixture.hpp"
#include "db/track_state.hpp"
#include "library/local_access.hpp"
#include "media/track_reader.hpp"
#include "server/backend_access.hpp"

namespace dusklane::analysis {
namespace {

namespace fs = std::filesystem;
using testing::EventRecorder;

// The first mention of a path sets its place: the padded and the repeated "/m/a.mp3" both fold
// into the first entry.
TEST(TrackPathRequest, IsTrimmedWithoutBlanksOrRepeats) {
  EXPECT_EQ(normalize_track_paths({"/m/a.mp3", " /m/a.mp3\t", "", "/m/b.mp3", "  ", "/m/a.mp3"}),
            (std::vector<std::string>{"/m/a.mp3", "/m/b.mp3"}));
  // U+3000, the ideographic space, is trimmed like an ASCII blank.
  EXPECT_TRUE(normalize_track_paths({" ", "\u3000"}).empty());
}

// Gives each test a music folder and a store, with helpers to add real audio files and to open the
// library in a chosen mode.
class CommandTest : public db::testing::StoreTest {
 protected:
  void SetUp() override {
    init();
    music_ = folder_.path() / "music";
    fs::create_directories(music_);
  }

  std::unique_ptr<LibraryAccess> access(MetadataEditMode mode = MetadataEditMode::tessan_only,
                                        LibrarySource source = LibrarySource::local_folders) {
    // The mode and source are changed in this loaded copy alone, so each call picks its own
    // without touching the saved settings.
    auto settings = db::load_settings(db(), secrets_);
    EXPECT_TRUE(settings);
    settings->metadata_edit_mode = mode;
    settings->library_source = source;
    if (source == LibrarySource::tessan_backend) {
      return std::make_unique<server::BackendLibraryAccess>(db(), *settings, nullptr);
    }
    return std::make_unique<library::LocalLibraryAccess>(db(), *settings);
  }

  fs::path add_click_track(const std::string& name, double bpm) {
    const fs::path made = testing::make_click_track(music_ / name, bpm, 13);
    files_.push_back(made);
    std::vector<Track> tracks;
    // Scans with every file added so far, not just the new one: after a second call the list holds
    // both tracks.
    for (const fs::path& f : files_) tracks.push_back(file(f.string()));
    scan(music_.string(), tracks);
    return made;
  }

  // An empty result means the track has no tempo. A track absent from the payload also returns
  // none but fails the test, so the two cannot be confused.
  static std::optional<std::int64_t> bpm_in(const BootstrapPayload& payload, const fs::path& path) {
    for (const Track& track : payload.library.tracks) {
      if (track.path == path.string()) return track.bpm;
    }
    ADD_FAILURE() << path << " is not in the library";
    return std::nullopt;
  }
  // Counts rows that hold a tempo, not all rows, because a row can stay after its tempo is
  // cleared.
  std::int64_t override_rows() {
    return count_of("SELECT COUNT(*) FROM track_metadata_overrides WHERE bpm IS NOT NULL");
  }

  fs::path music_;
  std::vector<fs::path> files_;
  EventRecorder events_;
};

TEST_F(CommandTest, ChosenTracksAreCheckedBeforeAnyAnalysis) {
  const fs::path track = add_click_track("a.mp3", 120);
  // Blank entries only: answered before the library is loaded.
  library::LocalLibraryAccess nowhere(folder_.path() / "missing" / "library.sqlite", AppSettings{});
  auto blank = run_bpm_analysis_for_tracks(nowhere, db(), {" ", ""}, events_.sink());
  ASSERT_FALSE(blank);
  EXPECT_EQ(blank.error(), kChooseTracks);

  // One unknown path refuses the whole request, even beside a known track, and the error names it.
  // The empty log checked below shows that no analysis output came from either call.
  auto unknown = run_bpm_analysis_for_tracks(*access(), db(), {track.string(), "/elsewhere/x.mp3"}, events_.sink());
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error(), "Track is not available for BPM analysis: /elsewhere/x.mp3");
  EXPECT_TRUE(events_.payloads(kBpmLogEvent).empty());
}

TEST_F(CommandTest, DetectedTempoBecomesAnOverrideInStoreOnlyMode) {
  const fs::path track = add_click_track("a.mp3", 120);
  // The blanks around the path show that the request is trimmed before it is matched with the
  // library.
  auto payload = run_bpm_analysis_for_tracks(*access(MetadataEditMode::tessan_only), db(), {" " + track.string() + " "},
                                             events_.sink());
  ASSERT_TRUE(payload) << payload.error();
  EXPECT_EQ(bpm_in(*payload, track), 120);
  EXPECT_EQ(media::read_track(track.string()).bpm, std::nullopt);  // no file written
  const auto lines = events_.lines(kBpmLogEvent);
  // Guards the back() call below, which needs a line to read, and shows that the saving line was
  // not the only one sent.
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines.back(), "Saving 1 detected BPM value using the selected metadata mode.");

  // Fresh now: nothing detected, nothing saved, no saving line.
  EventRecorder again;
  // Uses a recorder of its own so that back() sees just the second run's lines. The track counts
  // as fresh because the first run already analysed it.
  ASSERT_TRUE(run_bpm_analysis_for_tracks(*access(), db(), {track.string()}, again.sink()));
  EXPECT_EQ(again.lines(kBpmLogEvent).back(),
            "BPM analysis finished. 0 analyzed, 1 already fresh, 0 missing, 0 failed.");
}

TEST_F(CommandTest, DetectedTemposAreWrittenToTagsAndOverridesCleared) {
  const fs::path a = add_click_track("a.mp3", 120);
  const fs::path b = add_click_track("b.flac", 90);
  // The seeded 77 differs from the click track's 120. If the override survived, the payload would
  // show 77 instead of the new tag.
  ASSERT_TRUE(db::set_track_bpm_override(db(), a.string(), 77));

  auto payload = run_bpm_analysis_for_tracks(*access(MetadataEditMode::write_to_files), db(), {a.string(), b.string()},
                                             events_.sink());
  ASSERT_TRUE(payload) << payload.error();
  // One MP3 and one FLAC file, so tag writing is checked for two formats, each with a different
  // tempo.
  EXPECT_EQ(media::read_track(a.string()).bpm, 120);
  EXPECT_EQ(media::read_track(b.string()).bpm, 90);
  EXPECT_EQ(bpm_in(*payload, a), 120);
  EXPECT_EQ(bpm_in(*payload, b), 90);
  EXPECT_EQ(override_rows(), 0);
  // Two values give the plural; the single-track test above expects "1 detected BPM value".
  EXPECT_EQ(events_.lines(kBpmLogEvent).back(), "Saving 2 detected BPM values using the selected metadata mode.");
}

TEST_F(CommandTest, ApplyingTemposWritesAtLeastOne) {
  const fs::path a = add_click_track("a.mp3", 120);
  // A detected tempo of 0 is raised to 1, here in the store; the -3 below is raised to 1 in the
  // file's tag.
  ASSERT_TRUE(access()->save_detected_bpms({{a.string(), 0}}, MetadataEditMode::tessan_only));
  auto payload = db::load_bootstrap(db());
  ASSERT_TRUE(payload);
  EXPECT_EQ(bpm_in(*payload, a), 1);

  ASSERT_TRUE(access()->save_detected_bpms({{a.string(), -3}}, MetadataEditMode::write_to_files));
  EXPECT_EQ(media::read_track(a.string()).bpm, 1);

  // This file was never created, so the write must fail. Just the start of the message is
  // compared, as the rest gives the cause.
  auto broken = access()->save_detected_bpms({{(music_ / "gone.mp3").string(), 100}}, MetadataEditMode::write_to_files);
  ASSERT_FALSE(broken);
  EXPECT_TRUE(
      error_text(broken.error()).starts_with("Failed to write BPM for " + (music_ / "gone.mp3").string() + ": "))
      << error_text(broken.error());
}

TEST_F(CommandTest, WholeLibraryRunsStoreRecordsOnly) {
  const fs::path a = add_click_track("a.wav", 100);
  // Write mode is chosen on purpose: even then, a whole-library run leaves the track's tempo unset
  // in the library.
  auto payload = run_bpm_analysis(*access(MetadataEditMode::write_to_files), db(), events_.sink());
  ASSERT_TRUE(payload) << payload.error();
  EXPECT_EQ(bpm_in(*payload, a), std::nullopt);
  auto results = list_bpm_analysis_results(db());
  ASSERT_TRUE(results);
  // An ASSERT, because the lines below index the first result.
  ASSERT_EQ(results->size(), 1u);
  EXPECT_EQ((*results)[0].track_path, a.string());
  // The detected tempo is found here, in the analysis results, and not on the track.
  EXPECT_EQ((*results)[0].bpm, 100);

  auto loudness = run_loudness_analysis(*access(), db(), events_.sink());
  ASSERT_TRUE(loudness) << loudness.error();
  // One track in the library gives one loudness row.
  EXPECT_EQ(count_of("SELECT COUNT(*) FROM track_loudness"), 1);
}

TEST_F(CommandTest, ServerModeRefusesWholeLibraryRunsAndTouchesNoLocalFile) {
  const fs::path a = add_click_track("a.mp3", 120);
  // Builds a fresh backend access for each call, in write mode, so a stray write to the local file
  // would show in its tag.
  auto server = [&] { return access(MetadataEditMode::write_to_files, LibrarySource::tessan_backend); };
  EXPECT_EQ(run_bpm_analysis(*server(), db(), events_.sink()).error(),
            "BPM analysis is available for local-folder libraries only.");
  EXPECT_EQ(run_loudness_analysis(*server(), db(), events_.sink()).error(),
            "Loudness analysis is managed by Dusklane Audio Library backend in backend library mode.");
  // Without a saved server address nothing is analysed or written.
  EXPECT_EQ(save_track_bpm(*server(), a.string(), 120, MetadataEditMode::write_to_files).error(),
            "Dusklane Audio Library backend URL is not configured");
  // Neither refused run sent a log line, so both stopped before reporting progress.
  EXPECT_TRUE(events_.payloads(kBpmLogEvent).empty());
  EXPECT_TRUE(events_.payloads(kLoudnessLogEvent).empty());
  EXPECT_EQ(media::read_track(a.string()).bpm, std::nullopt);
}

TEST_F(CommandTest, SavedTempoIsAtLeastOneAndGoesWhereTheModeSays) {
  const fs::path a = add_click_track("a.mp3", 120);
  // Zero and a negative number are both raised to 1 rather than refused, unlike values above the
  // upper bound.
  for (std::int64_t typed : {0, -5}) {
    auto payload = save_track_bpm(*access(), a.string(), typed, MetadataEditMode::tessan_only);
    ASSERT_TRUE(payload) << payload.error();
    EXPECT_EQ(bpm_in(*payload, a), 1);
  }
  // Writing the file drops the override, so the new tag shows.
  auto written = save_track_bpm(*access(), a.string(), 128, MetadataEditMode::write_to_files);
  ASSERT_TRUE(written) << written.error();
  EXPECT_EQ(media::read_track(a.string()).bpm, 128);
  EXPECT_EQ(bpm_in(*written, a), 128);
  EXPECT_EQ(override_rows(), 0);
  // Only the tempo is cleared: the track's row stays for its other overrides.
  EXPECT_EQ(count_of("SELECT COUNT(*) FROM track_metadata_overrides WHERE bpm IS NULL"), 1);
}

TEST_F(CommandTest, SavedTempoHasAnUpperBound) {
  const fs::path a = add_click_track("a.mp3", 120);
  const struct {
    std::int64_t typed;
    std::optional<std::int64_t> stored;  // none: refused
  } cases[] = {
      {999, 999},
      {1000, std::nullopt},
      {9007199254740993, std::nullopt},
      {std::numeric_limits<std::int64_t>::max(), std::nullopt},
  };
  for (const auto& c : cases) {
    // The order matters for the checks after the loops. Store mode first saves 999 as an override,
    // then write mode puts it in the tag and clears the override. The refused values come later,
    // so a trace of them would still be visible.
    for (MetadataEditMode mode : {MetadataEditMode::tessan_only, MetadataEditMode::write_to_files}) {
      auto payload = save_track_bpm(*access(), a.string(), c.typed, mode);
      // Compares whether a payload came back with whether one was expected, so a wrong refusal and
      // a wrong acceptance both stop the test.
      ASSERT_EQ(payload.has_value(), c.stored.has_value()) << c.typed;
      if (payload) {
        EXPECT_EQ(bpm_in(*payload, a), c.stored) << c.typed;
      } else {
        EXPECT_EQ(payload.error(), "BPM must be at most 999") << c.typed;
      }
    }
  }
  // The refused values reached neither the store nor the file.
  EXPECT_EQ(media::read_track(a.string()).bpm, 999);
  EXPECT_EQ(override_rows(), 0);
}

TEST_F(CommandTest, OnlyLibraryFilesAreWritten) {
  add_click_track("a.mp3", 120);
  // Lies beside the music folder, not in it, and is never passed to a scan, so the library does
  // not know it.
  const fs::path outside = testing::make_click_track(folder_.path() / "outside.mp3", 120, 13);
  // Taken before the attempt: an unchanged time shows that the file was not rewritten, even with
  // the same content.
  const auto before = fs::last_write_time(outside);
  auto refused = save_track_bpm(*access(), outside.string(), 100, MetadataEditMode::write_to_files);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Track not found");
  EXPECT_EQ(fs::last_write_time(outside), before);
  EXPECT_EQ(media::read_track(outside.string()).bpm, std::nullopt);
}

TEST_F(CommandTest, AdjustingChangesOnlyTheOverride) {
  const fs::path a = add_click_track("a.mp3", 120);
  // The new track has neither a tag nor an override, so there is no tempo to double.
  auto none = adjust_track_bpm(*access(), a.string(), TrackBpmAdjustment::double_);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), "No BPM available for this track");

  ASSERT_TRUE(save_track_bpm(*access(), a.string(), 125, MetadataEditMode::tessan_only));
  auto halved = adjust_track_bpm(*access(), a.string(), TrackBpmAdjustment::half);
  ASSERT_TRUE(halved) << halved.error();
  // Half of 125 is 62.5, which rounds up to 63.
  EXPECT_EQ(bpm_in(*halved, a), 63);
  auto doubled = adjust_track_bpm(*access(), a.string(), TrackBpmAdjustment::double_);
  ASSERT_TRUE(doubled);
  // Doubling starts from the stored 63, so the result is 126 and not the original 125.
  EXPECT_EQ(bpm_in(*doubled, a), 126);
  auto reset = adjust_track_bpm(*access(), a.string(), TrackBpmAdjustment::reset);
  ASSERT_TRUE(reset);
  // Reset removes the override, and with no tempo in the file's tag the track is back to none.
  EXPECT_EQ(bpm_in(*reset, a), std::nullopt);
  EXPECT_EQ(media::read_track(a.string()).bpm, std::nullopt);
}

}  // namespace
}  // namespace dusklane::analysis
