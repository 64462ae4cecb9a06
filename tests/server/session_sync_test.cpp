// Sharing the playback session: the upload and its answer, the shared
// session as another device left it, nothing uploaded before the server's
// own session was read, the hand-over to the background task, and the order
// of local stores when uploads overlap.

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <thread>
#include <vector>

#include "db/settings.hpp"
#include "fakes/server/fake_server_library.hpp"
#include "net/http/http_test_support.hpp"
#include "server/backend_access.hpp"
#include "server/commands.hpp"
#include "server/server_test_support.hpp"
#include "server/session_sync.hpp"

namespace dusklane::server {
namespace {

using fakes::FakeLibraryServer;
using fakes::FakeServerLibrary;
using fakes::Knob;
using fakes::Reply;
using Refs = std::vector<std::string>;

// Drives the upload, refresh and background drain of the playback session against a fake server,
// with a real local database and real threads. A save goes into the local store and then into a
// shared slot; a drain takes the newest session from the slot, uploads it and may store the answer
// locally. The slot also remembers for which server and user the shared session was read, and
// without a matching mark a drain uploads nothing. Cases join the drain threads before they look
// at the results.
constexpr const char* kSessionRoute = "/api/tessan/playback-session";

PlaybackSession session_of(Refs queue, std::uint64_t index = 0, double position = 0.0) {
  PlaybackSession session;
  session.queue_paths = std::move(queue);
  session.current_index = index;
  session.position_seconds = position;
  session.paused = false;
  return session;
}

// Holds one server, store and slot for each case, with the settings saved and the slot marked as
// read before the case starts. Cases that need another start forget the mark or save other
// settings first.
class SessionSyncTest : public ::testing::Test {
 protected:
  // Most cases start where a library load has read the server's session.
  void SetUp() override {
    // Refresh and drain are given the database path and load the settings from there, so a case
    // that changes the member must save it again for them to see it.
    store.save(settings);
    note_shared_session_read(slot, settings);
  }
  // The threads use the store, the slot and this fixture, so they must end before the members go.
  // Destroying a thread that is still joinable would also terminate the program.
  void TearDown() override { join_tasks(); }

  // Each launch drains the slot on a thread of the test's own.
  SessionSyncLauncher launcher() {
    return [this](SharedPlaybackSessionSyncSlot shared) {
      ++launches;
      // The slot pointer is copied into the thread, which keeps the slot alive for as long as the
      // drain runs. The launch count is raised outside the thread, so the cases can read it
      // without a join.
      tasks.emplace_back(
          [this, shared] { drain_backend_playback_session_sync(store.db_path(), shared, store.secrets); });
    };
  }
  void join_tasks() {
    for (std::thread& task : tasks) task.join();
    // A joined thread cannot be joined again, so the list is emptied; cases call this several
    // times and TearDown once more.
    tasks.clear();
  }
  // What the page's save does: store locally, then hand over.
  void page_saves(const PlaybackSession& session) {
    // The local store comes first, because the hand-over may start a thread that writes the same
    // local session.
    ASSERT_TRUE(db::save_playback_session(store.db_path(), session));
    schedule_backend_playback_session_sync(slot, session, launcher());
  }
  Refs local_queue() { return db::load_playback_session(store.db_path())->queue_paths; }
  std::size_t puts() const {
    std::size_t count = 0;
    // Refreshes and library loads leave requests in the same log, so uploads are told apart by
    // their method. The count covers the whole case, not just the last save.
    for (const auto& request : server.requests()) count += request.method == "PUT";
    return count;
  }

