#pragma once

// What the page reports about the track it plays: the title becomes the
// player's media title and the cover an album-art track in the player.

#include <optional>
#include <string>
#include <string_view>

#include "models/playback.hpp"
#include "mpv/commands.hpp"
#include "mpv/controller.hpp"
#include "platform/error.hpp"

namespace dusklane::now_playing {

// None or a blank text gives none; a text holding a NUL byte fails.
Result<std::optional<std::string>> optional_cstring(const std::optional<std::string>& text);

// Checks the texts that would reach the player (nothing when the title is
// blank).
Status update_metadata(const NowPlayingMetadata& metadata);

// The image of a "data:<type>;base64,<payload>" URL; none when there is no
// base64 marker or the payload is not canonical base64.
std::optional<mpv::CoverImage> artwork_bytes_from_data_url(std::string_view data_url);

// The commands.
TextResult<void> update_now_playing_metadata(mpv::PlayerLock& player, const NowPlayingMetadata& metadata);
// Never fails.
TextResult<void> clear_now_playing_metadata(mpv::PlayerLock& player);
// Progress reports are read and dropped.
TextResult<void> update_now_playing_playback(const NowPlayingPlayback& playback);

}  // namespace dusklane::now_playing
