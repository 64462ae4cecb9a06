/*
 * Checks the stored copy of the server's library: it keeps everything except the password, and
 * there is one row that each save replaces. It can be written at once, with the result returned,
 * or later, with failures given to a callback. Both kinds of write and the loads are kept in order
 * with each other. The tests therefore use plain SQL where they need to see the table without that
 * waiting, and triggers to refuse or count writes.
 */
#include "db/backend_cache.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include "store_fixture.hpp"

namespace dusklane::db {
namespace {

using testing::StoreTest;

class BackendCacheTest : public StoreTest {
 protected:
  void SetUp() override { init(); }
};

TEST_F(BackendCacheTest, StoresTheLibraryWithoutThePassword) {
  // The result has two layers: the outer one says whether reading worked, the inner one whether a
  // copy exists. An empty table is a success without a copy.
  auto empty = load_backend_bootstrap_cache(db());
  ASSERT_TRUE(empty);
  EXPECT_EQ(*empty, std::nullopt);

  BootstrapPayload payload;
  payload.settings.library_source = LibrarySource::tessan_backend;
  payload.settings.tessan_backend_url = "https://music.example";
  payload.settings.tessan_backend_password = "secret";
  Track track;
  track.id = "t1";
  track.path = "tessan-track:t1";
  track.title = "Song";
  payload.library.tracks = {track};
  payload.library.track_count = 1;
  payload.library_change = LibraryChangeState{7, "2024-05-01T09:30:00Z", "scan", std::nullopt};

  ASSERT_TRUE(save_backend_bootstrap_cache(db(), payload));
  // The changed count shows that the second save replaces the row: there is still one row, and it
  // loads with a count of 2.
  payload.library.track_count = 2;
  ASSERT_TRUE(save_backend_bootstrap_cache(db(), payload));
  EXPECT_EQ(payload.settings.tessan_backend_password, "secret") << "the caller's copy is untouched";
  EXPECT_EQ(count_of("SELECT COUNT(*) FROM backend_bootstrap_cache"), 1);
  // Searches the raw stored text, so the password would be found under whatever member it had been
  // written.
  EXPECT_EQ(count_of("SELECT COUNT(*) FROM backend_bootstrap_cache WHERE payload_json LIKE '%secret%'"), 0);
  EXPECT_EQ(count_of("SELECT COUNT(*) FROM backend_bootstrap_cache "
                     "WHERE updated_at GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]T*Z'"),
            1);

  auto loaded = load_backend_bootstrap_cache(db());
  ASSERT_TRUE(loaded);
  ASSERT_TRUE(*loaded);
  BootstrapPayload expected = payload;
  expected.settings.tessan_backend_password.reset();
  EXPECT_EQ(**loaded, expected);

  // The next start scrubs the null password member, and the text still reads.
  init();
  EXPECT_EQ(count_of("SELECT COUNT(*) FROM backend_bootstrap_cache "
                     "WHERE payload_json LIKE '%tessan_backend_password%'"),
            0);
  EXPECT_EQ(**load_backend_bootstrap_cache(db()), expected);
}

TEST_F(BackendCacheTest, UnreadableCacheIsAnError) {
  // An empty object is valid JSON, so the error comes from the missing members. It must reach the
  // caller and not pass for an absent cache.
  sql("INSERT INTO backend_bootstrap_cache (cache_key, payload_json) VALUES ('tessan_backend', '{}')");
  auto loaded = load_backend_bootstrap_cache(db());
  ASSERT_FALSE(loaded);
  EXPECT_EQ(error_text(loaded.error()), "missing field `settings` at line 1 column 2");
}

// Copies stored after the caller moved on land in the order they were
// given; a read (or an immediate write) waits for them; a failed one is
// told to its caller's report.
TEST_F(BackendCacheTest, LaterWritesKeepTheirOrderAndReadsWaitForThem) {
  BootstrapPayload payload;
  payload.settings.library_source = LibrarySource::tessan_backend;
  payload.settings.tessan_backend_password = "secret";
  payload.library.tracks = std::vector<Track>(20'000);  // a write that takes a while
  std::mutex mutex;
  std::vector<std::string> failures;
  // The report may run on another thread than the test, so the list is changed and read only under
  // the mutex.
  const auto report = [&](const Error& error) {
    std::lock_guard lock(mutex);
    failures.push_back(error_text(error));
  };
  for (std::uint64_t count = 1; count <= 3; ++count) {
    // The same payload is changed again straight after each call, so a later write must not depend
    // on the caller's object staying as it was.
    payload.library.track_count = count;
    save_backend_bootstrap_cache_later(db(), payload, report);
  }
  auto loaded = load_backend_bootstrap_cache(db());
  ASSERT_TRUE(loaded && *loaded);
  EXPECT_EQ((**loaded).library.track_count, 3u);
  EXPECT_FALSE((**loaded).settings.tessan_backend_password);

  // The row exists by now, so each further save is an update and is refused from here on.
  sql("CREATE TRIGGER refuse_cache BEFORE UPDATE ON backend_bootstrap_cache "
      "BEGIN SELECT RAISE(ABORT, 'cache refused'); END");
  payload.library.track_count = 4;
  save_backend_bootstrap_cache_later(db(), payload, report);
  payload.library.track_count = 5;
  // This write first waits for the queued one with count 4, whose failure goes to the report. Its
  // own failure is returned here instead, so the report holds one entry at the end, not two.
  const Status refused = save_backend_bootstrap_cache(db(), payload);
  ASSERT_FALSE(refused);
  EXPECT_EQ(error_text(refused.error()), "cache refused");
  // Both refused writes leave the earlier copy with count 3 readable.
  EXPECT_EQ((**load_backend_bootstrap_cache(db())).library.track_count, 3u);
  std::lock_guard lock(mutex);
  EXPECT_EQ(failures, std::vector<std::string>{"cache refused"});
}

// A run of later writes asked for one after another writes only the newest;
// a write nobody waits for still lands, a moment later.
TEST_F(BackendCacheTest, ARunOfLaterWritesWritesOnlyTheNewestAndLandsUnasked) {
  sql("CREATE TABLE attempts (count INTEGER)");
  // Notes each attempt to write: 1 if the text carries a track count of 3, otherwise 0. Three
  // separate writes would leave 0, 0 and 1, so a single 1 shows that the first two were skipped.
  sql("CREATE TRIGGER count_cache BEFORE INSERT ON backend_bootstrap_cache "
      "BEGIN INSERT INTO attempts VALUES (NEW.payload_json LIKE '%\"track_count\":3%'); END");
  BootstrapPayload payload;
  for (std::uint64_t count = 1; count <= 3; ++count) {
    payload.library.track_count = count;
    save_backend_bootstrap_cache_later(db(), payload, {});
  }
  // Needed because the plain SQL below does not wait for the queued writes.
  wait_for_backend_bootstrap_cache_writes();
  EXPECT_EQ(rows_of("SELECT CAST(count AS TEXT) FROM attempts"), std::vector<std::string>{"1"});

  payload.library.track_count = 4;
  save_backend_bootstrap_cache_later(db(), payload, {});
  // Looks at the table directly. Loading the cache would itself wait for the write and hide
  // whether it lands on its own.
  const auto written = [&] {
    return count_of("SELECT COUNT(*) FROM backend_bootstrap_cache WHERE payload_json LIKE '%\"track_count\":4%'") == 1;
  };
  // Ends as soon as the row appears and gives up after 200 polls of 50 ms, about ten seconds.
  for (int poll = 0; poll < 200 && !written(); ++poll) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(written());
}

}  // namespace
}  // namespace dusklane::db
