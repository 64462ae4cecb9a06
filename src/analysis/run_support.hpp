#pragma once

// What the tempo and loudness runs share: their tunables, the file facts a
// stored result is checked against, the worker pool with its coordinator,
// and the batches in which results reach the store.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "analysis/ffmpeg.hpp"
#include "db/analysis.hpp"
#include "models/library_access.hpp"
#include "platform/background.hpp"
#include "platform/error.hpp"

namespace dusklane::analysis {

struct RunOptions {
  std::vector<std::string> ffmpeg_candidates = default_ffmpeg_candidates();
  // Each track's whole analysis, ffmpeg included, must end within this.
  std::chrono::milliseconds track_time_limit = std::chrono::seconds(180);
  // Results are saved every `batch_size` results or `batch_interval`,
  // whichever comes first, so an interrupted run keeps its work.
  std::size_t batch_size = 100;
  std::chrono::milliseconds batch_interval = std::chrono::seconds(10);
  std::size_t max_workers = default_max_workers();

  // As many as there are cores, at most 8.
  static std::size_t default_max_workers();
};

// Workers for a run: up to `max_workers`, never more than there are
// candidates, at least one.
std::size_t worker_count(std::size_t candidates, std::size_t max_workers);

std::string plural(std::uint64_t count);
// The last path component, or the whole path when it has none.
std::string display_name(std::string_view path);

// The paths of a run's store candidates, in order.
template <class Candidate>
std::vector<std::string> candidate_paths(const std::vector<Candidate>& candidates) {
  std::vector<std::string> paths;
  paths.reserve(candidates.size());
  for (const Candidate& candidate : candidates) paths.push_back(candidate.path);
  return paths;
}

struct FileFacts {
  std::int64_t size = 0;
  std::int64_t modified_at = 0;  // whole seconds since the epoch; 0 when unknown
  bool regular = false;
};
// None when the file's metadata cannot be read (links are followed).
std::optional<FileFacts> read_file_facts(const std::string& path);
bool is_fresh(const db::TrackAnalysisCandidate& candidate, const FileFacts& facts, std::int64_t version);

// Only a regular file is handed to ffmpeg: a FIFO or device named like an
// audio file would hold a worker.
inline constexpr std::string_view kNotRegularFile = "The track is not a regular file";

// Results waiting for the store; saved by `save` in batches.
template <class Record>
class ResultBatch {
 public:
  using Save = std::function<Status(const std::vector<Record>&)>;
  ResultBatch(Save save, std::size_t size, std::chrono::milliseconds interval)
      : save_(std::move(save)), size_(std::max<std::size_t>(size, 1)), interval_(interval) {}

  Status add(Record record) {
    pending_.push_back(std::move(record));
    return pending_.size() >= size_ ? flush() : Status{};
  }
  // Saves what waits once the interval has passed since the last save.
  Status tick() { return !pending_.empty() && Clock::now() - last_save_ >= interval_ ? flush() : Status{}; }
  Status flush() {
    last_save_ = Clock::now();
    if (pending_.empty()) return {};
    std::vector<Record> batch = std::move(pending_);
    pending_.clear();
    return save_(batch);
  }

 private:
  Save save_;
  std::size_t size_;
  std::chrono::milliseconds interval_;
  std::vector<Record> pending_;
  Clock::time_point last_save_ = Clock::now();
};

// What a worker tells the coordinator about candidate `index`.
template <class Outcome>
struct PoolMessage {
  std::size_t index = 0;
  std::optional<Outcome> outcome;  // none: the worker is starting the candidate
};

// Runs `analyse(index)` for every candidate index on `workers` threads that
// take the indices in order, at a low CPU priority. The calling thread is the coordinator: it gets
// every message through `on_message` (when `announce` is set, also one
// before each candidate) and calls `on_tick` at least every `tick_every`.
// A handler error stops the workers (a busy one finishes its candidate) and
// is returned; so is a worker that fails abnormally. Setting `stop` (from
// `analyse`, say) makes the workers take no further candidate; the
// coordinator still gets what the busy ones send.
template <class Outcome, class Analyse, class OnMessage, class OnTick>
Status run_pool(std::size_t count, std::size_t workers, bool announce, std::atomic<bool>& stop, Analyse analyse,
                OnMessage on_message, OnTick on_tick, std::chrono::milliseconds tick_every) {
  struct Shared {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<PoolMessage<Outcome>> messages;
    std::size_t running = 0;
    std::optional<std::string> crash;
    std::atomic<std::size_t> next{0};
    std::atomic<bool>& stop;
  } shared{.stop = stop};
  auto send = [&shared](PoolMessage<Outcome> message) {
    {
      std::lock_guard lock(shared.mutex);
      shared.messages.push_back(std::move(message));
    }
    shared.ready.notify_one();
  };
  auto work = [&] {
    // Analysis waits for the window, never the other way round; its ffmpeg
    // children inherit this.
    runtime::lower_thread_priority();
    try {
      while (!shared.stop.load()) {
        const std::size_t index = shared.next.fetch_add(1);
        if (index >= count || shared.stop.load()) break;
        if (announce) send({index, std::nullopt});
        send({index, analyse(index)});
      }
    } catch (const std::exception& failure) {
      std::lock_guard lock(shared.mutex);
      if (!shared.crash) shared.crash = failure.what();
    } catch (...) {
      std::lock_guard lock(shared.mutex);
      if (!shared.crash) shared.crash = "unknown failure";
    }
    std::lock_guard lock(shared.mutex);
    --shared.running;
    shared.ready.notify_one();
  };

  std::vector<std::jthread> threads;
  Status result;
  try {
    for (std::size_t i = 0; i < workers; ++i) {
      {
        std::lock_guard lock(shared.mutex);
        ++shared.running;
      }
      try {
        threads.emplace_back(work);
      } catch (...) {
        std::lock_guard lock(shared.mutex);
        --shared.running;
        throw;
      }
    }
  } catch (const std::system_error& failure) {
    shared.stop = true;
    result = fail(std::string("Unable to start the analysis workers: ") + failure.what());
  }

  std::size_t processed = 0;
  while (result && processed < count) {
    std::unique_lock lock(shared.mutex);
    shared.ready.wait_for(lock, tick_every, [&] { return !shared.messages.empty() || shared.running == 0; });
    if (shared.messages.empty() && shared.running == 0) break;
    std::deque<PoolMessage<Outcome>> batch = std::move(shared.messages);
    shared.messages.clear();
    lock.unlock();
    for (PoolMessage<Outcome>& message : batch) {
      if (message.outcome) ++processed;
      if (result) result = on_message(std::move(message));
    }
    if (result) result = on_tick();
    if (!result) shared.stop = true;
  }
  threads.clear();  // joins
  if (result && shared.crash) result = fail("An analysis worker stopped unexpectedly: " + *shared.crash);
  return result;
}

template <class Outcome, class Analyse, class OnMessage, class OnTick>
Status run_pool(std::size_t count, std::size_t workers, bool announce, Analyse analyse, OnMessage on_message,
                OnTick on_tick, std::chrono::milliseconds tick_every) {
  std::atomic<bool> stop{false};
  return run_pool<Outcome>(count, workers, announce, stop, std::move(analyse), std::move(on_message),
                           std::move(on_tick), tick_every);
}

}  // namespace dusklane::analysis