  FakeLibraryServer server;
  FakeServerLibrary library{server, {.albums = 3, .tracks_per_album = 4}, {}};
  AppSettings settings = testing::settings_for(server);
  testing::TempStore store;
  SharedPlaybackSessionSyncSlot slot = std::make_shared<PoisonMutex<PlaybackSessionSyncSlot>>();
  std::vector<std::thread> tasks;
  int launches = 0;
};

TEST_F(SessionSyncTest, UploadsServerIdsAndKeepsTheServersView) {
  // The local file has no id on the server and is left out of the upload. That moves t00102 from
  // index 2 to index 1.
  const auto kept = save_backend_playback_session(
      settings, session_of({"tessan-track:t00001", "/m/local.flac", "tessan-track:t00102"}, 2, 12.5));
  ASSERT_TRUE(kept) << kept.error().full_text();
  EXPECT_EQ(kept->queue_paths, (Refs{"tessan-track:t00001", "tessan-track:t00102"}));
  EXPECT_EQ(kept->current_index, 1u);  // re-based: it still names t00102
  EXPECT_EQ(kept->position_seconds, 12.5);

  const auto shared = library.shared_session();
  ASSERT_TRUE(shared);
  // The session was built without a base queue, and the upload says so with an empty list instead
  // of repeating the queue.
  EXPECT_NE(shared->find(R"("queueTrackIds":["t00001","t00102"],"baseQueueTrackIds":[],"currentIndex":1)"),
            std::string::npos)
      << *shared;
}

TEST_F(SessionSyncTest, AnAnswerWithoutASessionKeepsTheQueueThatWasSent) {
  const PlaybackSession sent = session_of({"tessan-track:t00001", "tessan-track:t00002"}, 1, 3.0);
  // Status 200 means the upload was taken, so a body that holds no session is not a failure. The
  // result is then the session that was sent, with its base queue filled from the queue.
  for (const char* body : {"", "  \n", "null", "not json", "{}", R"({"playback_session":null})",
                           R"({"playbackSession":{"queueTrackIds":null}})"}) {
    server.set_knob(kSessionRoute, Knob::answer(200, body));
    const auto kept = save_backend_playback_session(settings, sent);
    ASSERT_TRUE(kept) << body;
    EXPECT_EQ(kept->queue_paths, sent.queue_paths) << body;
    EXPECT_EQ(kept->base_queue_paths, sent.queue_paths) << body;
    EXPECT_EQ(kept->current_index, 1u) << body;
  }
  // An empty id list gives way to the paths, unlike a list holding one blank id. This answer does
  // hold a session, so it replaces the two tracks that were sent.
  server.set_knob(kSessionRoute, Knob::answer(200, R"({"playbackSession":{"queuePaths":["9"],"queueTrackIds":[]}})"));
  EXPECT_EQ(save_backend_playback_session(settings, sent)->queue_paths, Refs{"tessan-track:9"});
}

TEST_F(SessionSyncTest, FailedUploadsGiveTheServersText) {
  server.set_knob(kSessionRoute, Knob::error(503, "maintenance", std::nullopt, "60"));
  auto kept = save_backend_playback_session(settings, session_of({"tessan-track:t00001"}));
  ASSERT_FALSE(kept);
  // The 60 given to the knob has to reach the outermost text, where the user can see how long to
  // wait.
  EXPECT_NE(kept.error().outermost().find("Retry-After=60"), std::string::npos) << kept.error().outermost();

  // The upload takes the settings as an argument, so changing the member is enough here and
  // nothing is saved.
  settings.tessan_backend_url = "http://127.0.0.1:" + std::to_string(net::http::testing_support::closed_port());
  kept = save_backend_playback_session(settings, session_of({"tessan-track:t00001"}));
  ASSERT_FALSE(kept);
  EXPECT_EQ(kept.error().outermost(), "Unable to reach Tessan backend route /api/tessan/playback-session");
}

TEST_F(SessionSyncTest, RefreshReadsWhatAnotherDeviceLeft) {
  // Nothing shared yet.
  auto refreshed = refresh_backend_playback_session(store.db_path(), slot, store.secrets);
  ASSERT_TRUE(refreshed) << refreshed.error();
  // Two layers: the call succeeded, and the optional inside it is empty because there is no shared
  // session.
  EXPECT_FALSE(*refreshed);

  // The second id carries blanks to show that a refresh trims ids as the mapping does. The time
  // stamp is handed back beside the session, not inside it.
  library.set_shared_session(R"({"queueTrackIds":["t00201"," t00202 "],"currentIndex":1,"positionSeconds":42.0,)"
                             R"("paused":true,"repeatMode":"all","updatedAt":"2030-01-01T00:00:00.000Z"})");
  refreshed = refresh_backend_playback_session(store.db_path(), slot, store.secrets);
  ASSERT_TRUE(refreshed && *refreshed);
  EXPECT_EQ((*refreshed)->updated_at, "2030-01-01T00:00:00.000Z");
  EXPECT_EQ((*refreshed)->session.queue_paths, (Refs{"tessan-track:t00201", "tessan-track:t00202"}));
  EXPECT_EQ((*refreshed)->session.current_index, 1u);
  EXPECT_EQ((*refreshed)->session.repeat_mode, RepeatMode::all);
  // Refreshing stores nothing: the page decides.
  EXPECT_TRUE(local_queue().empty());

  // Unreadable is an error, never an empty session.
  for (const char* body : {"", "{}", R"({"playbackSession":null})"}) {
    server.set_knob(kSessionRoute, Knob::answer(200, body));
    refreshed = refresh_backend_playback_session(store.db_path(), slot, store.secrets);
    ASSERT_FALSE(refreshed) << body;
    // Unlike an upload, a refresh has no session of its own to fall back on, so the same kinds of
    // body are errors here.
    EXPECT_EQ(refreshed.error(), "Tessan backend returned an unreadable playback session") << body;
  }
}

TEST_F(SessionSyncTest, RefreshInLocalFoldersModeSendsNothing) {
  settings.library_source = LibrarySource::local_folders;
  store.save(settings);
  const auto refreshed = refresh_backend_playback_session(store.db_path(), slot, store.secrets);
  ASSERT_TRUE(refreshed);
  EXPECT_FALSE(*refreshed);
  // The slot still carries the mark from SetUp, so it is the saved library source that stops the
  // request.
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(SessionSyncTest, NothingIsUploadedBeforeTheServersOwnSessionWasRead) {
  library.set_shared_session(R"({"queueTrackIds":["t00201"],"updatedAt":"2030-01-01T00:00:00.000Z"})");
  // Both halves are needed: no PUT was sent, and the server still holds the queue with t00201.
  const auto another_devices_queue_kept = [&] {
    EXPECT_EQ(puts(), 0u);
    EXPECT_NE(library.shared_session()->find("t00201"), std::string::npos) << *library.shared_session();
  };
  // A switch to the server, or a start, whose library load failed.
  forget_shared_session_read(slot);
  page_saves(session_of({"tessan-track:t00001"}));
  join_tasks();
  another_devices_queue_kept();
  // The withheld session is dropped, not kept for later. Otherwise the next permitted upload could
  // start from a stale queue.
  EXPECT_FALSE(session_change_waiting(slot));
  // Read from another server or for another user.
  AppSettings other_user = settings;
  // The mark holds the settings it was made for. With another user name it does not match the
  // saved settings, and the drain treats the session as unread.
  other_user.tessan_backend_username = "someone-else";
  note_shared_session_read(slot, other_user);
  page_saves(session_of({"tessan-track:t00002"}));
  join_tasks();
  another_devices_queue_kept();

  // A refresh reads it: the next save is shared.
  ASSERT_TRUE(refresh_backend_playback_session(store.db_path(), slot, store.secrets));
  page_saves(session_of({"tessan-track:t00003"}));
  join_tasks();
  EXPECT_EQ(puts(), 1u);
  EXPECT_NE(library.shared_session()->find("t00003"), std::string::npos);

  // So does a library load.
  forget_shared_session_read(slot);
  // The last callback receives the settings the session was read with, and this is what sets the
  // mark again after it was forgotten.
  BackendLibraryAccess access(store.db_path(), settings, {},
                              {nullptr, {}, [&](const AppSettings& read) { note_shared_session_read(slot, read); }});
  ASSERT_TRUE(access.load_library());
  page_saves(session_of({"tessan-track:t00004"}));
  join_tasks();
  // The count goes on from the earlier upload: one after the refresh and one after the library
  // load.
  EXPECT_EQ(puts(), 2u);
}

TEST_F(SessionSyncTest, ABurstOfSavesCostsOneUploadWithTheNewest) {
  // Counts the launch but starts no drain, as if the task had not yet got to run. The sessions
  // therefore pile up in the slot.
  const SessionSyncLauncher count_only = [this](SharedPlaybackSessionSyncSlot) { ++launches; };
  for (const char* id : {"tessan-track:t00001", "tessan-track:t00002", "tessan-track:t00003"}) {
    schedule_backend_playback_session_sync(slot, session_of({id}), count_only);
  }
  // The first save launches a task; the next two find one already on its way and just replace the
  // waiting session.
  EXPECT_EQ(launches, 1);
  EXPECT_TRUE(session_change_waiting(slot));

  drain_backend_playback_session_sync(store.db_path(), slot, store.secrets);
  EXPECT_EQ(puts(), 1u);
  EXPECT_NE(library.shared_session()->find("t00003"), std::string::npos);
  // These saves went round the local store, so t00003 can only have come from the drain storing
  // the upload's result.
  EXPECT_EQ(local_queue(), Refs{"tessan-track:t00003"});
  EXPECT_FALSE(session_change_waiting(slot));
}

TEST_F(SessionSyncTest, AnOlderUploadsAnswerNeverReplacesANewerSession) {
  // The first upload is held at the server until the page has saved again;
  // the second upload fails.
  std::promise<void> second_saved;
  auto wait_for_second = second_saved.get_future().share();
  int put_count = 0;
  server.on("PUT", kSessionRoute, [&](const fakes::RecordedRequest& request, const fakes::RouteParams&) {
    if (++put_count == 1) {
      wait_for_second.wait();
      // Echoes the first upload, so its answer names t00001. Stored without a check, it would
      // overwrite the t00002 saved in the meantime.
      return Reply::json(200, R"({"playback_session":)" + request.body + "}");
    }
    // The second upload must fail: a good answer would store t00002 again and hide an earlier
    // overwrite.
    return Reply::json(500, R"({"error":"disk full"})");
  });

  // The loop that follows waits until this upload is at the server. Without it, t00002 could
  // replace t00001 in the slot and a single PUT would go out.
  page_saves(session_of({"tessan-track:t00001"}));
  while (server.requests().empty()) std::this_thread::yield();
  page_saves(session_of({"tessan-track:t00002"}));
  EXPECT_EQ(launches, 1);  // the running task takes it
  // Must come before the join, since the task is waiting for the answer this releases.
  second_saved.set_value();
  join_tasks();

  EXPECT_EQ(put_count, 2);
  EXPECT_EQ(local_queue(), Refs{"tessan-track:t00002"});
}

TEST_F(SessionSyncTest, AFailedPassDoesNotSwitchSharingOff) {
  server.set_knob(kSessionRoute, Knob::error(500, "boom"));
  page_saves(session_of({"tessan-track:t00001"}));
  join_tasks();
  // The failed session is not put back for another try; the next save is what starts a new upload.
  EXPECT_FALSE(session_change_waiting(slot));

  // A holder that left the slot by an exception does not stop sharing either.
  try {
    // The guard is destroyed while the exception unwinds, and that is what marks the mutex as
    // poisoned.
    auto held = slot->lock_ignoring_poison();
    throw std::runtime_error("failure while holding the slot");
  } catch (const std::runtime_error&) {
  }
  ASSERT_TRUE(slot->is_poisoned());

  server.clear_knob(kSessionRoute);
  page_saves(session_of({"tessan-track:t00002"}));
  join_tasks();
  // One launch for each save: the failed pass gave up its claim on the slot, and the poisoned lock
  // did not keep the second from starting.
  EXPECT_EQ(launches, 2);
  EXPECT_NE(library.shared_session()->find("t00002"), std::string::npos);
}

TEST_F(SessionSyncTest, InLocalFoldersModeTheTaskDropsSessions) {
  settings.library_source = LibrarySource::local_folders;
  store.save(settings);
  page_saves(session_of({"tessan-track:t00001"}));
  join_tasks();
  // The drain still empties the slot in this mode, so no old session is left waiting for a later
  // switch to the server.
  EXPECT_EQ(puts(), 0u);
  EXPECT_FALSE(session_change_waiting(slot));
}

}  // namespace
}  // namespace dusklane::server
