#include "platform/poison_mutex.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace dusklane {
namespace {

TEST(PoisonMutex, GuardsTheValue) {
  PoisonMutex<std::vector<int>> numbers;
  {
    auto guard = numbers.lock();
    ASSERT_TRUE(guard);
    (*guard)->push_back(7);
  }
  auto guard = numbers.lock();
  ASSERT_TRUE(guard);
  EXPECT_EQ(**guard, std::vector<int>{7});
  EXPECT_FALSE(numbers.is_poisoned());
}

TEST(PoisonMutex, HolderLeavingByExceptionPoisonsTheLock) {
  PoisonMutex<int> counter(1);
  try {
    auto guard = counter.lock();
    **guard = 2;
    throw std::runtime_error("half-way");
  } catch (const std::runtime_error&) {
  }
  EXPECT_TRUE(counter.is_poisoned());
  auto refused = counter.lock();
  ASSERT_FALSE(refused);
  EXPECT_EQ(error_text(refused.error()), "lock poisoned");
  // The lock was not kept by the refusal; the data is still reachable.
  EXPECT_EQ(*counter.lock_ignoring_poison(), 2);
}

// Takes the lock inside a destructor that runs during unwinding: a normal
// release there must not poison.
struct LocksWhileUnwinding {
  PoisonMutex<int>& mutex;
  ~LocksWhileUnwinding() {
    auto guard = mutex.lock();
    if (guard) **guard += 1;
  }
};

TEST(PoisonMutex, LockTakenDuringUnwindingAndReleasedNormallyStaysClean) {
  PoisonMutex<int> counter(0);
  try {
    LocksWhileUnwinding cleanup{counter};
    throw std::runtime_error("unwind");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(counter.is_poisoned());
  EXPECT_EQ(**counter.lock(), 1);
}

}  // namespace
}  // namespace dusklane
