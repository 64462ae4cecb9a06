// The controller against the installed player.

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>

#include "mpv/process_registry.hpp"
#include "player_fixture.hpp"

namespace dusklane::mpv {
namespace {

using fakes::eventually;

// Drives the controller against a real player process and reads the results back over a second
// connection, so the checks see the player's own state and not what the controller remembers.
// Loads and seeks finish after the command that asked for them, which is why positions, paths and
// tracks are polled with eventually or awaited in events_. Starting a queue, changing an output
// setting or taking a state snapshot brings up a player on demand, while transport calls and
// appends refuse without one. Request ids given to play_queue_index or sync_playback_session are
// followed into the guard script's bindings and the failure events.
TEST_F(PlayerTest, CreatingTheControllerStartsNothingAndShutdownIsRepeatable) {
  EXPECT_FALSE(controller_.has_player());
  EXPECT_EQ(controller_.listener_generation(), 0u);
  EXPECT_FALSE(std::filesystem::exists(controller_.socket_path()));
  controller_.shutdown();
  controller_.shutdown();
  // Each shutdown advances the generation by one even with no player or listener to end: 0, then
  // 1, then 2.
  EXPECT_EQ(controller_.listener_generation(), 2u);
  EXPECT_FALSE(controller_.listener_running());
}

// The refusals have to be checked first: once set_muted has run there is a player, and pause and
// append_queue would no longer be turned down.
TEST_F(PlayerTest, TransportNeedsARunningPlayerButOutputSettingsStartOne) {
  auto paused = controller_.pause();
  ASSERT_FALSE(paused);
  EXPECT_EQ(error_text(paused.error()), "No active playback session");
  EXPECT_FALSE(controller_.has_player());
  auto appended = controller_.append_queue({tone(0)});
  ASSERT_FALSE(appended);
  EXPECT_EQ(error_text(appended.error()), "No active playback session");
  EXPECT_TRUE(std::filesystem::exists(controller_.playlist_path()));  // written before connecting

  ASSERT_OK(controller_.set_muted(true));
  EXPECT_TRUE(controller_.has_player());
  EXPECT_EQ(property("mute"), true);
  // Volumes outside 0 to 100 are clamped and the call still succeeds, so 150 reads back as 100 and
  // -3 as 0.
  ASSERT_OK(controller_.set_volume(150));
  EXPECT_EQ(property("volume"), 100.0);
  ASSERT_OK(controller_.set_volume(-3));
  EXPECT_EQ(property("volume"), 0.0);
}

TEST_F(PlayerTest, PlaysPausesAndSeeksTheQueue) {
  ASSERT_OK(controller_.play_queue({tone(0), tone(1)}));
  // The player drops a seek made while the file is still starting.
  ASSERT_TRUE(eventually([&] { return number_property("time-pos") > 0.2; }));
  EXPECT_EQ(property("path"), tone(0));
  ASSERT_OK(controller_.pause());
  EXPECT_EQ(property("pause"), true);
  ASSERT_OK(controller_.seek_to(12.5));
  // Playback is paused, so the position cannot drift up to 12 by itself; only the seek can end
  // this wait.
  ASSERT_TRUE(eventually([&] { return number_property("time-pos") >= 12.0; }));
  ASSERT_OK(controller_.seek_to(-5.0));  // sent as 0
  // While the player has no position, number_property gives NaN, which fails the comparison, so
  // the wait goes on instead of passing early.
  ASSERT_TRUE(eventually([&] { return number_property("time-pos") < 1; }));
  ASSERT_OK(controller_.resume());
  EXPECT_EQ(property("pause"), false);

  auto state = controller_.playback_state();
  ASSERT_OK(state);
  EXPECT_EQ(state->path, tone(0));
  EXPECT_EQ(state->playlist_position, 0u);
  EXPECT_FALSE(state->idle);
  // No volume is set in this test, so 80 is the level the player has from its start.
  EXPECT_EQ(state->volume, 80.0);
  ASSERT_FALSE(state->audio_devices.empty());
  EXPECT_EQ(state->audio_devices.front().name, "auto");

  // Stopping through the controller empties the playlist, whereas the guard's stop after a failing
  // entry leaves the entries in place.
  ASSERT_OK(controller_.stop());
  EXPECT_EQ(controller_.current_request_id(), std::nullopt);
  EXPECT_TRUE(playlist_files().empty());
}

// move_queue_index takes the index the entry has after the move. Moving 2 to 4 in 0 4 5 1 2 3 6
// takes out tone 5 and gives 0 4 1 2 5 3 6, with tone 5 at index 4. PlaylistMirror::move counts a
// downward target before the entry is taken out, so the same step is 2 to 5 there.
TEST_F(PlayerTest, QueueEditsKeepThePlaylistEqualToTheQueue) {
  ASSERT_OK(controller_.play_queue({tone(0), tone(1), tone(2)}));
  ASSERT_OK(controller_.append_queue({tone(3)}));
  ASSERT_OK(controller_.insert_queue_at({tone(4), tone(5)}, 1));
  EXPECT_EQ(playlist_files(), (std::vector{tone(0), tone(4), tone(5), tone(1), tone(2), tone(3)}));
  ASSERT_OK(controller_.insert_queue_at({tone(6)}, 99));  // past the end: appended
  ASSERT_OK(controller_.move_queue_index(2, 4));
  EXPECT_EQ(playlist_files(), (std::vector{tone(0), tone(4), tone(1), tone(2), tone(5), tone(3), tone(6)}));
  ASSERT_OK(controller_.move_queue_index(4, 1));
  EXPECT_EQ(playlist_files(), (std::vector{tone(0), tone(5), tone(4), tone(1), tone(2), tone(3), tone(6)}));
  ASSERT_OK(controller_.move_queue_index(5, 6));  // second-to-last down: last
  EXPECT_EQ(playlist_files().back(), tone(3));
  ASSERT_OK(controller_.remove_queue_index(1));
  EXPECT_EQ(playlist_files(), (std::vector{tone(0), tone(4), tone(1), tone(2), tone(6), tone(3)}));
  // Six entries are left, so index 40 is refused with an IPC error. The binding check below runs
  // after this refusal and so also covers the state a failed edit leaves behind.
  auto out_of_range = controller_.remove_queue_index(40);
  ASSERT_FALSE(out_of_range);
  EXPECT_TRUE(error_text(out_of_range.error()).starts_with("mpv IPC error: "));
  // Bindings name exactly the entries the player holds after all this.
  ASSERT_OK(controller_.play_queue_index(2, 8));
  std::vector<std::string> bound, held;
  for (const auto& [entry, request] : bound_requests()) bound.push_back(entry);
  // Before C++23 a temporary passed to items() in the loop header would be destroyed before the
  // first pass, so the reply is kept in a named variable.
  const auto playlist = property("playlist");
  for (const auto& entry : items(playlist)) held.push_back(std::to_string(member(entry, "id").as_u64()));
  // The ids are compared as text, where "10" sorts before "9". Both lists need the same ordering,
  // or equal sets of ids would compare as different.
  std::sort(bound.begin(), bound.end());
  std::sort(held.begin(), held.end());
  EXPECT_EQ(bound, held);

  ASSERT_OK(controller_.clear_queue());
  EXPECT_LE(playlist_files().size(), 1u);  // the player keeps the entry it plays
  ASSERT_OK(controller_.append_queue({tone(1)}));
  // Only the last entry is checked, because the entry that was playing may still stand in front of
  // it.
  EXPECT_EQ(playlist_files().back(), tone(1));
}

// Names the line-based playlist file cannot carry: the entries still play,
// and in their places, so that the player's indices stay the queue's.
class UnlistablePathsTest : public PlayerTest {
 protected:
  // Puts the copy in the test's own directory. This form of copy_file throws when the copy fails
  // or the target already exists, so a name can be used once per test.
  std::string copy_of_tone(int n, const std::string& name) {
    const auto path = dir_ / name;
    std::filesystem::copy_file(tone(n), path);
    return path.string();
  }
  // The player's entries, sorted, and the entries bound to a request.
  std::pair<std::vector<std::string>, std::vector<std::string>> held_and_bound() {
    std::vector<std::string> held, bound;
    const auto playlist = property("playlist");
    for (const auto& entry : items(playlist)) held.push_back(std::to_string(member(entry, "id").as_u64()));
    for (const auto& [entry, request] : bound_requests()) bound.push_back(entry);
    // Playlist order is not id order once entries have been inserted in the middle, so the held
    // ids must be sorted before they can be compared.
    std::sort(held.begin(), held.end());
    std::sort(bound.begin(), bound.end());
    return {held, bound};
  }

