/*
 * Uploads the playback session to the library server from one background task at a time and reads
 * the shared session back. A saved session goes into the slot's `pending`; the drain loop takes it
 * out, sync_one checks the current settings against the slot's `read_from`, sends it and stores
 * the outcome locally. The slot is the state that the saving side and the task share, and its lock
 * is let go before settings, database or network work starts, so a save does not wait for a
 * request. Until note_shared_session_read has run for the account in the settings, sessions are
 * taken from the slot but not sent.
 */
#include "server/session_sync.hpp"

#include <cstdio>
#include <exception>
#include <string>
#include <thread>
#include <utility>

#include "db/settings.hpp"
#include "json/json.hpp"
#include "net/http/transport_error.hpp"
#include "net/http/backend_requests.hpp"
#include "net/http/backend_clients.hpp"
#include "platform/text.hpp"
#include "platform/time_text.hpp"
#include "server/backend_url.hpp"
#include "server/credentials.hpp"
#include "server/request_bodies.hpp"
#include "server/routes.hpp"
#include "server/session_mapping.hpp"

namespace dusklane::server {
namespace {

constexpr const char* kUnreadableSession = "Tessan backend returned an unreadable playback session";

void print_line(const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); }

// The slot's sections only move an optional and a flag, so a holder that
// left by an exception cannot have left it half-written: sharing goes on.
PoisonMutex<PlaybackSessionSyncSlot>::Guard lock_slot(const SharedPlaybackSessionSyncSlot& slot) {
  return slot->lock_ignoring_poison();
}

// The guard is a temporary that ends with the return, so the answer is only a snapshot: another
// save can fill the slot right after it.
bool newer_session_pending(const SharedPlaybackSessionSyncSlot& slot) { return lock_slot(slot)->pending.has_value(); }

void store_locally(const std::filesystem::path& db_path, const PlaybackSession& session) {
  if (auto stored = db::save_playback_session(db_path, session); !stored) {
    print_line("Failed to store synced backend playback session locally: " + error_text(stored.error()));
  }
}

// One pass of the task for one session.
void sync_one(const std::filesystem::path& db_path, const SharedPlaybackSessionSyncSlot& slot,
              secret::SecretStore& secrets, const PlaybackSession& session) {
  // The session has already left the slot, so each early return below ends its upload for good;
  // the drain loop then turns to the next one.
  auto settings = db::load_settings(db_path, secrets);
  if (!settings) {
    print_line("Failed to load settings for backend playback-session sync: " + error_text(settings.error()));
    return;
  }
  if (settings->library_source != LibrarySource::tessan_backend) return;
  // Both sides are optionals, and two empty ones compare equal, so the test of `account` must come
  // first. If the session of user A was read and the settings now name user B, the session is
  // dropped here. The lock ends with the condition and is not held during the upload.
  if (const auto account = backend_account(*settings); !account || lock_slot(slot)->read_from != account) return;

  auto kept = save_backend_playback_session(*settings, session);
  if (!kept) {
    if (!net::http::is_connectivity_failure(kept.error())) {
      print_line("Failed to sync playback session to Tessan backend: " + error_text(kept.error()));
    }
  }
  // A newer session waiting in the slot was stored by its own save; neither
  // this answer nor this session may replace it. Without one, the session
  // as sent is stored again after a failure, in case an older pass's answer
  // landed after the page's save.
  if (newer_session_pending(slot)) return;
  store_locally(db_path, kept ? *kept : session);
}

std::string unreachable() { return "Unable to reach Tessan backend route " + std::string(routes::playback_session); }

}  // namespace

void schedule_backend_playback_session_sync(const SharedPlaybackSessionSyncSlot& slot, const PlaybackSession& session,
                                            const SessionSyncLauncher& launch) {
  {
    // Replacing `pending` and testing `in_flight` share one lock, and the drain clears `in_flight`
    // under the same lock in which it finds the slot empty. So either the running task still picks
    // this session up or this call starts a new task; none is left behind. With A being uploaded,
    // saves B and C leave only C in the slot, and C is sent next.
    auto guard = lock_slot(slot);
    guard->pending = session;
    if (guard->in_flight) return;
    guard->in_flight = true;
  }
  // Called after the lock is released, because a launcher that drains on the calling thread locks
  // the slot again.
  if (launch) launch(slot);
}

// Only one account is remembered, so noting a second one ends uploads for the first. Settings that
// give no account empty the field, which stops uploads too.
void note_shared_session_read(const SharedPlaybackSessionSyncSlot& slot, const AppSettings& settings) {
  if (slot) lock_slot(slot)->read_from = backend_account(settings);
}

