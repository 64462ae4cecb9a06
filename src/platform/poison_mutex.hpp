#pragma once

// A mutex that owns the data it guards and remembers when a holder left by an
// exception: the data may then be half-updated, so later lock() calls report
// the poisoning instead of handing the data out silently.

#include <atomic>
#include <exception>
#include <mutex>
#include <utility>

#include "platform/error.hpp"

namespace dusklane {

template <class T>
class PoisonMutex {
 public:
  class Guard {
   public:
    Guard(Guard&& other) noexcept
        : owner_(std::exchange(other.owner_, nullptr)), exceptions_at_lock_(other.exceptions_at_lock_) {}
    Guard& operator=(Guard&&) = delete;
    ~Guard() {
      if (!owner_) return;
      // Leaving while an exception unwinds through the holder poisons the lock.
      if (std::uncaught_exceptions() > exceptions_at_lock_) {
        owner_->poisoned_.store(true, std::memory_order_release);
      }
      owner_->mutex_.unlock();
    }

    T& operator*() const { return owner_->value_; }
    T* operator->() const { return &owner_->value_; }

   private:
    friend class PoisonMutex;
    explicit Guard(PoisonMutex& owner) : owner_(&owner), exceptions_at_lock_(std::uncaught_exceptions()) {}
    PoisonMutex* owner_;
    int exceptions_at_lock_;
  };

  PoisonMutex() = default;
  explicit PoisonMutex(T value) : value_(std::move(value)) {}
  PoisonMutex(const PoisonMutex&) = delete;
  PoisonMutex& operator=(const PoisonMutex&) = delete;

  // Waits for the lock. Fails with "lock poisoned" (and does not keep the
  // lock) when an earlier holder left by an exception.
  Result<Guard> lock() {
    mutex_.lock();
    Guard guard(*this);
    if (is_poisoned()) return fail("lock poisoned");
    return guard;
  }

  // Waits for the lock and hands out the data even when poisoned, for callers
  // that must go on regardless (clean-up at exit).
  Guard lock_ignoring_poison() {
    mutex_.lock();
    return Guard(*this);
  }

  bool is_poisoned() const { return poisoned_.load(std::memory_order_acquire); }

 private:
  std::mutex mutex_;
  std::atomic<bool> poisoned_{false};
  T value_{};
};

}  // namespace dusklane
