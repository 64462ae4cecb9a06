#include "server/album_writeback.hpp"

#include <cstdio>
#include <deque>
#include <map>
#include <mutex>

#include "platform/runtime.hpp"
#include "platform/text.hpp"
#include "server/blocking_edits.hpp"
#include "server/edit_notices.hpp"
#include "server/library_load.hpp"

namespace dusklane::server {
namespace {

struct QueuedWriteBack {
  AlbumWriteBack job;
  std::function<void()> on_done;
};

// The write-backs waiting per album; an album is in the map while a worker
// drains its queue.
struct AlbumQueues {
  std::mutex mutex;
  std::map<std::string, std::deque<QueuedWriteBack>> waiting;
};

AlbumQueues& album_queues() {
  static AlbumQueues queues;
  return queues;
}

std::string album_key(const AlbumEdit& edit) {
  return text::ascii_lower(text::trim(edit.album)) + '\x1f' +
         text::ascii_lower(text::trim(edit.album_artist.value_or("")));
}

// The server's library loaded and cached as the newest, if it answers.
Status cache_server_library(const AlbumWriteBack& job, const EditTarget& target) {
  const std::uint64_t ticket = load_order(job.loads).begin();
  BootstrapPayload library = TRY(target.reload());
  auto stored = store_newest_library(job.db_path, job.settings, job.loads, ticket, std::move(library));
  if (!stored) return fail(stored.error());
  return {};
}

Status send_and_reload(const AlbumWriteBack& job, const EditTarget& target) {
  TRY(send_backend_album_edit(target, job.edit));
  return cache_server_library(job, target);
}

void run_write_back(const AlbumWriteBack& job) {
  const char* kind = album_edit_kind(job.edit);
  std::shared_ptr<const EditClients> clients = job.clients;
  if (!clients) {
    auto made = default_edit_clients();
    if (!made) {
      std::fprintf(stderr, "Failed to save backend album %s in the background: %s\n", kind,
                   error_text(made.error()).c_str());
      return;
    }
    clients = std::make_shared<const EditClients>(std::move(*made));
  }
  auto target = EditTarget::open(job.settings, *clients);
  Status done = target ? send_and_reload(job, *target) : Status(fail(target.error()));
  if (done) return;
  const std::string failure = error_text(done.error());
  std::fprintf(stderr, "Failed to save backend album %s in the background: %s\n", kind, failure.c_str());
  // Back to the server's truth where it can be had.
  const bool restored = target && cache_server_library(job, *target);
  send_edit_notice("The album " + std::string(kind) + " of \"" + job.edit.album +
                       "\" was not saved on the Tessan backend: " + failure,
                   restored);
}

// Runs the album's queue until it is empty, then lets the album go.
void drain(const std::string& key) {
  AlbumQueues& queues = album_queues();
  for (;;) {
    QueuedWriteBack next;
    {
      std::lock_guard lock(queues.mutex);
      auto& waiting = queues.waiting[key];
      if (waiting.empty()) {
        queues.waiting.erase(key);
        return;
      }
      next = std::move(waiting.front());
      waiting.pop_front();
    }
    run_write_back(next.job);
    if (next.on_done) next.on_done();
  }
}

}  // namespace

void schedule_album_write_back(AlbumWriteBack job, std::function<void()> on_done) {
  const std::string key = album_key(job.edit);
  AlbumQueues& queues = album_queues();
  bool start = false;
  {
    std::lock_guard lock(queues.mutex);
    auto [entry, inserted] = queues.waiting.try_emplace(key);
    start = inserted;
    entry->second.push_back({std::move(job), std::move(on_done)});
  }
  if (start) runtime::runtime().workers().post([key](std::stop_token) { drain(key); });
}

}  // namespace dusklane::server
