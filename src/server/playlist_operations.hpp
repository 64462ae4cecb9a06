#pragma once

// Playlists on the library server. Whole-playlist writes are one request
// each; the track edits (append, move, remove) read the playlist's list from
// a freshly loaded library, change it here and send it back whole with the
// replacement. Playlist ids go into routes percent-encoded as one segment;
// track references become server ids (other entries are left out).

#include <cstdint>
#include <string>
#include <vector>

#include "models/bootstrap.hpp"
#include "platform/error.hpp"
#include "server/edit_target.hpp"

namespace dusklane::server {

// POST /api/playlists {"name","songIds"}; the answer must be a JSON array
// (its content is not used: the new playlist arrives with the reload).
Status create_backend_playlist(const EditTarget& target, const std::string& name,
                               const std::vector<std::string>& references);
// DELETE /api/playlists/{id}
Status delete_backend_playlist(const EditTarget& target, const std::string& playlist_id);
// PATCH /api/playlists/{id} {"name"} (PUT when answered 404 or 405).
Status rename_backend_playlist(const EditTarget& target, const std::string& playlist_id, const std::string& name);
// PATCH /api/playlists/{id} {"songIds"} (PUT when answered 404 or 405).
Status replace_backend_playlist_tracks(const EditTarget& target, const std::string& playlist_id,
                                       const std::vector<std::string>& references);

// The track list of the first playlist with that id (byte equality);
// "Playlist not found in Tessan backend" when none has it.
Result<std::vector<std::string>> playlist_track_paths(const BootstrapPayload& library, const std::string& playlist_id);

// The list edits, on a list already read. Move and remove fail with
// "Playlist track index is out of range" for an index at or past the end.
// Append adds each reference not yet in the list (as it grows), in order.
void append_playlist_entries(std::vector<std::string>& list, const std::vector<std::string>& references);
Status move_playlist_entry(std::vector<std::string>& list, std::uint64_t from_index, std::uint64_t to_index);
Status remove_playlist_entry(std::vector<std::string>& list, std::uint64_t index);

}  // namespace dusklane::server
