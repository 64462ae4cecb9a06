/*
 * Keeps one process-wide event sink behind a mutex and hands it each notice as JSON. The sink may
 * be set on one thread while another sends.
 */
#include "server/edit_notices.hpp"

#include <mutex>

#include "json/json.hpp"
#include "json/record.hpp"

namespace dusklane::server {
namespace {

struct EditNotice {
  std::string message;
  bool library_changed = false;
};

struct NoticeSink {
  std::mutex mutex;
  EventSink sink;
};

// A function-local static is built on first use, and that is thread-safe.
NoticeSink& notice_sink() {
  static NoticeSink sink;
  return sink;
}

}  // namespace
}  // namespace dusklane::server

namespace dusklane::json {
template <>
struct RecordTraits<server::EditNotice> {
  using R = server::EditNotice;
  static constexpr std::string_view name = "EditNotice";
  static constexpr auto members = std::tuple{required("message", &R::message),
                                             required("libraryChanged", &R::library_changed)};
};
template <>
struct Codec<server::EditNotice> : RecordCodec<server::EditNotice> {};
}  // namespace dusklane::json

namespace dusklane::server {

void set_edit_notice_sink(EventSink sink) {
  NoticeSink& target = notice_sink();
  std::lock_guard lock(target.mutex);
  target.sink = std::move(sink);
}

void send_edit_notice(const std::string& message, bool library_changed) {
  // The sink is copied under the lock and called after it is released, so a slow sink holds up no
  // other thread and one that sends a notice itself does not deadlock.
  EventSink sink;
  {
    NoticeSink& target = notice_sink();
    std::lock_guard lock(target.mutex);
    sink = target.sink;
  }
  if (sink) sink(kEditNoticeEvent, json::to_json(EditNotice{message, library_changed}));
}

}  // namespace dusklane::server
