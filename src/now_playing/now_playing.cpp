/*
 * Passes the title and cover the page reports on to the player, and answers each command with
 * success or an error text. A metadata update first decodes the cover, then checks the texts, and
 * takes the player lock only if both the checks and preserve_artwork let it go on. A cover that
 * cannot be decoded counts as no cover, while a NUL byte in a checked text fails the command.
 */
#include "now_playing/now_playing.hpp"

#include "platform/encoding.hpp"
#include "platform/text.hpp"

namespace dusklane::now_playing {
namespace {

constexpr std::string_view kBase64Marker = ";base64,";

Status refuse_nul(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) return fail("Now Playing metadata cannot contain NUL bytes");
  return {};
}

}  // namespace

Result<std::optional<std::string>> optional_cstring(const std::optional<std::string>& text) {
  if (!text || text::is_blank(*text)) return std::optional<std::string>();
  TRY(refuse_nul(*text));
  return text;
}

Status update_metadata(const NowPlayingMetadata& metadata) {
  if (text::is_blank(metadata.title)) return {};
  TRY(refuse_nul(metadata.title));
  for (const auto* optional : {&metadata.artist, &metadata.album}) TRY(optional_cstring(*optional));
  return {};
}

std::optional<mpv::CoverImage> artwork_bytes_from_data_url(std::string_view data_url) {
  // For "data:image/png;base64,AAAA" the marker is found at 14, so the header is the first 14
  // characters and the payload starts at 14 + 8 = 22.
  const auto marker = data_url.find(kBase64Marker);
  if (marker == std::string_view::npos) return std::nullopt;
  const std::string_view header = data_url.substr(0, marker);
  auto bytes = encoding::base64_decode(data_url.substr(marker + kBase64Marker.size()));
  if (!bytes) return std::nullopt;
  // The header is compared as a whole, so any other one, even "data:image/png;charset=x", keeps
  // jpg.
  std::string extension = "jpg";
  if (text::ascii_iequals(header, "data:image/webp")) extension = "webp";
  if (text::ascii_iequals(header, "data:image/png")) extension = "png";
  return mpv::CoverImage{std::move(*bytes), std::move(extension)};
}

TextResult<void> update_now_playing_metadata(mpv::PlayerLock& player, const NowPlayingMetadata& metadata) {
  std::optional<mpv::CoverImage> image;
  if (metadata.artwork_data_url) image = artwork_bytes_from_data_url(*metadata.artwork_data_url);
  // Checked before preserve_artwork is looked at, so a NUL byte fails the command even when the
  // player would be left alone.
  if (auto valid = update_metadata(metadata); !valid) return std::unexpected(error_text(valid.error()));
  // The page has no cover yet: leave the player's title and cover alone.
  if (metadata.preserve_artwork) return {};
  auto guard = player.lock();
  if (!guard) return std::unexpected(std::string("Unable to acquire player state"));
  if (auto shown = (*guard)->set_now_playing_artwork(metadata.title, image); !shown) {
    return std::unexpected(error_text(shown.error()));
  }
  return {};
}

TextResult<void> clear_now_playing_metadata(mpv::PlayerLock& player) {
  if (auto guard = player.lock()) (void)(*guard)->clear_now_playing_artwork();
  return {};
}

TextResult<void> update_now_playing_playback(const NowPlayingPlayback&) { return {}; }

}  // namespace dusklane::now_playing
