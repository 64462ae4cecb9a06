// The analysis and tempo-edit commands in server mode, against the fake
// library server: chosen server tracks are streamed, analysed and their
// tempos stored on the server; edits are sent there.

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "analysis/bpm_run.hpp"
#include "analysis/commands.hpp"
#include "analysis_fixtures.hpp"
#include "db/store_fixture.hpp"
#include "fakes/server/fake_server_library.hpp"
#include "server/backend_access.hpp"

namespace dusklane::analysis {
namespace {

namespace fs = std::filesystem;
using fakes::FakeLibraryServer;
using fakes::FakeServerLibrary;
using fakes::Knob;
using fakes::Reply;
using testing::EventRecorder;

// Each test gets its own store, fake server and event recorder, while the two audio files are
// shared by the suite. The settings always start with write_to_files, so a save that carries
// another mode took it from the command and not from the settings.
class ServerCommandTest : public db::testing::StoreTest {
 protected:
  // The click tracks are made once, before the first fixture object exists. That order matters,
  // because library_ dereferences audio_ in its initialiser.
  static void SetUpTestSuite() {
    audio_dir_ = new db::testing::TempFolder();
    audio_ = new std::vector<fs::path>{testing::make_click_track(audio_dir_->path() / "120.mp3", 120, 14),
                                       testing::make_click_track(audio_dir_->path() / "90.mp3", 90, 14)};
  }
  static void TearDownTestSuite() {
    delete audio_;
    delete audio_dir_;
  }

  void SetUp() override {
    init();
    server_.on("POST", "/api/tracks/bpm", Reply::empty(204));
    settings_.library_source = LibrarySource::tessan_backend;
    settings_.tessan_backend_url = server_.origin();
    settings_.tessan_backend_username = server_.options().username;
    settings_.tessan_backend_password = server_.options().password;
    settings_.metadata_edit_mode = MetadataEditMode::write_to_files;
  }

  server::BackendLibraryAccess access() { return server::BackendLibraryAccess(db(), settings_, {}); }
  // Each album has a single track, so the album number is enough to pick one: reference(1) is
  // "tessan-track:t00100".
  static std::string reference(std::size_t album) { return "tessan-track:" + FakeServerLibrary::track_id(album, 0); }

  // The bodies of the tempo saves, sorted (two workers finish in any order).
  std::vector<std::string> bpm_saves() const {
    std::vector<std::string> bodies;
    for (const auto& request : server_.requests()) {
      if (request.method == "POST" && request.path == "/api/tracks/bpm") bodies.push_back(request.body);
    }
    std::sort(bodies.begin(), bodies.end());
    return bodies;
  }
  std::size_t stream_requests() const {
    // The list is held in a local so that begin() and end() belong to the same vector; two
    // separate calls could give iterators into two different ones.
    const auto requests = server_.requests();
    return static_cast<std::size_t>(std::count_if(requests.begin(), requests.end(),
                                                  [](const auto& r) { return r.path.starts_with("/api/stream/"); }));
  }

