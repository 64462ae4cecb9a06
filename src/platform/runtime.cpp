#include "platform/runtime.hpp"

#include <pthread.h>

#include <cstdio>
#include <exception>
#include <system_error>

namespace dusklane::runtime {

bool sleep_for(std::chrono::milliseconds duration, std::stop_token stop) {
  std::mutex mutex;
  std::condition_variable_any wake;
  std::unique_lock lock(mutex);
  wake.wait_for(lock, stop, duration, [] { return false; });
  return !stop.stop_requested();
}

Executor::Executor(std::string name, std::size_t max_threads, std::chrono::milliseconds idle_timeout)
    : name_(std::move(name)), max_threads_(max_threads), idle_timeout_(idle_timeout) {}

Executor::~Executor() {
  {
    std::lock_guard lock(mutex_);
    shutting_down_ = true;
  }
  shutdown_.request_stop();
  work_ready_.notify_all();
  // Jobs still queued run before the threads leave; a job may post more work
  // and start a thread meanwhile, so repeat until none is left.
  for (;;) {
    std::vector<std::jthread> threads;
    {
      std::lock_guard lock(mutex_);
      threads.swap(threads_);
      finished_threads_.clear();
    }
    if (threads.empty()) break;
    threads.clear();  // joins
  }
}

void Executor::post(Job job) {
  std::lock_guard lock(mutex_);
  queue_.push_back(std::move(job));
  reap_finished_threads();
  if (queue_.size() > idle_threads_ && threads_.size() < max_threads_) {
    try {
      threads_.emplace_back([this](std::stop_token) { run_thread(); });
    } catch (const std::system_error&) {
      // Out of threads: running ones will pick the job up; with none at all
      // it would never run, so refuse it.
      if (threads_.empty()) {
        queue_.pop_back();
        throw;
      }
    }
  }
  work_ready_.notify_one();
}

void Executor::reap_finished_threads() {
  // A finished thread records its id as the last thing it does under the
  // lock, so joining it here cannot wait on the lock we hold.
  for (std::thread::id id : finished_threads_) {
    std::erase_if(threads_, [&](std::jthread& thread) {
      if (thread.get_id() != id) return false;
      thread.join();
      return true;
    });
  }
  finished_threads_.clear();
}

void Executor::run_thread() {
  // Thread names are limited to 15 bytes.
  pthread_setname_np(pthread_self(), name_.substr(0, 15).c_str());
  std::unique_lock lock(mutex_);
  for (;;) {
    if (queue_.empty()) {
      if (shutting_down_) break;
      ++idle_threads_;
      auto has_work = [this] { return !queue_.empty() || shutting_down_; };
      bool woke = true;
      if (idle_timeout_ == kKeepThreads) {
        work_ready_.wait(lock, has_work);
      } else {
        woke = work_ready_.wait_for(lock, idle_timeout_, has_work);
      }
      --idle_threads_;
      if (!woke) break;
      continue;
    }
    Job job = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    try {
      job(shutdown_.get_token());
    } catch (const std::exception& error) {
      std::fprintf(stderr, "A %s task ended with an exception: %s\n", name_.c_str(), error.what());
    } catch (...) {
      std::fprintf(stderr, "A %s task ended with an exception\n", name_.c_str());
    }
    job = nullptr;  // destroy captured state outside the lock
    lock.lock();
  }
  finished_threads_.push_back(std::this_thread::get_id());
}

Runtime::Runtime()
    : serial_("dl-serial", 1, Executor::kKeepThreads),
      workers_("dl-worker", 64, std::chrono::seconds(10)),
      blocking_("dl-blocking", 256, std::chrono::seconds(10)) {}

Runtime& runtime() {
  // Never destroyed: detached tasks may still run while the process exits.
  static Runtime* instance = new Runtime();
  return *instance;
}

Limiter::Permit Limiter::acquire() {
  std::unique_lock lock(mutex_);
  std::uint64_t ticket = next_ticket_++;
  turn_changed_.wait(lock, [&] { return now_serving_ == ticket; });
  return Permit(*this);
}

std::optional<Limiter::Permit> Limiter::acquire(std::stop_token stop) {
  std::unique_lock lock(mutex_);
  std::uint64_t ticket = next_ticket_++;
  if (turn_changed_.wait(lock, stop, [&] { return now_serving_ == ticket; })) {
    return Permit(*this);
  }
  // Our turn has not come: leave the queue so release() skips the ticket.
  abandoned_.insert(ticket);
  return std::nullopt;
}

void Limiter::release() {
  {
    std::lock_guard lock(mutex_);
    ++now_serving_;
    while (abandoned_.erase(now_serving_) > 0) ++now_serving_;
  }
  turn_changed_.notify_all();
}

}  // namespace dusklane::runtime
