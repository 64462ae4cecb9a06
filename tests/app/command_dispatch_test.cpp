/*
 * Drives a CommandBridge with small lambda commands to pin down which calls may overlap, which
 * must queue, and what a call that fails or cannot start is answered with. The send helper hands
 * back a future without waiting on it, so a test can hold one command on a shared future, read
 * another's answer, and so prove that the second does not queue behind the first. Bodies that
 * write to the test's locals do so by reference, and the answers are collected before those locals
 * are read.
 */
#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <vector>

#include "command_test_support.hpp"
#include "app/command_args.hpp"

namespace dusklane {
namespace {

using testing::send;

TEST(CommandDispatch, SynchronousCommandsRunInArrivalOrderOnOneThreadOffTheCaller) {
  std::mutex mutex;
  std::vector<std::uint64_t> order;
  std::set<std::thread::id> threads;
  ManagedState states;
  const CommandBridge bridge({command(
                                 "note", RunMode::sync,
                                 [&](std::uint64_t n) -> TextResult<void> {
                                   std::lock_guard lock(mutex);
                                   order.push_back(n);
                                   threads.insert(std::this_thread::get_id());
                                   return {};
                                 },
                                 arg::unsigned_integer("n"))},
                             states);

  std::vector<testing::PendingCall> calls;
  // All forty calls are sent before the first answer is read, so they can pile up in the queue;
  // waiting after each send would put them in order whatever the bridge did.
  for (int n = 0; n < 40; ++n) calls.push_back(send(bridge, "note", R"({"n":)" + std::to_string(n) + "}"));
  for (auto& pending : calls) {
    ASSERT_TRUE(pending.dispatched);
    EXPECT_TRUE(pending.answer.get().ok);
  }
  std::vector<std::uint64_t> expected(40);
  for (std::uint64_t n = 0; n < 40; ++n) expected[n] = n;
  // Read without the lock: an answer is built from the body's result, so once the loop above has
  // every answer, no body is still writing.
  EXPECT_EQ(order, expected);
  // Must stop the test on failure, because the next line dereferences begin(), which an empty set
  // does not allow.
  ASSERT_EQ(threads.size(), 1u);
  EXPECT_NE(*threads.begin(), std::this_thread::get_id());
}

// A player command answers while a library command of the same run mode
// is still busy: each subsystem has its own lane.
TEST(CommandDispatch, APlayerCommandDoesNotWaitBehindABusyLibraryCommand) {
  std::promise<void> release_scan;
  auto scan_released = release_scan.get_future().share();
  ManagedState states;
  const CommandBridge bridge(
      [&] {
        auto table = on_lane(Lane::library, {command("scan", RunMode::sync, [scan_released]() -> TextResult<void> {
                               scan_released.wait();
                               return {};
                             })});
        auto player = on_lane(Lane::player, {command("state", RunMode::sync, []() -> TextResult<void> { return {}; })});
        table.push_back(std::move(player.front()));
        return table;
      }(),
      states);

  auto scan = send(bridge, "scan");
  auto state = send(bridge, "state");
  ASSERT_TRUE(scan.dispatched && state.dispatched);
  EXPECT_TRUE(state.answer.get().ok);  // would wait forever on one shared lane
  // A wait of zero seconds only polls. The scan cannot have ended, since release_scan is still
  // unset, so this confirms that the state answer arrived while the scan was pending.
  EXPECT_NE(scan.answer.wait_for(std::chrono::seconds(0)), std::future_status::ready);
  // Has to come before the scan's get(), which would otherwise block this thread on a command that
  // only this thread can release.
  release_scan.set_value();
  EXPECT_TRUE(scan.answer.get().ok);
}

// A synchronous command that waits for an asynchronous one can only finish
// if asynchronous commands run beside the serial executor.
TEST(CommandDispatch, AsynchronousCommandsRunWhileASynchronousCommandWaits) {
  std::promise<void> released;
  auto release_seen = released.get_future().share();
  ManagedState states;
  const CommandBridge bridge({command("wait_for_release", RunMode::sync,
                                      [release_seen]() -> TextResult<std::string> {
                                        release_seen.wait();
                                        return "released";
                                      }),
                              command("release", RunMode::async,
                                      [&released]() -> TextResult<void> {
                                        released.set_value();
                                        return {};
                                      })},
                             states);

  auto waiting = send(bridge, "wait_for_release");
  auto releasing = send(bridge, "release");
  EXPECT_TRUE(releasing.answer.get().ok);
  const auto answer = waiting.answer.get();
  EXPECT_TRUE(answer.ok);
  EXPECT_EQ(answer.text, "\"released\"");
}

// A stalled edit of one track holds up no other track's edit, while the
// edits of one track still run one at a time in the order they came.
TEST(CommandDispatch, KeyedCommandsWaitOnlyForCallsWithTheSameKey) {
  std::promise<void> release_first;
  auto first_released = release_first.get_future().share();
  std::mutex mutex;
  std::vector<std::string> order;
  ManagedState states;
  const CommandBridge bridge(
      on_lane(Lane::library, {keyed_by("path", command(
                                                   "edit", RunMode::sync,
                                                   [&](const std::string& path, std::uint64_t n) -> TextResult<void> {
                                                     // Waits before taking the mutex. Were the lock held
                                                     // here, the edits of b would block on it and the
                                                     // test would hang although their keys differ.
                                                     if (path == "a" && n == 0) first_released.wait();
                                                     std::lock_guard lock(mutex);
                                                     order.push_back(path + std::to_string(n));
                                                     return {};
                                                   },
                                                   arg::text("path"), arg::unsigned_integer("n")))}),
      states);

  auto stalled = send(bridge, "edit", R"({"path":"a","n":0})");
  auto same_track = send(bridge, "edit", R"({"path":"a","n":1})");
  std::vector<testing::PendingCall> others;
  for (int n = 0; n < 8; ++n) others.push_back(send(bridge, "edit", R"({"path":"b","n":)" + std::to_string(n) + "}"));
  for (auto& other : others) EXPECT_TRUE(other.answer.get().ok);  // would wait forever behind the stalled call
  EXPECT_NE(same_track.answer.wait_for(std::chrono::seconds(0)), std::future_status::ready);
  release_first.set_value();
  EXPECT_TRUE(stalled.answer.get().ok);
  EXPECT_TRUE(same_track.answer.get().ok);
  // The total order is fixed: b0 to b7 share a key and were all answered before the release, a0
  // records itself only after it, and a1 has to follow a0 under the same key.
  EXPECT_EQ(order, (std::vector<std::string>{"b0", "b1", "b2", "b3", "b4", "b5", "b6", "b7", "a0", "a1"}));
}

TEST(CommandDispatch, AThrowingCommandStillAnswers) {
  ManagedState states;
  const CommandBridge bridge(
      {command("explode", RunMode::sync, []() -> TextResult<void> { throw std::runtime_error("boom"); })}, states);
  const auto answer = send(bridge, "explode").answer.get();
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.text, "Command explode failed: boom");
}

// A queue that has no thread for any job.
class RefusingQueue final : public runtime::JobQueue {
 public:
  void post(Job) override {
    // std::system_error joins this text and the message of the code, giving the "no thread:
    // Resource temporarily unavailable" that the test below expects word for word. The second half
    // comes from the C library, not from this class.
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again), "no thread");
  }
};

