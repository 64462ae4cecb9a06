#include "platform/runtime.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <stdexcept>
#include <thread>
#include <vector>

namespace dusklane::runtime {
namespace {

using namespace std::chrono_literals;

// Records the most jobs that were ever inside a section at the same time.
class OverlapProbe {
 public:
  void enter() {
    int now = ++inside_;
    int seen = most_;
    while (now > seen && !most_.compare_exchange_weak(seen, now)) {
    }
  }
  void leave() { --inside_; }
  int most() const { return most_; }

 private:
  std::atomic<int> inside_{0};
  std::atomic<int> most_{0};
};

TEST(Executor, SerialExecutorRunsJobsOneAtATimeInArrivalOrder) {
  Executor serial("test-serial", 1, Executor::kKeepThreads);
  std::vector<int> order;
  OverlapProbe probe;
  std::vector<TaskHandle<void>> handles;
  for (int i = 0; i < 200; ++i) {
    handles.push_back(serial.spawn([&, i] {
      probe.enter();
      order.push_back(i);
      probe.leave();
    }));
  }
  for (auto& handle : handles) handle.wait();
  ASSERT_EQ(order.size(), 200u);
  for (int i = 0; i < 200; ++i) EXPECT_EQ(order[i], i);
  EXPECT_EQ(probe.most(), 1);
}

TEST(Executor, PoolRunsTasksConcurrently) {
  Executor pool("test-pool", 4, 50ms);
  // Each task waits for all the others: this only finishes when four threads
  // run at once.
  std::latch all_started(4);
  std::vector<TaskHandle<int>> handles;
  for (int i = 0; i < 4; ++i) {
    handles.push_back(pool.spawn([&all_started, i] {
      all_started.arrive_and_wait();
      return i * 10;
    }));
  }
  int sum = 0;
  for (auto& handle : handles) sum += handle.wait();
  EXPECT_EQ(sum, 60);
}

TEST(Executor, ThreadsLeaveWhenIdleAndComeBackForNewWork) {
  Executor pool("test-idle", 2, 1ms);
  EXPECT_EQ(pool.spawn([] { return 1; }).wait(), 1);
  std::this_thread::sleep_for(20ms);  // the thread times out and is reaped on the next post
  EXPECT_EQ(pool.spawn([] { return 2; }).wait(), 2);
}

TEST(Executor, WaitGivesTheResultOrTheException) {
  Executor pool("test-result", 2, 50ms);
  auto value = pool.spawn([] { return std::string("done"); });
  auto failure = pool.spawn([]() -> int { throw std::runtime_error("boom"); });
  EXPECT_EQ(value.wait(), "done");
  EXPECT_THROW(failure.wait(), std::runtime_error);
}

TEST(Executor, CancelStopsASleepingTaskAndAPendingTimer) {
  Executor pool("test-cancel", 4, 50ms);
  auto sleeper = pool.spawn([](std::stop_token stop) { return sleep_for(1h, stop); });
  sleeper.cancel();
  EXPECT_FALSE(sleeper.wait());

  std::atomic<bool> fired{false};
  auto timer = pool.spawn_after(1h, [&] { fired = true; });
  timer.cancel();
  timer.wait();
  EXPECT_FALSE(fired);

  auto quick = pool.spawn_after(1ms, [&] { fired = true; });
  quick.wait();
  EXPECT_TRUE(fired);
}

TEST(Executor, DestructionRunsQueuedJobsAndStopsRunningOnes) {
  std::atomic<int> ran{0};
  std::atomic<bool> sleeper_cancelled{false};
  {
    Executor pool("test-drain", 1, Executor::kKeepThreads);
    pool.spawn([&](std::stop_token stop) { sleeper_cancelled = !sleep_for(1h, stop); });
    for (int i = 0; i < 10; ++i) pool.post([&](std::stop_token) { ++ran; });
  }
  EXPECT_TRUE(sleeper_cancelled);
  EXPECT_EQ(ran, 10);
}

TEST(Runtime, ProcessWideRuntimeHasItsThreeExecutors) {
  Runtime& shared = runtime();
  EXPECT_EQ(&shared, &runtime());
  auto on_serial = shared.serial().spawn([] { return std::this_thread::get_id(); });
  auto on_worker = shared.workers().spawn([] { return 1; });
  auto on_blocking = shared.blocking().spawn([] { return 2; });
  EXPECT_NE(on_serial.wait(), std::this_thread::get_id());
  EXPECT_EQ(on_worker.wait() + on_blocking.wait(), 3);
}

TEST(Limiter, PermitIsExclusiveAndReturnedOnScopeExit) {
  Limiter limiter;
  OverlapProbe probe;
  Executor pool("test-limit", 8, 50ms);
  std::vector<TaskHandle<void>> handles;
  for (int i = 0; i < 32; ++i) {
    handles.push_back(pool.spawn([&] {
      Limiter::Permit permit = limiter.acquire();
      probe.enter();
      std::this_thread::yield();
      probe.leave();
    }));
  }
  for (auto& handle : handles) handle.wait();
  EXPECT_EQ(probe.most(), 1);
}

TEST(Limiter, WaitersAreServedInTheOrderTheyArrived) {
  Limiter limiter;
  std::vector<int> order;
  std::mutex order_mutex;
  std::vector<std::jthread> waiters;
  {
    Limiter::Permit held = limiter.acquire();
    for (int i = 0; i < 5; ++i) {
      waiters.emplace_back([&, i] {
        Limiter::Permit permit = limiter.acquire();
        std::lock_guard lock(order_mutex);
        order.push_back(i);
      });
      // Give each waiter time to take its ticket before the next one starts.
      std::this_thread::sleep_for(30ms);
    }
  }
  waiters.clear();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST(Limiter, CancelledWaiterGivesUpItsPlace) {
  Limiter limiter;
  std::optional<Limiter::Permit> held = limiter.acquire();
  std::stop_source cancel;
  std::atomic<bool> later_got_it{false};
  std::jthread cancelled([&] { EXPECT_FALSE(limiter.acquire(cancel.get_token())); });
  std::this_thread::sleep_for(30ms);
  std::jthread later([&] {
    auto permit = limiter.acquire(std::stop_token{});
    later_got_it = permit.has_value();
  });
  std::this_thread::sleep_for(30ms);
  cancel.request_stop();
  cancelled.join();
  held.reset();  // the skipped ticket must not stall the queue
  later.join();
  EXPECT_TRUE(later_got_it);
}

}  // namespace
}  // namespace dusklane::runtime
