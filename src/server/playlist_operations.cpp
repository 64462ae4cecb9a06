/*
 * Sends playlist changes to the library server and edits track lists in memory. A track edit takes
 * three steps: playlist_track_paths copies the list out, one of the list edits changes that copy,
 * and replace_backend_playlist_tracks sends it back whole. Until that last step the server knows
 * nothing of the edit.
 */
#include "server/playlist_operations.hpp"

#include <algorithm>

#include "json/value.hpp"
#include "server/request_bodies.hpp"
#include "server/routes.hpp"

namespace dusklane::server {
namespace {

constexpr const char* kIndexOutOfRange = "Playlist track index is out of range";

}  // namespace

Status create_backend_playlist(const EditTarget& target, const std::string& name,
                               const std::vector<std::string>& references) {
  const RawCreatePlaylistPayload body{name, backend_track_ids_from_paths(references)};
  // Any array will do; an object, a bare value or an empty body is unreadable.
  TRY(net::http::post_json<std::vector<json::Value>>(target.server(), routes::playlists, body));
  return {};
}

Status delete_backend_playlist(const EditTarget& target, const std::string& playlist_id) {
  // An id that makes no valid route returns here, before a request is sent.
  return net::http::delete_expect_empty(target.server(), TRY(playlist_route(playlist_id)));
}

Status rename_backend_playlist(const EditTarget& target, const std::string& playlist_id, const std::string& name) {
  // The unset track list is left out of the body, so a rename carries no tracks.
  const RawUpdatePlaylistPayload body{.name = name, .song_ids = std::nullopt};
  return net::http::patch_json_expect_empty(target.server(), TRY(playlist_route(playlist_id)), body);
}

Status replace_backend_playlist_tracks(const EditTarget& target, const std::string& playlist_id,
                                       const std::vector<std::string>& references) {
  const RawUpdatePlaylistPayload body{.name = std::nullopt, .song_ids = backend_track_ids_from_paths(references)};
  return net::http::patch_json_expect_empty(target.server(), TRY(playlist_route(playlist_id)), body);
}

Result<std::vector<std::string>> playlist_track_paths(const BootstrapPayload& library, const std::string& playlist_id) {
  const auto found = std::ranges::find(library.playlists, playlist_id, &SavedPlaylist::id);
  if (found == library.playlists.end()) return fail("Playlist not found in Tessan backend");
  return found->track_paths;
}

void append_playlist_entries(std::vector<std::string>& list, const std::vector<std::string>& references) {
  for (const std::string& reference : references) {
    // The search covers entries added by this same call: appending b, a, b to a list holding a
    // gives a, b.
    if (std::ranges::find(list, reference) == list.end()) list.push_back(reference);
  }
}

Status move_playlist_entry(std::vector<std::string>& list, std::uint64_t from_index, std::uint64_t to_index) {
  // Both indexes are checked before anything changes, so a failed move leaves the list as it was.
  if (from_index >= list.size() || to_index >= list.size()) return fail(kIndexOutOfRange);
  std::string moved = std::move(list[from_index]);
  list.erase(list.begin() + static_cast<std::ptrdiff_t>(from_index));
  // The target index counts positions after the removal: moving 0 to 2 in a, b, c, d gives b, c,
  // a, d. The largest allowed index equals the shortened list's size, which inserts at the end.
  list.insert(list.begin() + static_cast<std::ptrdiff_t>(to_index), std::move(moved));
  return {};
}

Status remove_playlist_entry(std::vector<std::string>& list, std::uint64_t index) {
  if (index >= list.size()) return fail(kIndexOutOfRange);
  list.erase(list.begin() + static_cast<std::ptrdiff_t>(index));
  return {};
}

}  // namespace dusklane::server
