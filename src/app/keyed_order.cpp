#include "app/keyed_order.hpp"

#include <deque>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace dusklane {

struct KeyedOrder::Queues {
  explicit Queues(runtime::JobQueue& jobs) : queue(jobs) {}

  // Runs `job`, then the key's waiting jobs one after another on the same
  // thread, then lets the key go.
  static void start(const std::shared_ptr<Queues>& queues, std::string key, runtime::JobQueue::Job job) {
    queues->queue.post([queues, key = std::move(key), job = std::move(job)](std::stop_token stop) mutable {
      for (;;) {
        job(stop);
        std::lock_guard lock(queues->mutex);
        const auto slot = queues->waiting.find(key);
        if (slot->second.empty()) {
          queues->waiting.erase(slot);
          return;
        }
        job = std::move(slot->second.front());
        slot->second.pop_front();
      }
    });
  }

  runtime::JobQueue& queue;
  std::mutex mutex;
  // A key is present while one of its jobs runs; its jobs still to run wait here.
  std::unordered_map<std::string, std::deque<runtime::JobQueue::Job>> waiting;
};

KeyedOrder::KeyedOrder(runtime::JobQueue& queue) : queues_(std::make_shared<Queues>(queue)) {}

void KeyedOrder::post(std::string key, runtime::JobQueue::Job job) {
  {
    std::lock_guard lock(queues_->mutex);
    auto [slot, idle] = queues_->waiting.try_emplace(key);
    if (!idle) {
      slot->second.push_back(std::move(job));
      return;
    }
  }
  try {
    Queues::start(queues_, key, std::move(job));
  } catch (...) {
    // Jobs queued behind it meanwhile are dropped with it.
    std::lock_guard lock(queues_->mutex);
    queues_->waiting.erase(key);
    throw;
  }
}

}  // namespace dusklane