TEST(CommandDispatch, ACallThatCannotBeQueuedIsAnsweredWithWhatFailed) {
  ManagedState states;
  const auto refusing = std::make_shared<RefusingQueue>();
  bool ran = false;
  const auto body = [&](const std::string&) -> TextResult<void> {
    ran = true;
    return {};
  };
  // The three commands reach a queue by different routes: a sync one by its lane, an async one by
  // the workers, a keyed one by its path. The same refusing queue fills all four places, so no
  // route can run the body.
  const CommandBridge bridge({command("on_lane", RunMode::sync, body, arg::text("path")),
                              command("on_workers", RunMode::async, body, arg::text("path")),
                              keyed_by("path", command("by_track", RunMode::sync, body, arg::text("path")))},
                             states, CommandQueues{{refusing, refusing, refusing}, refusing});
  // The second keyed call finds its key free again, not held by the refused one.
  for (const char* name : {"on_lane", "on_workers", "by_track", "by_track"}) {
    auto pending = send(bridge, name, R"({"path":"/m/a.flac"})");
    // Dispatched means that the name was found, not that the job started, so it holds even though
    // the queue refuses.
    ASSERT_TRUE(pending.dispatched);
    // Bounded, so that an answer that never comes fails the test after ten seconds instead of
    // hanging it in get().
    ASSERT_EQ(pending.answer.wait_for(std::chrono::seconds(10)), std::future_status::ready) << name;
    const auto answer = pending.answer.get();
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.text,
              std::string("Command ") + name + " could not be started: no thread: Resource temporarily unavailable");
  }
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace dusklane
