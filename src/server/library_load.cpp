/*
 * Fetches the server's library after a status probe, puts it in order and turns it into the
 * program's payload. A finalize function then writes that payload to the cache and settles whether
 * the server's or the local playback session stays. A later start can take the cached copy
 * instead, if it belongs to the same server and user. Callers whose loads overlap take a ticket
 * before loading and store through it afterwards, which keeps an old load from replacing a newer
 * one.
 */
#include "server/library_load.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string_view>
#include <utility>
#include <vector>

#include "db/backend_cache.hpp"
#include "db/settings.hpp"
#include "net/http/backend_clients.hpp"
#include "net/http/backend_requests.hpp"
#include "platform/memory_settings.hpp"
#include "platform/text.hpp"
#include "server/backend_url.hpp"
#include "server/credentials.hpp"
#include "server/edit_notices.hpp"
#include "server/routes.hpp"
#include "server/status_probe.hpp"

namespace dusklane::server {
namespace {

constexpr const char* kNotEnabled = "The configured Tessan backend is not enabled for local library mode";

// Trimmed, trailing "/" removed; blank counts as absent.
std::optional<std::string_view> address_key(const std::optional<std::string>& address) {
  if (!address) return std::nullopt;
  std::string_view key = text::trim(*address);
  while (key.ends_with('/')) key.remove_suffix(1);
  if (key.empty()) return std::nullopt;
  return key;
}

std::optional<std::string_view> user_key(const std::optional<std::string>& user) {
  if (!user) return std::nullopt;
  const std::string_view key = text::trim(*user);
  if (key.empty()) return std::nullopt;
  return key;
}

// Not-a-number and negative values become 0, and 2.5 becomes 3. An absent duration stays absent
// rather than turning into 0.
std::optional<std::uint64_t> whole_seconds(std::optional<double> seconds) {
  if (!seconds) return std::nullopt;
  const double value = std::isnan(*seconds) ? 0.0 : std::max(*seconds, 0.0);
  const double rounded = std::round(value);  // halves away from zero
  // As a double this constant is 2^64, the first value that does not fit. Converting it or
  // anything above, infinity included, would be undefined, so such values are capped.
  if (rounded >= 18446744073709551615.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(rounded);
}

// The answer's body read, through `reuse` when there is one.
Result<RawDesktopBootstrap> read_bootstrap(net::http::Response response, TrackReuse* reuse) {
  if (!reuse) return net::http::decode_json_response<RawDesktopBootstrap>(std::move(response), routes::bootstrap);
  return net::http::decode_json_response(std::move(response), routes::bootstrap,
                                         [&](std::string_view body) { return read_desktop_bootstrap(body, *reuse); });
}

// A null client means the function uses its own. The steps run in a fixed order: the address, the
// probe, then the large request, so a server that is not enabled is never asked for its library.
Result<BootstrapPayload> load_with(AppSettings settings, const net::http::Client* probe_client,
                                   const net::http::Client* library_client, TrackReuse* reuse) {
  auto origin = configured_backend_origin(settings);
  if (!origin) return fail(kBackendUrlNotConfigured);
  const TessanBackendStatus status = TRY(probe_client ? fetch_backend_status(*origin, settings, *probe_client)
                                                      : fetch_backend_status(*origin, settings));
  if (!status.enabled) return fail(kNotEnabled);

  // Declared outside the branch because library_client may point to it until the request has been
  // sent and read.
  std::optional<net::http::Client> own_client;
  if (!library_client) {
    own_client.emplace(TRY(net::http::make_client(net::http::ClientKind::library_load)));
    library_client = &*own_client;
  }
  const net::http::Credentials credentials = backend_credentials(settings);
  const net::http::BackendTarget target{*library_client, credentials, *origin};
  auto read = read_bootstrap(TRY(net::http::send_backend_request(target, net::http::Method::get, routes::bootstrap)),
                             reuse);
  // A refused answer may have been read far into its records before the
  // fault: their memory goes back now rather than staying with this thread.
  if (!read) memory::return_free_heap_pages();
  // The failure is returned only here, after the memory was given back.
  RawDesktopBootstrap answer = TRY(std::move(read));
  // Must come before the lists are moved out of the answer below.
  normalize_backend_bootstrap(answer);

  BootstrapPayload payload;
  // The probe and the credentials read the settings, so they are moved only now.
  payload.settings = std::move(settings);
  // The counts are the server's own figures and are not recounted from the list.
  payload.library = {std::move(answer.library.tracks.list), answer.library.track_count, answer.library.album_count,
                     answer.library.artist_count};
  payload.source_tag_options = std::move(answer.source_tag_options);
  payload.playlists = std::move(answer.playlists);
  payload.playback_session = std::move(answer.playback_session);
  payload.library_change = std::move(answer.library_change);
  return payload;
}

}  // namespace

Result<BootstrapPayload> load_backend_bootstrap(AppSettings settings, TrackReuse* reuse) {
  return load_with(std::move(settings), nullptr, nullptr, reuse);
}

Result<BootstrapPayload> load_backend_bootstrap(AppSettings settings, const net::http::Client& probe_client,
                                                const net::http::Client& library_client, TrackReuse* reuse) {
  return load_with(std::move(settings), &probe_client, &library_client, reuse);
}

namespace {

// Stable, by path. A list the server sent in that order already costs one
// pass of comparisons instead of a merge sort's.
void sort_by_path(TrackList& tracks) {
  const auto by_path = [](const Track& a, const Track& b) { return a.path < b.path; };
  if (!std::is_sorted(tracks.begin(), tracks.end(), by_path)) tracks.stable_sort(by_path);
}

}  // namespace

void normalize_backend_bootstrap(RawDesktopBootstrap& answer) {
  sort_by_path(answer.library.tracks.list);
  PlaybackSession& session = answer.playback_session;
  // A session without a base queue takes the current queue as its base.
  if (session.base_queue_paths.empty()) session.base_queue_paths = session.queue_paths;
  // With three queued paths an index of 7 becomes 2. The empty queue is handled apart because
  // size() - 1 would wrap to a huge number.
  session.current_index = session.queue_paths.empty()
                              ? 0
                              : std::min<std::uint64_t>(session.current_index, session.queue_paths.size() - 1);
  // Not "!(x < 0)": a not-a-number becomes 0 as well.
  if (!(session.position_seconds > 0) || !std::isfinite(session.position_seconds)) session.position_seconds = 0.0;
}

bool cached_backend_bootstrap_matches_settings(const AppSettings& cached, const AppSettings& current) {
  return cached.library_source == LibrarySource::tessan_backend &&
         current.library_source == LibrarySource::tessan_backend &&
         address_key(cached.tessan_backend_url) == address_key(current.tessan_backend_url) &&
         user_key(cached.tessan_backend_username) == user_key(current.tessan_backend_username);
}

std::optional<AppBootstrapState> load_cached_backend_bootstrap_state(const std::filesystem::path& db_path,
                                                                     const AppSettings& settings) {
  // Two levels of result: an outer failure means the cache could not be read and is logged, while
  // an empty inner value means there is no cached library and passes silently.
  auto cached = db::load_backend_bootstrap_cache(db_path);
  if (!cached) {
    std::fprintf(stderr, "Failed to read backend bootstrap cache: %s\n", error_text(cached.error()).c_str());
    return std::nullopt;
  }
  if (!*cached || !cached_backend_bootstrap_matches_settings((*cached)->settings, settings)) return std::nullopt;
  AppBootstrapState state;
  state.bootstrap = std::move(**cached);
  // A match leaves room for other differences, such as a new password, so the current settings
  // replace those stored with the library.
  state.bootstrap.settings = settings;
  // The locally saved session takes precedence over the one in the cache; if it cannot be read,
  // the cached one stays.
  if (auto session = db::load_playback_session(db_path)) state.bootstrap.playback_session = std::move(*session);
  return state;
}

Track map_backend_track(RawSubsonicTrack track) {
  Track mapped;
  // The path is built before the id is moved away further down, and the title falls back to this
  // path when the server gives none.
  mapped.path = std::string(kBackendTrackPrefix) + track.id;
  mapped.title = track.title ? std::move(*track.title) : mapped.path;
  mapped.id = std::move(track.id);
  mapped.artist = std::move(track.artist);
  mapped.album = std::move(track.album);
  mapped.album_artist = std::move(track.album_artist);
  // "duration" wins when both fields are present, even if it is 0; "duration_seconds" is read only
  // in its absence.
  mapped.duration_seconds = whole_seconds(track.duration ? track.duration : track.duration_seconds);
  mapped.format = std::move(track.suffix);
  mapped.sample_rate = track.sample_rate;
  mapped.bit_depth = track.bit_depth;
  mapped.disc_number = track.disc_number;
  mapped.track_number = track.track;
  mapped.bpm = track.bpm;
  mapped.bpm_overridden = track.bpm_overridden.value_or(false);
  mapped.genre = std::move(track.genre);
  mapped.primary_genre = std::move(track.primary_genre);
  mapped.source_tags = track.source_tags ? std::move(*track.source_tags) : std::vector<std::string>{};
  mapped.is_vinyl_rip = track.is_vinyl_rip.value_or(false);
  mapped.year = track.year;
  return mapped;
}

// Call this before the load starts, since tickets rank loads by their start and not by their end.
// The first ticket is 1.
std::uint64_t LibraryLoadOrder::begin() {
  std::lock_guard lock(mutex_);
  return ++started_;
}

// If tickets 1 and 2 are out and 2 stores first, 1 is then dropped; if 1 stores first, 2 still
// replaces it. The callback runs with the mutex held, so it must not call back into this object.
bool LibraryLoadOrder::store_if_newest(std::uint64_t ticket, const std::function<void()>& store) {
  std::lock_guard lock(mutex_);  // held across the store so stores keep ticket order
  if (ticket < stored_) return false;
  stored_ = ticket;
  store();
  return true;
}

namespace {

// The local session after a load: the server's, unless the page's newer
// session is still on its way to the server.
void settle_session(const std::filesystem::path& db_path, BootstrapPayload& payload, bool session_change_waiting) {
  // With a change waiting, the payload is altered in place and nothing is written. If the local
  // session cannot be read, the payload keeps the server's.
  if (session_change_waiting) {
    if (auto local = db::load_playback_session(db_path)) payload.playback_session = std::move(*local);
  } else {
    (void)db::save_playback_session(db_path, payload.playback_session);  // the cache is what matters
  }
}

}  // namespace

Result<BootstrapPayload> finalize_loaded_backend_bootstrap(const std::filesystem::path& db_path,
                                                           BootstrapPayload payload, bool session_change_waiting) {
  // A failed cache write returns before the local session is touched. The cached copy is written
  // with the server's session, even when the payload handed back ends up with the local one.
  TRY(db::save_backend_bootstrap_cache(db_path, payload));
  settle_session(db_path, payload, session_change_waiting);
  return payload;
}

BootstrapPayload finalize_answer_then_cache(const std::filesystem::path& db_path, BootstrapPayload payload,
                                            bool session_change_waiting) {
  // The session first: the queued write holds the store's lock for a while.
  settle_session(db_path, payload, session_change_waiting);
  // Unlike in the function above, the payload queued here already carries the settled session. It
  // is not moved in, because it is also the answer. The callback may run after this function has
  // returned, so it captures nothing.
  db::save_backend_bootstrap_cache_later(db_path, payload, [](const Error& failure) {
    const std::string text = error_text(failure);
    std::fprintf(stderr, "Failed to cache backend library: %s\n", text.c_str());
    // False because only the disk copy failed: the page has the library in its answer and need not
    // reload it.
    send_edit_notice(text, false);
  });
  return payload;
}

}  // namespace dusklane::server
