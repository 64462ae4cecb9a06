#include "db/backend_cache.hpp"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string_view>
#include <thread>
#include <utility>

#include "db/database.hpp"
#include "db/sqlite.hpp"
#include "json/json.hpp"

namespace dusklane::db {
namespace {

// The payload's text with the password left out of its settings. The
// settings lead the record, so their text is swapped for the stored form
// rather than the whole library copied.
std::string stored_json(const BootstrapPayload& payload) {
  std::string text = json::to_json(payload);
  if (!payload.settings.tessan_backend_password) return text;
  AppSettings stored = payload.settings;
  stored.tessan_backend_password.reset();
  constexpr std::string_view kLead = R"({"settings":)";
  const std::string given = json::to_json(payload.settings);
  if (text.starts_with(kLead) && text.compare(kLead.size(), given.size(), given) == 0) {
    return text.replace(kLead.size(), given.size(), json::to_json(stored));
  }
  BootstrapPayload copy = payload;
  copy.settings = std::move(stored);
  return json::to_json(copy);
}

Status write_cache_text(const std::filesystem::path& db_path, const std::string& text) {
  auto connection = TRY(open_database(db_path));
  TRY(
      connection.execute("INSERT INTO backend_bootstrap_cache (cache_key, payload_json, updated_at) "
                         "VALUES ('tessan_backend', ?1, strftime('%Y-%m-%dT%H:%M:%SZ', 'now')) "
                         "ON CONFLICT(cache_key) DO UPDATE SET payload_json = excluded.payload_json, "
                         "updated_at = excluded.updated_at",
                         text));
  return {};
}

// The queued writes, run in order on one thread of their own. A write waits
// a moment before it begins, and a newer write of the same store replaces
// it meanwhile: a run of edits then writes the library once. Writing tens of
// megabytes holds the store, and every command that reads it waits.
class LaterWrites {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr auto kQuietTime = std::chrono::milliseconds(1500);

  struct Write {
    std::filesystem::path db_path;
    // Shares its records with the caller's library, so queueing copies none;
    // the text is made here, off the caller's path.
    BootstrapPayload payload;
    std::function<void(const Error&)> failed;
    Clock::time_point due{};
  };

  void add(Write write) {
    std::lock_guard lock(mutex_);
    std::erase_if(queue_, [&](const Write& queued) { return queued.db_path == write.db_path; });
    write.due = Clock::now() + kQuietTime;
    queue_.push_back(std::move(write));
    if (!worker_.joinable()) worker_ = std::jthread([this](std::stop_token stop) { run(stop); });
    changed_.notify_all();
  }

  // Whoever waits has the queued writes begin at once.
  void wait_until_written() {
    std::unique_lock lock(mutex_);
    ++waiting_;
    changed_.notify_all();
    changed_.wait(lock, [&] { return queue_.empty() && !writing_; });
    --waiting_;
  }

  ~LaterWrites() {
    // Whatever is queued still reaches the disk before the program ends.
    if (worker_.joinable()) {
      worker_.request_stop();
      { std::lock_guard lock(mutex_); }  // the worker is waiting, or sees the stop before it waits
      changed_.notify_all();
      worker_.join();
    }
  }

 private:
  void run(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    while (true) {
      changed_.wait(lock, [&] { return !queue_.empty() || stop.stop_requested(); });
      if (queue_.empty()) return;
      const bool hurried = waiting_ > 0 || stop.stop_requested();
      if (!hurried && Clock::now() < queue_.front().due) {
        changed_.wait_until(lock, queue_.front().due);
        continue;
      }
      Write write = std::move(queue_.front());
      queue_.pop_front();
      writing_ = true;
      lock.unlock();
      const Status written = write_cache_text(write.db_path, stored_json(write.payload));
      // Reported before anyone waiting reads on.
      if (!written && write.failed) write.failed(written.error());
      write = {};
      lock.lock();
      writing_ = false;
      changed_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Write> queue_;
  bool writing_ = false;
  int waiting_ = 0;
  std::jthread worker_;
};

LaterWrites& later_writes() {
  static LaterWrites writes;
  return writes;
}

}  // namespace

Status save_backend_bootstrap_cache(const std::filesystem::path& db_path, const BootstrapPayload& payload) {
  wait_for_backend_bootstrap_cache_writes();
  return write_cache_text(db_path, stored_json(payload));
}

void save_backend_bootstrap_cache_later(const std::filesystem::path& db_path, const BootstrapPayload& payload,
                                        std::function<void(const Error&)> failed) {
  later_writes().add({db_path, payload, std::move(failed)});
}

void wait_for_backend_bootstrap_cache_writes() { later_writes().wait_until_written(); }

Result<std::optional<BootstrapPayload>> load_backend_bootstrap_cache(const std::filesystem::path& db_path) {
  wait_for_backend_bootstrap_cache_writes();
  auto text = TRY(
      query_optional_row(db_path, "SELECT payload_json FROM backend_bootstrap_cache WHERE cache_key = 'tessan_backend'",
                         [](ColumnReader& row) { return row.optional_text(0); }));
  if (!text || !*text) return std::optional<BootstrapPayload>();
  auto payload = TRY(json::from_json_text<BootstrapPayload>(**text));
  return std::optional<BootstrapPayload>(std::move(payload));
}

}  // namespace dusklane::db