  static db::testing::TempFolder* audio_dir_;
  static std::vector<fs::path>* audio_;
  FakeLibraryServer server_;
  // Must stay below server_, which it is built on: members are constructed in the order they are
  // declared. Album 0 serves the 120 BPM file and album 1 the 90 BPM one, which is what the
  // expected saves rely on.
  FakeServerLibrary library_{server_, {.albums = 4, .tracks_per_album = 1}, *audio_};
  AppSettings settings_;
  EventRecorder events_;
};
db::testing::TempFolder* ServerCommandTest::audio_dir_ = nullptr;
std::vector<fs::path>* ServerCommandTest::audio_ = nullptr;

TEST_F(ServerCommandTest, ChosenTracksAreStreamedAnalysedAndTheirTemposSavedInTheSettingsMode) {
  auto library = access();
  // The four entries name two tracks: the space before the second reference is dropped, the
  // repeated first one is analysed once and the empty one is skipped. The two saves, the two
  // stored rows and the number 2 in the log line all follow from that.
  auto payload = run_bpm_analysis_for_tracks(library, db(), {reference(0), " " + reference(1), reference(0), ""},
                                             events_.sink());
  ASSERT_TRUE(payload) << payload.error();
  EXPECT_EQ(payload->library.tracks.size(), 4u);
  EXPECT_EQ(bpm_saves(), (std::vector<std::string>{R"({"id":"t00000","bpm":120,"mode":"write_to_files"})",
                                                   R"({"id":"t00100","bpm":90,"mode":"write_to_files"})"}));
  const auto lines = events_.lines(kBpmLogEvent);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Saving 2 detected BPM values using the selected metadata mode."),
            lines.end());
  EXPECT_EQ(count_of("SELECT COUNT(*) FROM track_bpm_analysis WHERE track_path LIKE 'tessan-track:%'"), 2);
}

TEST_F(ServerCommandTest, RequestsThatCannotBeMadeAreAnsweredBeforeAnyStream) {
  auto library = access();
  // One unknown reference refuses the whole request. reference(0) is valid, yet it is not streamed
  // either, as the count at the end of the test shows.
  EXPECT_EQ(run_bpm_analysis_for_tracks(library, db(), {reference(0), "tessan-track:nope"}, events_.sink()).error(),
            "Track is not available for BPM analysis: tessan-track:nope");

  settings_.tessan_backend_password.reset();
  // A new access is built after the password is removed, so the call is certain to work from the
  // changed settings.
  auto without_password = access();
  const auto refused = run_bpm_analysis_for_tracks(without_password, db(), {reference(0)}, events_.sink());
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().ends_with("Tessan backend password is required")) << refused.error();
  EXPECT_EQ(stream_requests(), 0u);
  EXPECT_TRUE(events_.payloads(kBpmLogEvent).empty());
}

TEST_F(ServerCommandTest, AFailedServerSaveIsTheAnswer) {
  server_.set_knob("/api/tracks/bpm", Knob::error(500, "Database is locked"));
  auto library = access();
  auto payload = run_bpm_analysis_for_tracks(library, db(), {reference(0)}, events_.sink());
  ASSERT_FALSE(payload);
  EXPECT_NE(payload.error().find("Database is locked"), std::string::npos) << payload.error();
  // The measurement itself is kept.
  EXPECT_EQ(count_of("SELECT COUNT(*) FROM track_bpm_analysis"), 1);
}

TEST_F(ServerCommandTest, TypedTemposGoToTheServerInTheModeChosenForTheEdit) {
  auto library = access();
  // A typed tempo that is too low is raised, not refused: -5 is sent as 1. The mode is the one
  // passed here, although the settings say write_to_files.
  auto payload = save_track_bpm(library, reference(0), -5, MetadataEditMode::tessan_only);
  ASSERT_TRUE(payload) << payload.error();
  EXPECT_EQ(payload->library.tracks.size(), 4u);
  EXPECT_EQ(bpm_saves(), std::vector<std::string>{R"({"id":"t00000","bpm":1,"mode":"tessan_only"})"});

  EXPECT_EQ(save_track_bpm(library, "/music/a.mp3", 120, MetadataEditMode::tessan_only).error(),
            "Invalid backend track reference");
  EXPECT_EQ(bpm_saves().size(), 1u);
}

TEST_F(ServerCommandTest, CorrectionsAreKeptOnTheServerOnly) {
  auto library = access();
  // A reset needs no known tempo. It sends bpm as null and so works on the same track for which
  // half is refused below.
  auto reset = adjust_track_bpm(library, reference(1), TrackBpmAdjustment::reset);
  ASSERT_TRUE(reset) << reset.error();
  // The settings say write_to_files; a correction never rewrites the server's file.
  EXPECT_EQ(bpm_saves(), std::vector<std::string>{R"({"id":"t00100","bpm":null,"mode":"tessan_only"})"});

  // Halving needs a tempo to start from and this track has none, so the command fails and sends
  // nothing.
  EXPECT_EQ(adjust_track_bpm(library, reference(1), TrackBpmAdjustment::half).error(),
            "No BPM available for this track");
  // The prefix is right and only the id is unknown, so the answer is a track that was not found,
  // not an invalid reference.
  EXPECT_EQ(adjust_track_bpm(library, "tessan-track:nope", TrackBpmAdjustment::double_).error(),
            "Track not found in the current backend library");
  EXPECT_EQ(bpm_saves().size(), 1u);
}

}  // namespace
}  // namespace dusklane::analysis
