#pragma once

// The program's small task runtime on std::jthread:
//  - runtime().serial():   one thread, jobs run one at a time in arrival order
//                          (the "synchronous" commands);
//  - runtime().workers():  asynchronous commands and background tasks;
//  - runtime().blocking(): long jobs (maintenance, analysis runs, file writes).
// Tasks are plain callables, optionally taking a std::stop_token that reports
// cancellation. A TaskHandle lets a plain thread wait for the result; dropping
// the handle leaves the task running, detached.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace dusklane::runtime {

// --- Task handles -------------------------------------------------------------

template <class T>
class TaskHandle {
 public:
  TaskHandle(std::future<T> result, std::stop_source stop) : result_(std::move(result)), stop_(std::move(stop)) {}

  // Blocks until the task has finished and gives its result (rethrowing an
  // exception that escaped it). Call at most once. Never call it from inside
  // the serial executor for a task queued on the serial executor.
  T wait() { return result_.get(); }

  bool is_finished() const { return result_.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }

  // Asks the task to stop: its stop_token reports stop_requested(), and its
  // cancellable sleeps and permit waits return early. A task that takes no
  // token runs to its end.
  void cancel() { stop_.request_stop(); }

 private:
  std::future<T> result_;
  std::stop_source stop_;
};

// Sleeps for `duration` unless `stop` is requested first. True when the whole
// time passed, false when cancelled.
bool sleep_for(std::chrono::milliseconds duration, std::stop_token stop);

// --- Executors ------------------------------------------------------------------

// Where jobs wait for a thread to run them.
class JobQueue {
 public:
  using Job = std::move_only_function<void(std::stop_token)>;
  virtual ~JobQueue() = default;
  // Queues a job; its stop_token reports shutdown. Throws std::system_error
  // when no thread can run it.
  virtual void post(Job job) = 0;
};

// A FIFO queue served by up to `max_threads` threads. Threads are started on
// demand when no thread is idle and leave after `idle_timeout` without work.
// A job that waits for another job of the same executor can only deadlock
// once every thread is busy, so pools are sized generously.
// With max_threads == 1 jobs run strictly one after another, in arrival order.
class Executor final : public JobQueue {
 public:
  // An idle timeout that keeps threads until the executor is destroyed.
  static constexpr std::chrono::milliseconds kKeepThreads = std::chrono::milliseconds::max();

  Executor(std::string name, std::size_t max_threads, std::chrono::milliseconds idle_timeout);
  // Requests stop on running and queued jobs, runs what is queued, and joins
  // every thread.
  ~Executor() override;
  Executor(const Executor&) = delete;
  Executor& operator=(const Executor&) = delete;

  // Queues a job; its stop_token reports shutdown of the executor. Throws
  // std::system_error only when no thread exists and none can be started.
  void post(Job job) override;

  // Runs `task` (a callable taking nothing or a std::stop_token) and hands
  // back a handle to its result.
  template <class F>
  auto spawn(F&& task) {
    using R = std::invoke_result_t<Task<F>, std::stop_token>;
    std::packaged_task<R(std::stop_token)> packaged(Task<F>{std::forward<F>(task)});
    std::stop_source stop;
    TaskHandle<R> handle(packaged.get_future(), stop);
    post([packaged = std::move(packaged), stop](std::stop_token shutdown) mutable {
      std::stop_callback forward(shutdown, [&stop] { stop.request_stop(); });
      packaged(stop.get_token());
    });
    return handle;
  }

  // Runs `task` after `delay` unless the handle is cancelled first.
  template <class F>
  TaskHandle<void> spawn_after(std::chrono::milliseconds delay, F&& task) {
    return spawn([delay, task = Task<F>{std::forward<F>(task)}](std::stop_token stop) mutable {
      if (sleep_for(delay, stop)) task(stop);
    });
  }

 private:
  // Adapts a callable so it can always be called with a stop_token.
  template <class F>
  struct Task {
    std::decay_t<F> callable;
    decltype(auto) operator()(std::stop_token stop) {
      if constexpr (std::is_invocable_v<std::decay_t<F>&, std::stop_token>) {
        return callable(std::move(stop));
      } else {
        return callable();
      }
    }
  };

  void run_thread();
  void reap_finished_threads();  // called with mutex_ held

  const std::string name_;
  const std::size_t max_threads_;
  const std::chrono::milliseconds idle_timeout_;

  std::mutex mutex_;
  std::condition_variable_any work_ready_;
  std::deque<Job> queue_;
  std::size_t idle_threads_ = 0;
  bool shutting_down_ = false;
  std::vector<std::jthread> threads_;
  std::vector<std::thread::id> finished_threads_;
  std::stop_source shutdown_;
};

class Runtime {
 public:
  Runtime();
  Executor& serial() { return serial_; }
  Executor& workers() { return workers_; }
  Executor& blocking() { return blocking_; }

 private:
  Executor serial_;
  Executor workers_;
  Executor blocking_;
};

// The process-wide runtime, created on first use and never destroyed (its
// threads end with the process).
Runtime& runtime();

// --- Limiters -----------------------------------------------------------------------

// A semaphore with a single permit that serves waiters strictly in the order
// they began to wait (a ticket lock). The permit goes back when the Permit
// value is destroyed, also on errors and cancellation.
class Limiter {
 public:
  class Permit {
   public:
    Permit(Permit&& other) noexcept : owner_(std::exchange(other.owner_, nullptr)) {}
    Permit& operator=(Permit&& other) noexcept {
      if (this != &other) {
        if (owner_) owner_->release();
        owner_ = std::exchange(other.owner_, nullptr);
      }
      return *this;
    }
    ~Permit() {
      if (owner_) owner_->release();
    }

   private:
    friend class Limiter;
    explicit Permit(Limiter& owner) : owner_(&owner) {}
    Limiter* owner_;
  };

  Limiter() = default;
  Limiter(const Limiter&) = delete;
  Limiter& operator=(const Limiter&) = delete;

  Permit acquire();
  // Nothing when `stop` is requested before the permit came; the place in the
  // queue is then given up.
  std::optional<Permit> acquire(std::stop_token stop);

 private:
  void release();

  std::mutex mutex_;
  std::condition_variable_any turn_changed_;
  std::uint64_t next_ticket_ = 0;
  std::uint64_t now_serving_ = 0;
  std::set<std::uint64_t> abandoned_;
};

}  // namespace dusklane::runtime