  // These initializers need dir_, which exists by then because the base fixture is constructed
  // first. Written to a line-based list, the first name would fall apart into two lines.
  const std::string line_break_ = copy_of_tone(5, "line\nbreak.wav");
  const std::string trailing_space_ = copy_of_tone(6, "trailing space.wav ");
};

TEST_F(UnlistablePathsTest, AQueueStartsAtItsFirstEntryAndEditsKeepTheOrder) {
  ASSERT_OK(controller_.play_queue({line_break_, tone(0), trailing_space_, tone(1)}));
  EXPECT_EQ(playlist_files(), (std::vector{line_break_, tone(0), trailing_space_, tone(1)}));
  // The path shows that playback begins at the first queue entry and not at the first one a
  // playlist file could carry.
  ASSERT_TRUE(eventually([&] { return property("path") == line_break_ && number_property("time-pos") > 0.2; }));

  ASSERT_OK(controller_.append_queue({tone(2), line_break_}));
  ASSERT_OK(controller_.insert_queue_at({trailing_space_, tone(3)}, 1));
  // The append gives six entries; inserting two at index 1 then pushes everything after the first
  // entry down by two. The same file now stands at 0 and 7, and another at 1 and 4.
  EXPECT_EQ(playlist_files(), (std::vector{line_break_, trailing_space_, tone(3), tone(0), trailing_space_, tone(1),
                                           tone(2), line_break_}));

  ASSERT_OK(controller_.play_queue_index(7, 21));
  // Entry 0 has the same path as entry 7, so the path alone could not tell whether the jump
  // happened; playlist-pos can.
  ASSERT_TRUE(eventually([&] { return property("path") == line_break_ && property("playlist-pos") == integer(7); }));
  const auto [held, bound] = held_and_bound();
  // Bindings go by entry id and not by path, so files that occur twice still need one binding for
  // each occurrence.
  EXPECT_EQ(bound, held);
}

TEST_F(UnlistablePathsTest, ASessionResumesAtItsEntry) {
  PlaybackSession session;
  session.queue_paths = {tone(0), line_break_, tone(1), trailing_space_};
  // All four files exist, so none is dropped and index 3 still names the last entry, one that a
  // playlist file cannot carry.
  session.current_index = 3;
  session.paused = true;
  ASSERT_OK(controller_.sync_playback_session(session, 6));
  EXPECT_EQ(playlist_files(), session.queue_paths);
  ASSERT_TRUE(
      eventually([&] { return property("path") == trailing_space_ && property("playlist-pos") == integer(3); }));
  const auto [held, bound] = held_and_bound();
  EXPECT_EQ(bound, held);
  // Without the count, two empty lists would also compare as equal.
  EXPECT_EQ(held.size(), 4u);
}

TEST_F(PlayerTest, TinyNumbersAnswerAtOnceAndNonFiniteOnesAreRefused) {
  ASSERT_OK(controller_.play_queue({tone(0)}));
  ASSERT_TRUE(eventually([&] { return number_property("time-pos") > 0.2; }));
  // The player cannot read subnormal numbers and would leave the request
  // unanswered.
  ASSERT_OK(controller_.seek_to(5e-324));
  ASSERT_OK(controller_.set_volume(5e-324));
  EXPECT_EQ(property("volume"), 0.0);
  // Sets a known level that differs from the limits 0 and 100, so the last check can show that
  // none of the refused values reached the player, not even clamped.
  ASSERT_OK(controller_.set_volume(37.5));

  for (double unusable : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity()}) {
    auto seek = controller_.seek_to(unusable);
    ASSERT_FALSE(seek) << unusable;
    EXPECT_EQ(error_text(seek.error()), "Playback position must be a finite number of seconds");
    auto volume = controller_.set_volume(unusable);
    ASSERT_FALSE(volume) << unusable;
    EXPECT_EQ(error_text(volume.error()), "Volume must be a finite percentage");
  }
  EXPECT_EQ(property("volume"), 37.5);
}

// The position is held to 0 at the bottom and to the duration at the top, when there is a usable
// one: 30.5 in a track of 30 becomes 30. A duration of -1 is ignored, since clamping to it would
// turn 12.5 into a position before the start. The results are copies of the inputs or limits, so
// exact comparison of doubles works.
TEST(SeekPosition, StaysInsideTheTrack) {
  const struct {
    double requested;
    std::optional<double> duration;
    double sent;
  } cases[] = {
      {12.5, 30.0, 12.5},
      {1e308, 30.0, 30.0},
      {30.5, 30.0, 30.0},
      {-5.0, 30.0, 0.0},
      {-1e308, 30.0, 0.0},
      {1e308, std::nullopt, 1e308},  // nothing loaded yet: the player decides
      {12.5, std::numeric_limits<double>::infinity(), 12.5},
      {12.5, -1.0, 12.5},
  };
  for (const auto& c : cases) EXPECT_EQ(seek_position(c.requested, c.duration), c.sent) << c.requested;
}

TEST_F(PlayerTest, EntriesAreBoundToTheRequestTheyWereLoadedUnder) {
  ASSERT_OK(controller_.play_queue({tone(0), tone(1)}));
  ASSERT_OK(controller_.append_queue({tone(2)}));
  EXPECT_TRUE(bound_requests().empty());  // no request in force

  // Putting request 42 in force binds the three entries already loaded, not just the one at index
  // 1.
  ASSERT_OK(controller_.play_queue_index(1, 42));
  EXPECT_EQ(controller_.current_request_id(), 42u);
  EXPECT_EQ(guard_value("playback-request-id"), integer(42));
  ASSERT_TRUE(eventually([&] { return property("path") == tone(1); }));
  // Appended while 42 is in force, so the new entry is bound to it as well, which makes four.
  ASSERT_OK(controller_.append_queue({tone(3)}));
  const auto bound = bound_requests();
  // The count must be asserted first, because the loop below would pass without checking anything
  // on an empty map.
  ASSERT_EQ(bound.size(), 4u);
  for (const auto& [entry, request] : bound) EXPECT_EQ(request, integer(42)) << entry;

  // Four entries have indices 0 to 3, so 4 is the first one past the end.
  auto past_end = controller_.play_queue_index(4, 43);
  ASSERT_FALSE(past_end);
  EXPECT_EQ(error_text(past_end.error()), "mpv playlist does not contain entry 4");
  EXPECT_EQ(controller_.current_request_id(), 42u);  // unchanged on failure
}

TEST_F(PlayerTest, AFailingEntryStopsThePlayerAndIsReportedWithItsRequest) {
  const std::string missing = (dir_ / "missing.wav").string();
  ASSERT_OK(controller_.play_queue({tone(0), missing, tone(1)}));
  ASSERT_OK(controller_.play_queue_index(1, 77));
  // The function after << runs only when the wait fails, and lists every event received up to
  // then.
  ASSERT_TRUE(events_.wait_for("mpv-playback-event", "\"containment_confirmed\":true")) << [&] {
    std::string all;
    for (const auto& [name, payload] : events_.events()) all += name + " " + payload + "\n";
    return all;
  }();
  bool found = false;
  for (const auto& [name, payload] : events_.events()) {
    // The key is matched whatever its value, so an event that reports false must carry the same
    // reason and request id too. The found flag keeps the loop from passing when no event matches.
    if (payload.find("containment_confirmed") == std::string::npos) continue;
    const auto event = parse_json(payload);
    EXPECT_EQ(member(event, "name"), "end-file");
    EXPECT_EQ(member(member(event, "data"), "reason"), "error");
    EXPECT_EQ(member(member(event, "data"), "playback_request_id"), integer(77));
    found = true;
  }
  EXPECT_TRUE(found);
  // The guard stopped the player instead of running on to the next entry.
  ASSERT_TRUE(eventually([&] { return property("idle-active") == true; }));
  // tone(1) comes right after the missing file and is what would play if the player had run on.
  // All three entries remain in the playlist.
  EXPECT_NE(property("path"), tone(1));
  EXPECT_EQ(playlist_files().size(), 3u);
}

TEST_F(PlayerTest, RepeatModesSetBothLoopProperties) {
  auto connection = controller_.connect_or_spawn();
  ASSERT_OK(connection);
  struct Case {
    RepeatMode mode;
    json::Value loop_file;
    json::Value loop_playlist;
  };
  // The order makes each step undo the one before: going from one to all must reset loop-file to
  // false, and going to off must reset loop-playlist. A mode that set only its own property would
  // fail here.
  const Case cases[] = {
      {RepeatMode::one, "inf", false}, {RepeatMode::all, false, "inf"}, {RepeatMode::off, false, false}};
  for (const auto& c : cases) {
    ASSERT_OK(controller_.apply_repeat_mode(*connection, c.mode));
    EXPECT_EQ(property("loop-file"), c.loop_file);
    EXPECT_EQ(property("loop-playlist"), c.loop_playlist);
  }
}

TEST_F(PlayerTest, SessionLoadDropsMissingFilesSeeksAndKeepsItPaused) {
  PlaybackSession session;
  session.queue_paths = {tone(0), (dir_ / "gone.wav").string(), tone(1)};
  // Index 1 names the missing file. Once that is dropped, tone(1) moves from index 2 to 1, and it
  // is the entry that gets loaded and moved to 2.5 seconds.
  session.current_index = 1;
  session.position_seconds = 2.5;
  session.paused = true;
  session.repeat_mode = RepeatMode::all;
  ASSERT_OK(controller_.sync_playback_session(session, 9));

  EXPECT_EQ(playlist_files(), (std::vector{tone(0), tone(1)}));
  ASSERT_TRUE(
      eventually([&] { return property("path") == tone(1) && std::abs(number_property("time-pos") - 2.5) < 0.5; }));
  EXPECT_EQ(property("pause"), true);
  EXPECT_EQ(property("loop-playlist"), "inf");
  EXPECT_EQ(controller_.current_request_id(), 9u);
  EXPECT_EQ(bound_requests().size(), 2u);

  // With nothing left to load, the sync still succeeds, but it empties the playlist and ends
  // request 9 without putting 10 in force.
  PlaybackSession empty;
  empty.queue_paths = {(dir_ / "gone.wav").string()};
  ASSERT_OK(controller_.sync_playback_session(empty, 10));
  EXPECT_EQ(controller_.current_request_id(), std::nullopt);
  EXPECT_TRUE(playlist_files().empty());
}

// The same empty result as at the end of the session test, but with no player running: there is
// nothing to clear, so none may be started for it.
TEST_F(PlayerTest, NothingRestorableWithoutAPlayerStartsNothing) {
  PlaybackSession session;
  session.queue_paths = {(dir_ / "gone.wav").string()};
  ASSERT_OK(controller_.sync_playback_session(session, 3));
  EXPECT_FALSE(controller_.has_player());
  EXPECT_EQ(controller_.current_request_id(), std::nullopt);
}

TEST_F(PlayerTest, StateSnapshotStartsThePlayerAndFillsDefaults) {
  auto state = controller_.playback_state();
  ASSERT_OK(state);
  EXPECT_TRUE(controller_.has_player());
  // An idle player has no path, playlist position or times. The first two are reported as absent,
  // the times as 0.
  EXPECT_EQ(state->path, std::nullopt);
  EXPECT_EQ(state->playlist_position, std::nullopt);
  EXPECT_TRUE(state->idle);
  EXPECT_EQ(state->position_seconds, 0.0);
  EXPECT_EQ(state->duration_seconds, 0.0);
  EXPECT_EQ(state->audio_device, "auto");
  EXPECT_TRUE(controller_.listener_running());
}

TEST_F(PlayerTest, ListenerRelaysPropertyChangesAndRestartsWithEachPlayer) {
  ASSERT_OK(controller_.set_volume(55));
  ASSERT_TRUE(events_.wait_for("mpv-property", "\"data\":55.0"));
  // Only the step from here matters, so the current value is read instead of assuming how far the
  // start of the player has advanced it.
  const auto generation = controller_.listener_generation();
  controller_.shutdown();
  EXPECT_EQ(controller_.listener_generation(), generation + 1);
  ASSERT_OK(controller_.set_volume(56));
  EXPECT_TRUE(controller_.listener_running());
  // The second player is given a different volume, so an event logged from the first one cannot
  // satisfy this wait.
  ASSERT_TRUE(events_.wait_for("mpv-property", "\"data\":56.0"));
}

TEST_F(PlayerTest, FilterChainReadsBackFromThePlayer) {
  ASSERT_OK(controller_.set_track_gain_db(-3.5f, true));  // no player: stored only
  ASSERT_OK(controller_.set_equalizer(EqualizerPreset::vocal, EqualizerBands{}));
  EXPECT_FALSE(controller_.has_player());
  ASSERT_OK(controller_.set_muted(false));  // starts the player, which gets the chain

  // Gives label and graph of the first filter joined by "|", or an empty string when the player
  // has no filter, so that element 0 is not read from an empty list.
  auto graph = [&] {
    const auto af = property("af");
    if (items(af).empty()) return std::string();
    return member(element(af, 0), "label").as_string() + "|" +
           member(member(element(af, 0), "params"), "graph").as_string();
  };
  // Both settings were stored before the player existed and must arrive in this order: track gain,
  // pre-amplification, equalizer. The entries at 0 and 20000 repeat the gains of the outermost
  // bands, -0.8 and -0.2.
  EXPECT_EQ(graph(),
            "tessan_filters|volume@tessan_gain=volume=-3.50dB:precision=float:eval=once,volume=-0.7dB,"
            "firequalizer=gain_entry='entry(0,-0.8);entry(32,-0.8);entry(64,-0.6);entry(125,-0.3);entry(250,0.2);"
            "entry(500,1.0);entry(1000,1.8);entry(2000,2.2);entry(4000,1.0);entry(8000,0.4);entry(16000,-0.2);"
            "entry(20000,-0.2)':delay=0.05:accuracy=4:zero_phase=on");
  ASSERT_OK(controller_.set_track_gain_db(2.0f, true));
  EXPECT_TRUE(graph().find("volume@tessan_gain=volume=2.00dB") != std::string::npos) << graph();
  EXPECT_TRUE(graph().find("volume=-0.7dB,") != std::string::npos) << graph();  // pre-amplification untouched
  // A flat preset drops the pre-amplification and the equalizer, leaving the track gain alone in
  // the graph.
  ASSERT_OK(controller_.set_equalizer(EqualizerPreset::flat, EqualizerBands{}));
  EXPECT_EQ(graph(), "tessan_filters|volume@tessan_gain=volume=2.00dB:precision=float:eval=once");
  // No track gain is stored after this call, and the equalizer is already flat, so the whole
  // filter goes away instead of staying as an empty graph.
  ASSERT_OK(controller_.set_track_gain_db(0.01f, false));
  EXPECT_EQ(property("af"), json::Value::Array{});
  EXPECT_EQ(controller_.track_gain_db(), std::nullopt);
}

TEST_F(PlayerTest, NowPlayingArtworkIsOneAlbumArtTrack) {
  ASSERT_OK(controller_.set_now_playing_artwork("Early", CoverImage{"x", "png"}));  // no player: nothing
  EXPECT_FALSE(std::filesystem::exists(controller_.artwork_dir()));

  ASSERT_OK(controller_.play_queue({tone(0)}));
  const auto cover = dir_ / "cover.png";
  // Needs ffmpeg on the path; it makes a one-frame red image, so the player gets a picture it can
  // decode.
  ASSERT_EQ(
      std::system(("ffmpeg -v quiet -f lavfi -i color=red:size=16x16 -frames:v 1 -y '" + cover.string() + "'").c_str()),
      0);
  std::ifstream file(cover, std::ios::binary);
  CoverImage image{std::string(std::istreambuf_iterator<char>(file), {}), "png"};

  // Counts tracks by title, since the audio file brings a track of its own into the list.
  auto our_tracks = [&] {
    int count = 0;
    const auto tracks = property("track-list");
    for (const auto& track : items(tracks)) count += member(track, "title") == "Tessan artwork";
    return count;
  };
  ASSERT_OK(controller_.set_now_playing_artwork("Song", image));
  ASSERT_TRUE(controller_.current_artwork_path());
  const auto written = *controller_.current_artwork_path();
  EXPECT_TRUE(std::filesystem::exists(written));
  EXPECT_EQ(written.extension(), ".png");
  EXPECT_EQ(property("media-title"), "Song");
  ASSERT_TRUE(eventually([&] { return our_tracks() == 1; }));

  ASSERT_OK(controller_.set_now_playing_artwork("Song", image));  // same file, track replaced
  EXPECT_EQ(controller_.current_artwork_path(), written);
  // Old and new artwork share one path, so cleaning up after the old one must not delete the file
  // the new track uses.
  EXPECT_TRUE(std::filesystem::exists(written));
  ASSERT_TRUE(eventually([&] { return our_tracks() == 1; }));

  ASSERT_OK(controller_.clear_now_playing_artwork());
  EXPECT_FALSE(std::filesystem::exists(written));
  ASSERT_TRUE(eventually([&] { return our_tracks() == 0; }));
}

}  // namespace
}  // namespace dusklane::mpv
