#pragma once

// The server's library as the program's own BootstrapPayload: loaded live
// (status probe, then the whole library in one answer), put in order, kept
// as the cached copy for the next start, and handed back from that copy
// while it belongs to the server and user of the settings.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "models/bootstrap.hpp"
#include "models/settings.hpp"
#include "net/http/client.hpp"
#include "platform/error.hpp"
#include "server/library_records.hpp"

namespace dusklane::server {

// Status probe, then GET /api/tessan/desktop/bootstrap on the library-load
// client; stores nothing but, given `reuse`, the records read (which the
// next read through it takes where their texts are unchanged).
Result<BootstrapPayload> load_backend_bootstrap(AppSettings settings, TrackReuse* reuse = nullptr);
// The same on clients the caller made (tests shorten their time-outs).
Result<BootstrapPayload> load_backend_bootstrap(AppSettings settings, const net::http::Client& probe_client,
                                                const net::http::Client& library_client, TrackReuse* reuse = nullptr);

// Tracks in byte order of their paths (stable); the session's base queue,
// index and position made valid.
void normalize_backend_bootstrap(RawDesktopBootstrap& answer);

// Whether a cached library belongs to the server address and user name of
// `current` (trailing "/" and surrounding white space aside; the password
// is not compared).
bool cached_backend_bootstrap_matches_settings(const AppSettings& cached, const AppSettings& current);

// The cached library when it matches the settings, carrying the current
// settings and the locally saved session; none otherwise (a cache that does
// not read is reported on stderr).
std::optional<AppBootstrapState> load_cached_backend_bootstrap_state(const std::filesystem::path& db_path,
                                                                     const AppSettings& settings);

// One server track record as a Track of the library.
Track map_backend_track(RawSubsonicTrack track);

// Orders the loads of one run: a load that finishes after a newer one has
// been stored is dropped, so the later request always wins.
class LibraryLoadOrder {
 public:
  std::uint64_t begin();
  // Runs `store` unless a newer load was stored already; false when dropped.
  bool store_if_newest(std::uint64_t ticket, const std::function<void()>& store);

 private:
  std::mutex mutex_;
  std::uint64_t started_ = 0;
  std::uint64_t stored_ = 0;
};

// Stores a freshly loaded payload as the cached library and its session as
// the local one. While a session change waits to be sent, the local session
// is kept and put into the payload instead.
Result<BootstrapPayload> finalize_loaded_backend_bootstrap(const std::filesystem::path& db_path,
                                                           BootstrapPayload payload, bool session_change_waiting);

// The same for an answer that should not wait for the disk: the cached copy
// is written once the answer has gone (the cache's readers wait for it). A
// write that fails is told to the page as an edit notice with the store's
// text, and on stderr.
BootstrapPayload finalize_answer_then_cache(const std::filesystem::path& db_path, BootstrapPayload payload,
                                            bool session_change_waiting);

}  // namespace dusklane::server
