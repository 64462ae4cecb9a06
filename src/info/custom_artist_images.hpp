#pragma once

// The user's own picture for an artist, in server mode: uploaded to the
// library server as a manual picture, or dropped again so the server shows
// its automatic one. Both then fetch the picture the server now serves, keep
// it in the artist picture cache and answer it (null when it serves none).
//
// A chosen file is judged before it is read whole or sent: it must be a
// regular file of 1 byte to 12 MiB named as a JPEG, PNG, WebP, GIF or BMP
// picture, and its bytes must then be one of those pictures.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "info/info_services.hpp"
#include "models/info.hpp"
#include "platform/error.hpp"

namespace dusklane::info {

inline constexpr std::uint64_t kMaxArtistUploadBytes = 12 * 1024 * 1024;

// The picture file checked and read: its bytes and the type they show.
struct ArtistUpload {
  std::string bytes;
  std::string content_type;
};
Result<ArtistUpload> read_artist_upload(const std::string& path);

TextResult<std::optional<ArtistImage>> upload_custom_artist_image(const InfoServices& services,
                                                                  const std::filesystem::path& db_path,
                                                                  const std::string& name,
                                                                  const std::string& image_path);
TextResult<std::optional<ArtistImage>> restore_automatic_artist_image(const InfoServices& services,
                                                                      const std::filesystem::path& db_path,
                                                                      const std::string& name);

}  // namespace dusklane::info
