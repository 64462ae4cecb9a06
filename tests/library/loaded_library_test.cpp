// The library kept in memory against the store it stands for: after every
// edit, however it went and whatever else wrote the store meanwhile, its
// answer is what a fresh read of the store gives.

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <thread>

#include "audio_fixtures.hpp"
#include "db/database.hpp"
#include "db/library.hpp"
#include "db/library_roots.hpp"
#include "db/playlists.hpp"
#include "db/scans.hpp"
#include "db/schema.hpp"
#include "db/track_state.hpp"
#include "library/commands.hpp"
#include "library/loaded_library.hpp"

namespace dusklane::library {
namespace {

using namespace testing;

// Checks that a library kept in memory stays equal to the SQLite store behind it. SetUp fills a
// small store, the tests load it through LoadedLibrary::of, and the command functions then edit it
// and answer with a whole payload. Each such payload is compared with stored(), which reads the
// store afresh. Direct db:: calls play the writer that goes past the kept library, on this thread
// or another. Most tests call bootstrap() first, so that a loaded copy exists which could go
// stale.
class LoadedLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db_ = dir_ / "library.sqlite";
    ASSERT_TRUE(db::init_database(db_));
    ASSERT_TRUE(db::insert_or_update_library_root(db_, "/music"));
    std::vector<Track> tracks(6);
    for (std::size_t i = 0; i < tracks.size(); ++i) {
      tracks[i].path = path(i);
      tracks[i].title = "Track " + std::to_string(i);
      tracks[i].artist = "Artist " + std::to_string(i % 2);
      tracks[i].album = "Album " + std::to_string(i % 2);
      // Odd tracks share "Artist 1", "Album 1" and "Jazz", so a rule on Jazz matches tracks 1, 3
      // and 5 and leaves out 0, 2 and 4.
      tracks[i].genre = i % 2 ? "Jazz" : "Soul";
    }
    ASSERT_TRUE(db::replace_tracks(db_, "/music", tracks));
  }

  // Static, so that the captureless lambdas in the failed-edit cases can call it. path(4) is
  // "/music/4.flac", below the root that SetUp registers.
  static std::string path(std::size_t i) { return "/music/" + std::to_string(i) + ".flac"; }

  // What a read of the whole store answers now.
  BootstrapPayload stored() const {
    // A failed read is recorded as a test failure and answered with an empty payload, so callers
    // never dereference an error.
    auto payload = db::load_bootstrap(db_);
    EXPECT_TRUE(payload) << error_text(payload.error());
    return payload ? *payload : BootstrapPayload{};
  }

  // The reference points into the payload, which must outlive it. An unknown path throws instead
  // of answering some other track.
  static const Track& track_at(const BootstrapPayload& payload, const std::string& path) {
    for (const Track& track : payload.library.tracks) {
      if (track.path == path) return track;
    }
    throw std::out_of_range(path);
  }

  TempDir dir_;
  std::filesystem::path db_;
};

TEST_F(LoadedLibraryTest, EditsInARowAnswerWhatTheStoreHolds) {
  // Made straight in the store before the first load, so the kept library starts with a playlist
  // whose content depends on a rule.
  ASSERT_TRUE(db::create_playlist(db_, "Jazz only", {}, SavedPlaylistRule{.genre = "Jazz"}));
  ASSERT_TRUE(LoadedLibrary::of(db_)->bootstrap());

  // Track 1 is Jazz and falls under the rule, track 4 is Soul and does not.
  const std::string first = path(1), second = path(4);
  const auto rated = set_track_rating(db_, first, 4);
  ASSERT_TRUE(rated) << rated.error();
  EXPECT_EQ(*rated, stored());
  EXPECT_EQ(track_at(*rated, first).rating, 4);

  const auto favourite = set_track_favorite(db_, second, true);
  ASSERT_TRUE(favourite) << favourite.error();
  EXPECT_EQ(*favourite, stored());

  // Only success is checked here. The two plays show up in the payload of the next edit, where
  // play_count must be 2.
  ASSERT_TRUE(record_play(db_, first));
  ASSERT_TRUE(record_play(db_, first));
  const auto listed = create_playlist(db_, "Two", {first, second}, std::nullopt);
  ASSERT_TRUE(listed) << listed.error();
  EXPECT_EQ(*listed, stored());
  EXPECT_EQ(track_at(*listed, first).play_count, 2);
  EXPECT_EQ(listed->playlists.size(), 2u);

  // An absent rating takes back the 4 stars given above.
  const auto cleared = set_track_rating(db_, first, std::nullopt);
  ASSERT_TRUE(cleared) << cleared.error();
  EXPECT_EQ(*cleared, stored());
}

TEST_F(LoadedLibraryTest, AFailedEditAnswersItsErrorAndKeepsTheLibraryTrue) {
  ASSERT_TRUE(LoadedLibrary::of(db_)->bootstrap());
  // The edits are plain function pointers, so the lambdas capture nothing and get the database
  // path as an argument.
  const struct {
    const char* what;
    TextResult<BootstrapPayload> (*edit)(const std::filesystem::path&);
    const char* error;
  } kCases[] = {
      {"rating out of range", [](const auto& db) { return set_track_rating(db, path(0), 9); },
       "Track rating must be between 1 and 5 stars"},
      {"no such track", [](const auto& db) { return set_track_favorite(db, "/music/none.flac", true); },
       "Track not found"},
      {"no such playlist", [](const auto& db) { return rename_playlist(db, "404", "New"); }, "Playlist not found"},
  };
  for (const auto& c : kCases) {
    const auto answered = c.edit(db_);
    ASSERT_FALSE(answered) << c.what;
    EXPECT_EQ(answered.error(), c.error) << c.what;
    // The cases share one store, and the comparison follows each failure, so a case that spoils
    // the kept library is named by its own message.
    const auto after = LoadedLibrary::of(db_)->bootstrap();
    ASSERT_TRUE(after) << c.what;
    EXPECT_EQ(*after, stored()) << c.what;
  }
}

