#pragma once

// Content types of files that pass between the server and the disk: the
// extension of an offline copy from its download's Content-Type, and the
// content type of a picture the user chose for an artist from its name.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace dusklane::server {

// "mp3" for "Audio/MPEG; charset=binary"; none for a type outside the known
// audio types (the caller then names the file ".audio").
std::optional<std::string> extension_from_content_type(std::optional<std::string_view> content_type);

// "image/jpeg" for ".../Band.JPG"; none for any other than JPEG, PNG, GIF,
// BMP and WebP names, and for names without an extension (".png").
std::optional<std::string> content_type_from_image_path(const std::filesystem::path& path);

}  // namespace dusklane::server
