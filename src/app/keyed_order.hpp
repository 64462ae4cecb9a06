#pragma once

// Runs jobs on an executor so that the jobs of one key run one at a time, in
// the order they were posted, while jobs of different keys run beside each
// other: the edits of one track keep their order, and a stalled edit holds up
// no other track's.

#include <memory>
#include <string>

#include "platform/runtime.hpp"

namespace dusklane {

class KeyedOrder {
 public:
  explicit KeyedOrder(runtime::JobQueue& queue);

  // Throws, as the queue does, when the job cannot be queued.
  void post(std::string key, runtime::JobQueue::Job job);

 private:
  struct Queues;
  // Shared with the jobs on their way, which may finish after this is gone.
  std::shared_ptr<Queues> queues_;
};

}  // namespace dusklane
