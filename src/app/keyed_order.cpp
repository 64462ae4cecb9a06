#include "app/keyed_order.hpp"

#include <deque>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace dusklane {

struct KeyedOrder::Queues {
  explicit Queues(runtime::Executor& executor) : executor(executor) {}

  // Runs `job`, then the key's next waiting job, or lets the key go.
  static void start(const std::shared_ptr<Queues>& queues, std::string key, runtime::Executor::Job job) {
    queues->executor.post([queues, key = std::move(key), job = std::move(job)](std::stop_token stop) mutable {
      job(stop);
      runtime::Executor::Job next;
      {
        std::lock_guard lock(queues->mutex);
        const auto slot = queues->waiting.find(key);
        if (slot->second.empty()) {
          queues->waiting.erase(slot);
          return;
        }
        next = std::move(slot->second.front());
        slot->second.pop_front();
      }
      start(queues, std::move(key), std::move(next));
    });
  }

  runtime::Executor& executor;
  std::mutex mutex;
  // A key is present while one of its jobs runs; its jobs still to run wait here.
  std::unordered_map<std::string, std::deque<runtime::Executor::Job>> waiting;
};

KeyedOrder::KeyedOrder(runtime::Executor& executor) : queues_(std::make_shared<Queues>(executor)) {}

void KeyedOrder::post(std::string key, runtime::Executor::Job job) {
  {
    std::lock_guard lock(queues_->mutex);
    auto [slot, idle] = queues_->waiting.try_emplace(key);
    if (!idle) {
      slot->second.push_back(std::move(job));
      return;
    }
  }
  Queues::start(queues_, std::move(key), std::move(job));
}

}  // namespace dusklane
