// The page's first library state is begun when the page starts loading; it
// must never show the page a library older than the store.

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>

#include "app/app_state.hpp"
#include "app/bootstrap_prefetch.hpp"
#include "app/library_choice.hpp"
#include "db/library_roots.hpp"
#include "db/scans.hpp"
#include "db/schema.hpp"
#include "db/settings.hpp"

namespace dusklane {
namespace {
namespace fs = std::filesystem;

// Uses a real store on disk, because whether a begun state may be handed over depends on the
// commits made to that store. Each test starts with one track, so later contents can be told apart
// by their count.
class BootstrapPrefetchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run side by side apart. A folder left behind under
    // the same id is removed before the new one is made.
    dir_ = fs::temp_directory_path() / ("dusklane-prefetch-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    ASSERT_TRUE(db::init_database(db_path()));
    ASSERT_TRUE(db::insert_or_update_library_root(db_path(), "/music"));
    store_tracks(1);
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path db_path() const { return dir_ / "library.sqlite"; }

  // Replaces what is stored under /music instead of adding to it, so count is the total
  // afterwards. Each call also changes the store, which is what makes a state begun earlier too
  // old to hand over.
  void store_tracks(int count) {
    std::vector<Track> tracks(count);
    for (int i = 0; i < count; ++i) {
      tracks[i].title = "Song " + std::to_string(i);
      tracks[i].path = "/music/" + std::to_string(i) + ".flac";
    }
    ASSERT_TRUE(db::replace_tracks(db_path(), "/music", tracks));
  }

  // The default argument is evaluated at each call, so every state gets a prefetch of its own
  // unless a test passes one that it has already begun.
  std::shared_ptr<AppState> app_state(
      std::shared_ptr<BootstrapPrefetch> prefetch = std::make_shared<BootstrapPrefetch>()) {
    return std::make_shared<AppState>(db_path(), std::make_shared<PoisonMutex<PlaybackSessionSyncSlot>>(),
                                      mpv::MpvController(dir_ / "mpv.sock", EqualizerPreset::flat, {}, std::nullopt),
                                      server::SessionSyncLauncher{}, std::move(prefetch));
  }

  // The title is a mark that shows which loader a state came from, without reading the store.
  static AppBootstrapState state_with(const std::string& title) {
    AppBootstrapState state;
    state.bootstrap.library.tracks.push_back(Track{.title = title});
    return state;
  }

  fs::path dir_;
};

TEST_F(BootstrapPrefetchTest, AStateBegunOnAnUnchangedStoreIsHandedOverOnce) {
  BootstrapPrefetch prefetch;
  EXPECT_FALSE(prefetch.take()) << "nothing begun";
  // Atomic, because the loader may run on another thread than the test.
  std::atomic<int> loads = 0;
  prefetch.begin(db_path(), [&] {
    ++loads;
    return TextResult<AppBootstrapState>(state_with("early"));
  });
  auto taken = prefetch.take();
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->bootstrap.library.tracks.at(0).title, "early");
  EXPECT_FALSE(prefetch.take()) << "handed over once";
  EXPECT_EQ(loads, 1);
}

TEST_F(BootstrapPrefetchTest, NothingIsHandedOverAfterACommitOrAFailure) {
  BootstrapPrefetch prefetch;
  // The store changes while the state is being read.
  prefetch.begin(db_path(), [&] {
    // Storing from inside the loader fixes the order without any timing: the change is sure to
    // fall between begin and the end of the load.
    store_tracks(2);
    return TextResult<AppBootstrapState>(state_with("stale"));
  });
  EXPECT_FALSE(prefetch.take());

  // The refused take above must leave the prefetch free for a new begin. The loader's error text
  // is not passed on: take gives nothing, just as when no state was begun.
  prefetch.begin(db_path(), [] { return TextResult<AppBootstrapState>(std::unexpected("no store")); });
  EXPECT_FALSE(prefetch.take());

  // Begun again before the page asked (the page started loading after the
  // program began the state): the one under way is kept, not begun anew.
  std::atomic<int> loads = 0;
  prefetch.begin(db_path(), [&] {
    ++loads;
    return TextResult<AppBootstrapState>(state_with("first"));
  });
  prefetch.begin(db_path(), [&] {
    ++loads;
    return TextResult<AppBootstrapState>(state_with("second"));
  });
  auto taken = prefetch.take();
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->bootstrap.library.tracks.at(0).title, "first");
  EXPECT_EQ(loads, 1);
}

TEST_F(BootstrapPrefetchTest, ThePageSeesTracksStoredAfterTheLoadBegan) {
  auto state = app_state();
  begin_first_bootstrap_state(state);
  // The loader may read the store before or after this change, yet the answer must hold three
  // tracks either way. A single track would be the library from before the change.
  store_tracks(3);
  auto first = load_first_bootstrap_state(*state);
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(first->bootstrap.library.tracks.size(), 3u);

  // Unchanged: the begun state is the answer.
  begin_first_bootstrap_state(state);
  auto again = load_first_bootstrap_state(*state);
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(again->bootstrap.library.tracks.size(), 3u);
}

TEST_F(BootstrapPrefetchTest, AStateBegunBeforeTheProgramsStateIsThePagesFirst) {
  // Begun over the store alone, as at start-up while the window opens.
  BootstrapPrefetch early;
  // This form needs just a prefetch and the path of the store, so it can run before there is an
  // AppState.
  begin_first_bootstrap_state(early, db_path());
  auto taken = early.take();
  ASSERT_TRUE(taken);
  ASSERT_EQ(taken->bootstrap.library.tracks.size(), 1u);
  EXPECT_EQ(taken->bootstrap.library.tracks.front().title, "Song 0");

  auto prefetch = std::make_shared<BootstrapPrefetch>();
  begin_first_bootstrap_state(*prefetch, db_path());
  auto state = app_state(prefetch);
  begin_first_bootstrap_state(state);  // the page started loading: the one under way stays
  store_tracks(2);
  auto first = load_first_bootstrap_state(*state);
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(first->bootstrap.library.tracks.size(), 2u) << "a store changed since is read afresh";
}

TEST_F(BootstrapPrefetchTest, AServerLibraryIsNotBegunAhead) {
  AppSettings settings;
  settings.library_source = LibrarySource::tessan_backend;
  settings.tessan_backend_url = "http://127.0.0.1:9";
  // The early form below is given only the path of the store, so the library source has to be
  // saved there for it to be seen.
  ASSERT_TRUE(db::save_settings(db_path(), settings));
  auto state = app_state();
  begin_first_bootstrap_state(state);
  EXPECT_FALSE(state->bootstrap_prefetch->take());
  BootstrapPrefetch early;
  // Checked for both forms, with and without an AppState, since either can be the one that begins
  // the state.
  begin_first_bootstrap_state(early, db_path());
  EXPECT_FALSE(early.take());
}

}  // namespace
}  // namespace dusklane
