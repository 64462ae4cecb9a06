#pragma once

// The user's own picture for an artist: uploaded to the library server as a
// manual picture, or dropped again so the server shows its automatic one.
// Both then fetch the picture the server now serves.
//
// A chosen file is judged before it is read whole or sent: it must be a
// regular file of 1 byte to 12 MiB named as a JPEG, PNG, WebP, GIF or BMP
// picture, and its bytes must then be one of those pictures.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "models/info.hpp"
#include "models/settings.hpp"
#include "platform/error.hpp"

namespace dusklane::server {

inline constexpr std::uint64_t kMaxArtistUploadBytes = 12 * 1024 * 1024;

// The picture file checked and read: its bytes and the type they show.
struct ArtistUpload {
  std::string bytes;
  std::string content_type;
};
Result<ArtistUpload> read_artist_upload(const std::string& path);

// The server's address is checked before the file is read.
Result<std::optional<ArtistImage>> upload_artist_image(const AppSettings& settings, std::string_view name,
                                                       const std::string& path);
Result<std::optional<ArtistImage>> restore_artist_image(const AppSettings& settings, std::string_view name);

}  // namespace dusklane::server