TEST_F(LoadedLibraryTest, WhatAnotherThreadWroteIsInTheNextAnswer) {
  ASSERT_TRUE(LoadedLibrary::of(db_)->bootstrap());
  // Another thread writes before an edit, and another during one.
  std::async(std::launch::async, [&] { ASSERT_TRUE(db::set_track_rating(db_, path(2), 5)); }).get();
  // get() has already waited for the other thread, so its 5 stars are stored before this edit
  // begins. The edit touches only track 3, so the rating of track 2 must come from the store.
  const auto after_write = set_track_favorite(db_, path(3), true);
  ASSERT_TRUE(after_write) << after_write.error();
  EXPECT_EQ(track_at(*after_write, path(2)).rating, 5);
  EXPECT_EQ(*after_write, stored());

  // The edit announces a change to track 0 only, while track 5 changes inside the callback.
  // Waiting for the inner write first keeps the two writers from competing for SQLite's write
  // lock.
  const auto during = LoadedLibrary::of(db_)->after_edit({.track_state = {path(0)}}, [&]() -> Status {
    std::async(std::launch::async, [&] { ASSERT_TRUE(db::set_track_favorite(db_, path(5), true)); }).get();
    return db::set_track_rating(db_, path(0), 1);
  });
  ASSERT_TRUE(during) << error_text(during.error());
  EXPECT_TRUE(track_at(*during, path(5)).is_favorite);
  EXPECT_EQ(*during, stored());

  // A write on this thread that did not go through the kept library.
  ASSERT_TRUE(db::set_track_rating(db_, path(4), 2));
  // Here no edit follows the foreign write, so bootstrap() itself has to notice it.
  const auto reloaded = LoadedLibrary::of(db_)->bootstrap();
  ASSERT_TRUE(reloaded);
  EXPECT_EQ(*reloaded, stored());
}

TEST_F(LoadedLibraryTest, ALibraryReadBeforeAnotherWritersCommitIsReadAgain) {
  // A separate connection, because its transaction must stay open while the library reads the
  // store.
  auto writer = db::open_database(db_);
  ASSERT_TRUE(writer);
  // The other writer's row is written before the load begins and committed
  // after it has read the store as it was; then a bootstrap, or an edit,
  // answers.
  const std::function<TextResult<BootstrapPayload>()> kAnswers[] = {
      [&]() -> TextResult<BootstrapPayload> {
        // The error is turned into text so that both answers have the same result type.
        auto loaded = LoadedLibrary::of(db_)->bootstrap();
        if (!loaded) return std::unexpected(error_text(loaded.error()));
        return *loaded;
      },
      [&] { return set_track_rating(db_, path(5), 3); },
  };
  // Round 0 answers through bootstrap, round 1 through an edit. Each round renames its own track,
  // so the old title "Track 1" is still there to be read in round 1.
  for (std::size_t i = 0; i < std::size(kAnswers); ++i) {
    auto transaction = db::Transaction::begin(*writer);
    ASSERT_TRUE(transaction);
    const std::string title = "Renamed " + std::to_string(i);
    ASSERT_TRUE(writer->execute("UPDATE tracks SET title = ?1 WHERE path = ?2", title, path(i)));
    // Uncommitted changes are invisible to other connections, so this read must succeed and still
    // show the old title.
    const auto read_before = LoadedLibrary::of(db_)->bootstrap();
    ASSERT_TRUE(read_before);
    EXPECT_EQ(track_at(*read_before, path(i)).title, "Track " + std::to_string(i));
    // The commit has to come before the answer: SQLite allows one writer at a time, and the edit
    // in round 1 needs that place.
    ASSERT_TRUE(transaction->commit());

    const auto answered = kAnswers[i]();
    ASSERT_TRUE(answered) << answered.error();
    EXPECT_EQ(track_at(*answered, path(i)).title, title);
    EXPECT_EQ(*answered, stored());
  }
}

TEST_F(LoadedLibraryTest, EditsMadeWhileTheLibraryLoadsAreInTheLaterAnswers) {
  // Futures from std::async wait in their destructors, so even an assertion that returns early
  // does not leave a load running on a destroyed fixture.
  std::vector<std::future<Result<BootstrapPayload>>> loads;
  for (int round = 0; round < 4; ++round) {
    loads.push_back(std::async(std::launch::async, [&] { return LoadedLibrary::of(db_)->bootstrap(); }));
    // No load is awaited here, so each may run before, between or after the edits. Ratings run
    // from 1 to 4, inside the accepted range.
    ASSERT_TRUE(set_track_rating(db_, path(round), round + 1));
    ASSERT_TRUE(record_play(db_, path(round)));
  }
  // What these loads saw depends on timing, so they only have to succeed. The content is compared
  // once all of them are done.
  for (auto& load : loads) ASSERT_TRUE(load.get());
  const auto last = LoadedLibrary::of(db_)->bootstrap();
  ASSERT_TRUE(last);
  EXPECT_EQ(*last, stored());
  for (int round = 0; round < 4; ++round) EXPECT_EQ(track_at(*last, path(round)).rating, round + 1);
}

}  // namespace
}  // namespace dusklane::library
