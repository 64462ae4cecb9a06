#include "server/album_writeback.hpp"

#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <variant>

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
Status cache_backend_library(const AlbumWriteBack& job, const EditTarget& target) {
  const std::uint64_t ticket = load_order(job.loads).begin();
  BootstrapPayload library = TRY(target.reload());
  auto stored = store_newest_library(job.db_path, job.settings, job.loads, ticket, std::move(library),
                                     CacheWrite::before_answer);
  if (!stored) return fail(stored.error());
  return {};
}

void print_unsaved(const char* kind, const std::string& failure) {
  std::fprintf(stderr, "Failed to save backend album %s in the background: %s\n", kind, failure.c_str());
}

// A write the server did not take: said so, and the cache goes back to the server's state where it can.
void tell_unsaved(const AlbumWriteBack& job, const EditTarget* target, const std::string& failure) {
  const char* kind = album_edit_kind(job.edit);
  print_unsaved(kind, failure);
  const bool restored = target && cache_backend_library(job, *target);
  send_edit_notice("The album " + std::string(kind) + " of \"" + job.edit.album +
                       "\" was not saved on the Tessan backend: " + failure,
                   restored);
}

// A write the server took, whose reload or caching then failed: it is still saved, and the page keeps
// the edit it already shows.
void tell_saved_but(const AlbumWriteBack& job, const std::string& what_failed) {
  send_edit_notice("The album " + std::string(album_edit_kind(job.edit)) + " of \"" + job.edit.album +
                       "\" was saved on the Tessan backend, but " + what_failed,
                   false);
}

void run_write_back(const AlbumWriteBack& job) {
  std::shared_ptr<const EditClients> clients = job.clients;
  if (!clients) {
    auto made = default_edit_clients();
    if (!made) {
      print_unsaved(album_edit_kind(job.edit), error_text(made.error()));
      return;
    }
    clients = std::make_shared<const EditClients>(std::move(*made));
  }
  auto target = EditTarget::open(job.settings, *clients, job.loads.reuse.get());
  if (!target) return tell_unsaved(job, nullptr, error_text(target.error()));
  if (Status sent = send_backend_album_edit(*target, job.edit); !sent) {
    return tell_unsaved(job, &*target, error_text(sent.error()));
  }
  const std::uint64_t ticket = load_order(job.loads).begin();
  auto reloaded = target->reload();
  if (!reloaded) {
    const std::string failure = error_text(reloaded.error());
    print_unsaved(album_edit_kind(job.edit), failure);
    return tell_saved_but(job, "the library could not be reloaded: " + failure);
  }
  auto stored = store_newest_library(job.db_path, job.settings, job.loads, ticket, std::move(*reloaded),
                                     CacheWrite::before_answer);
  if (!stored) {
    const char* cached_kind = std::holds_alternative<AlbumEdit::Genre>(job.edit.change) ? "genre" : "source-tag";
    std::fprintf(stderr, "Failed to cache backend %s save result: %s\n", cached_kind,
                 error_text(stored.error()).c_str());
    tell_saved_but(job, "the reloaded library could not be cached: " + error_text(stored.error()));
  }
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
