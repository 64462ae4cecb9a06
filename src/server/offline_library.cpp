/*
 * Builds the library shown when the server cannot be reached, from the cached server library and
 * the list of offline copies. Cached tracks that have a copy are kept with their server metadata,
 * and copies the cache does not know are read from their files. The merged tracks are sorted and
 * counted, and playlists and the playback session are cut down to what can still be played. The
 * server reference is the key throughout: it joins copies, cached tracks, playlists and queues.
 */
#include "server/offline_library.hpp"

#include <algorithm>
#include <cmath>
#include <compare>
#include <map>
#include <set>
#include <string_view>
#include <tuple>
#include <unordered_set>

#include "db/backend_cache.hpp"
#include "db/settings.hpp"
#include "media/to_track.hpp"
#include "media/track_reader.hpp"
#include "platform/text.hpp"
#include "server/library_load.hpp"
#include "server/offline_listing.hpp"
#include "server/routes.hpp"

namespace dusklane::server {
namespace {

using Copies = std::map<std::string_view, const db::OfflineDownloadEntry*>;

// The path becomes the server reference, not the local file, because playlists and queues name
// tracks that way. A reference without a parsable id serves as the id itself. Album id and
// relative path are cleared, as values taken from the local file would not be the server's.
Track track_of_copy_file(const db::OfflineDownloadEntry& copy) {
  Track track = media::to_track(media::read_track(copy.local_path));
  auto id = backend_track_id(copy.track_path);
  track.id = id ? std::move(*id) : copy.track_path;
  track.path = copy.track_path;
  track.album_id.reset();
  track.relative_path.reset();
  track.added_at = copy.downloaded_at;
  return track;
}

// Missing values sort first; texts byte by byte.
bool track_order(const Track& a, const Track& b) {
  // The path comes last to settle ties, so tracks with equal tags still get a fixed order.
  return std::tie(a.album_artist, a.artist, a.album, a.disc_number, a.track_number, a.title, a.path) <
         std::tie(b.album_artist, b.artist, b.album, b.disc_number, b.track_number, b.title, b.path);
}

// Blank text counts as missing. The result is a view into `value` and must not outlive it.
std::optional<std::string_view> trimmed_present(const std::optional<std::string>& value) {
  if (!value) return std::nullopt;
  const std::string_view trimmed = text::trim(*value);
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

LibraryData counted(std::vector<Track> tracks) {
  std::set<std::pair<std::string_view, std::string_view>> albums;
  std::set<std::string_view> artists;
  for (const Track& track : tracks) {
    if (const auto album = trimmed_present(track.album)) {
      // An album is its title together with its artist, so "Live" by two artists counts twice,
      // while two "Live" tracks with no artist count once. The track artist stands in only when
      // the album artist is absent.
      const std::string_view by = track.album_artist ? text::trim(*track.album_artist)
                                  : track.artist     ? text::trim(*track.artist)
                                                     : std::string_view();
      albums.emplace(*album, by);
    }
    if (const auto artist = trimmed_present(track.artist)) artists.insert(*artist);
  }
  LibraryData library;
  // The counts are taken before the tracks are moved out, after which the vector would report
  // none.
  library.track_count = tracks.size();
  library.album_count = albums.size();
  library.artist_count = artists.size();
  library.tracks = std::move(tracks);
  return library;
}

// Order and repeats are preserved, so a track queued twice stays queued twice.
std::vector<std::string> keep_only(const std::vector<std::string>& paths,
                                   const std::unordered_set<std::string_view>& kept) {
  std::vector<std::string> out;
  for (const std::string& path : paths) {
    if (kept.contains(path)) out.push_back(path);
  }
  return out;
}

Result<BootstrapPayload> build_from(const std::filesystem::path& db_path, AppSettings settings,
                                    const std::vector<db::OfflineDownloadEntry>& copies,
                                    std::optional<BootstrapPayload> cached) {
  // Keys and pointers refer into `copies`, which must stay unchanged while this map is used. Of
  // several copies with the same reference the last one wins.
  Copies by_reference;
  for (const db::OfflineDownloadEntry& copy : copies) by_reference.insert_or_assign(copy.track_path, &copy);

  std::map<std::string_view, Track> kept;  // by reference; a later cached duplicate wins
  BootstrapPayload payload;
  if (cached) {
    TrackList& tracks = cached->library.tracks;
    for (std::size_t i = 0; i < tracks.size(); ++i) {
      Track& track = tracks.edit(i);
      const auto copy = by_reference.find(track.path);
      if (copy == by_reference.end()) continue;
      // The server's own date is preferred; the download time only fills a gap.
      if (!track.added_at) track.added_at = copy->second->downloaded_at;
      // The key is the copy's text rather than `track.path`, because a view of the track's own
      // path could dangle once the track is moved.
      kept.insert_or_assign(copy->first, std::move(track));
    }
    payload.playlists = std::move(cached->playlists);
  }
  std::vector<Track> tracks;
  tracks.reserve(by_reference.size());
  // Only the tracks are moved out; the keys stay in `kept`, so the lookup in the next loop still
  // works.
  for (auto& [reference, track] : kept) tracks.push_back(std::move(track));
  for (const db::OfflineDownloadEntry& copy : copies) {
    const auto first = by_reference.find(copy.track_path);
    // Comparing addresses skips a copy that a later one with the same reference replaced, so each
    // reference yields one track.
    if (first->second != &copy || kept.contains(copy.track_path)) continue;
    tracks.push_back(track_of_copy_file(copy));
  }
  std::stable_sort(tracks.begin(), tracks.end(), track_order);

  std::unordered_set<std::string_view> offline_set;
  for (const auto& [reference, copy] : by_reference) offline_set.insert(reference);
  // A playlist that loses all its tracks remains, empty.
  for (SavedPlaylist& playlist : payload.playlists) playlist.track_paths = keep_only(playlist.track_paths, offline_set);

  // Has to run while `tracks` still holds the tracks, before `counted` takes them.
  payload.playback_session = trim_session_to_tracks(TRY(db::load_playback_session(db_path)), tracks);
  payload.library = counted(std::move(tracks));
  payload.settings = std::move(settings);
  payload.source_tag_options = {"vinyl-rip", "cd-rip", "digital-purchase", "live", "explicit"};
  payload.library_change = std::nullopt;
  return payload;
}

}  // namespace

PlaybackSession trim_session_to_tracks(PlaybackSession session, const std::vector<Track>& tracks) {
  std::unordered_set<std::string_view> present;
  for (const Track& track : tracks) present.insert(track.path);
  return trim_session_to_paths(std::move(session), present);
}

PlaybackSession trim_session_to_paths(PlaybackSession session, const std::unordered_set<std::string_view>& present) {
  std::optional<std::string> current;
  // An index past the end means no current track; the fallback below then picks a position.
  if (session.current_index < session.queue_paths.size()) current = session.queue_paths[session.current_index];

  std::vector<std::string> queue = keep_only(session.queue_paths, present);
  std::vector<std::string> base = keep_only(session.base_queue_paths, present);
  // If nothing of the base queue survives, the trimmed queue takes its place.
  if (base.empty()) base = queue;
  const auto at = current ? std::find(queue.begin(), queue.end(), *current) : queue.end();
  // The index follows the current track. For queue a, b, c, d at index 2, keeping a and c gives
  // index 1, still c. If c itself is gone and a and b remain, index 2 is clamped to 1, which is b.
  if (at != queue.end()) {
    session.current_index = static_cast<std::uint64_t>(at - queue.begin());
  } else {
    session.current_index = queue.empty() ? 0 : std::min<std::uint64_t>(session.current_index, queue.size() - 1);
  }
  // With nothing left to play, the session must not resume or keep an old position.
  if (queue.empty()) {
    session.position_seconds = 0.0;
    session.paused = true;
  } else if (!(session.position_seconds > 0) || !std::isfinite(session.position_seconds)) {
    // Reached for zero, negative and NaN positions, since NaN fails every comparison and the
    // negated test lets it in, and for infinity through the second test.
    session.position_seconds = 0.0;
  }
  session.queue_paths = std::move(queue);
  session.base_queue_paths = std::move(base);
  return session;
}

Result<BootstrapPayload> build_offline_backend_bootstrap(const std::filesystem::path& db_path, AppSettings settings,
                                                         const std::vector<db::OfflineDownloadEntry>& copies) {
  // The cache is used as it stands, without comparing its settings to `settings`;
  // load_offline_backend_state makes that comparison before it builds.
  std::optional<BootstrapPayload> cached = TRY(db::load_backend_bootstrap_cache(db_path));
  return build_from(db_path, std::move(settings), copies, std::move(cached));
}

// A count of 1 ends in "1 track." and 2 in "2 tracks."; zero gets its own sentence.
std::string offline_startup_notice(std::uint64_t track_count) {
  const std::string lead = "Dusklane Audio Library couldn't reach the configured homeserver, so offline mode is active";
  if (track_count == 0) return lead + ". No downloaded tracks are available on this computer yet.";
  return lead + " and only downloaded tracks are shown. Available offline: " + std::to_string(track_count) + " track" +
         (track_count == 1 ? "" : "s") + ".";
}

Result<AppBootstrapState> load_offline_backend_state(const std::filesystem::path& db_path,
                                                     const AppSettings& settings) {
  std::optional<BootstrapPayload> cached = TRY(db::load_backend_bootstrap_cache(db_path));
  // Copies not known to be this server's stay out: without its library the offline one is empty.
  std::vector<db::OfflineDownloadEntry> copies;
  if (cached && cached_backend_bootstrap_matches_settings(cached->settings, settings)) {
    // Pruning and listing happen only for a cache that matches the settings, so a mismatch leaves
    // files and rows alone.
    copies = TRY(prune_and_list_offline_downloads(db_path, backend_account(settings)));
  } else {
    // Otherwise the playlists of another server's cache would still appear, emptied of their
    // tracks.
    cached.reset();
  }
  BootstrapPayload offline = TRY(build_from(db_path, settings, copies, std::move(cached)));
  // The count is read before `offline` is moved into the result.
  std::string notice = offline_startup_notice(offline.library.track_count);
  return AppBootstrapState{std::move(offline), std::move(notice), true};
}

}  // namespace dusklane::server
