/*
 * Fills in missing titles, artists and albums of listed copies from the cached server library. The
 * cache is loaded into a map keyed by track reference, each unnamed copy is looked up there, and
 * the rows that gained names are written back in one call.
 */
#include "server/offline_names.hpp"

#include <algorithm>
#include <cstdio>

#include "db/backend_cache.hpp"
#include "db/offline.hpp"

namespace dusklane::server {

CachedTrackNames CachedTrackNames::load(const std::filesystem::path& db_path, const BackendAccount& account) {
  CachedTrackNames names;
  auto cached = db::load_backend_bootstrap_cache(db_path);
  if (!cached) {
    std::fprintf(stderr, "Failed to read backend bootstrap cache: %s\n", error_text(cached.error()).c_str());
    return names;
  }
  if (!*cached || backend_account((*cached)->settings) != account) return names;
  TrackList& tracks = (*cached)->library.tracks;
  for (std::size_t i = 0; i < tracks.size(); ++i) {
    // The payload is local to this call, so its strings are moved into the map instead of being
    // copied.
    Track& track = tracks.edit(i);
    names.by_reference_.insert_or_assign(
        std::move(track.path), Names{std::move(track.title), std::move(track.artist), std::move(track.album)});
  }
  return names;
}

bool CachedTrackNames::name(db::OfflineDownloadEntry& copy) const {
  if (copy.title) return false;
  const auto found = by_reference_.find(copy.track_path);
  if (found == by_reference_.end()) return false;
  copy.title = found->second.title;
  copy.artist = found->second.artist;
  copy.album = found->second.album;
  return true;
}

void name_unnamed_copies(const std::filesystem::path& db_path, const BackendAccount& account,
                         std::vector<db::OfflineDownloadEntry>& copies) {
  const auto unnamed = [](const db::OfflineDownloadEntry& copy) { return !copy.title; };
  // Loading parses the whole cached library, so a list with every title present returns before
  // that cost.
  if (std::none_of(copies.begin(), copies.end(), unnamed)) return;
  const CachedTrackNames names = CachedTrackNames::load(db_path, account);
  std::vector<db::OfflineDownloadEntry> named;
  for (db::OfflineDownloadEntry& copy : copies) {
    // The caller's row is changed in place, and a copy of it goes into the batch to store.
    if (names.name(copy)) named.push_back(copy);
  }
  if (!named.empty()) (void)db::name_offline_downloads(db_path, account, named);
}

}  // namespace dusklane::server