// A session still in `pending` stays there; when the task takes it, the empty `read_from` matches
// no account and sync_one drops it.
void forget_shared_session_read(const SharedPlaybackSessionSyncSlot& slot) {
  if (slot) lock_slot(slot)->read_from.reset();
}

// `in_flight` has to count as well: the task empties `pending` before it uploads, so `pending`
// alone would say no while a request is under way.
bool session_change_waiting(const SharedPlaybackSessionSyncSlot& slot) {
  if (!slot) return false;
  auto guard = lock_slot(slot);
  return guard->pending.has_value() || guard->in_flight;
}

void drain_backend_playback_session_sync(const std::filesystem::path& db_path,
                                         const SharedPlaybackSessionSyncSlot& slot, secret::SecretStore& secrets) {
  for (;;) {
    std::optional<PlaybackSession> session;
    {
      auto guard = lock_slot(slot);
      // std::exchange really empties the slot. A plain move would leave the optional engaged
      // around a moved-from session, and the loop would never find it empty.
      session = std::exchange(guard->pending, std::nullopt);
      if (!session) {
        guard->in_flight = false;
        return;
      }
    }
    // An exception costs only this one session. If it left the loop, `in_flight` would stay set,
    // later saves would start no task, and on a detached thread the program would be terminated.
    try {
      sync_one(db_path, slot, secrets, *session);
    } catch (const std::exception& failure) {
      print_line(std::string("Failed to sync playback session to Tessan backend: ") + failure.what());
    }
  }
}

// The path is copied and the slot's share handed on by value, because a detached thread can
// outlive whoever scheduled it.
SessionSyncLauncher detached_session_sync(std::filesystem::path db_path) {
  return [db_path = std::move(db_path)](SharedPlaybackSessionSyncSlot slot) {
    try {
      std::thread([db_path, slot = std::move(slot)] { drain_backend_playback_session_sync(db_path, slot); }).detach();
    } catch (const std::exception& failure) {
      // No thread: the session stays stored locally; the next save tries again.
      lock_slot(slot)->in_flight = false;
      print_line(std::string("Failed to sync playback session to Tessan backend: ") + failure.what());
    }
  };
}

Result<PlaybackSession> save_backend_playback_session(const AppSettings& settings, const PlaybackSession& session) {
  const std::string origin = TRY(configured_backend_origin(settings));
  const net::http::Client client = TRY(net::http::make_client(net::http::ClientKind::standard));
  const net::http::Credentials credentials = backend_credentials(settings);
  const net::http::BackendTarget target{client, credentials, origin};
  const std::string body = json::to_json(playback_session_update(session, time_text::Clock::now()));
  auto response = TRY(net::http::send_backend_request(target, net::http::Method::put, routes::playback_session, body));
  response = TRY(net::http::ensure_backend_success(std::move(response), routes::playback_session));
  // By now the server has accepted the session, so a body that cannot be read counts as blank and
  // not as a failed save.
  const std::string answer = std::move(response).read_body().value_or(std::string());
  if (text::is_blank(answer)) return normalized_session_copy(session);
  // The strict reader matters here: the lenient one would take {} for a session with an empty
  // queue, and sync_one would store that over the local one.
  auto remote = read_shared_session_answer(answer);
  if (!remote) return normalized_session_copy(session);
  return map_remote_playback_session(std::move(*remote));
}

Result<std::optional<PlaybackSessionSnapshot>> load_backend_playback_session(const AppSettings& settings) {
  const std::string origin = TRY(configured_backend_origin(settings));
  const net::http::Client client = TRY(net::http::make_client(net::http::ClientKind::standard));
  net::http::Request request;
  request.url = origin + std::string(routes::shared_playback_session);
  request.headers.push_back(TRY(net::http::backend_authorization(backend_credentials(settings))));
  auto response = TRY(with_context(client.send(request), unreachable()));
  // Has to come before the success check, so that a server without a shared session gives an empty
  // result and not an error.
  if (response.status() == 404) return std::optional<PlaybackSessionSnapshot>();
  response = TRY(net::http::ensure_backend_success(std::move(response), routes::playback_session));
  // Unlike after a save, there is no sent session to fall back on, so an unreadable answer is an
  // error.
  const std::string body = TRY(with_context(std::move(response).read_body(), kUnreadableSession));
  RawTessanPlaybackSession remote = TRY(with_context(read_shared_session_answer(body), kUnreadableSession));
  PlaybackSessionSnapshot snapshot;
  // Copied first, because the next line moves `remote` away.
  snapshot.updated_at = remote.updated_at;
  snapshot.session = map_remote_playback_session(std::move(remote));
  return std::optional<PlaybackSessionSnapshot>(std::move(snapshot));
}

}  // namespace dusklane::server
