// Offline copies take their extension from the download's content type;
// chosen pictures their content type from the file name; server image
// addresses are resolved against the server origin.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "server/backend_url.hpp"
#include "server/content_types.hpp"

namespace dusklane::server {
namespace {

using Maybe = std::optional<std::string>;

// The type is what stands before the first semicolon, trimmed and compared without regard to case:
// "Audio/MPEG; charset=binary" gives "mp3". In ";audio/flac" that part is empty, so there is no
// extension. An unlisted type such as "audio/mp3" gives nothing rather than a guess.
TEST(ServerContentTypes, ChooseTheOfflineExtension) {
  const std::vector<std::pair<std::optional<std::string_view>, Maybe>> cases{
      {"audio/mpeg", "mp3"},       {"Audio/MPEG; charset=binary", "mp3"},
      {" audio/x-flac ", "flac"},  {"audio/flac", "flac"},
      {"audio/mp4", "m4a"},        {"audio/aac", "aac"},
      {"audio/ogg", "ogg"},        {"audio/opus", "opus"},
      {"audio/x-wav", "wav"},      {"audio/wav", "wav"},
      {"audio/AIFF", "aiff"},      {"audio/x-aiff", "aiff"},
      {"audio/mp3", std::nullopt}, {";audio/flac", std::nullopt},
      {"", std::nullopt},          {"   ", std::nullopt},
      {"video/mp4", std::nullopt}, {std::nullopt, std::nullopt},
  };
  for (const auto& [type, extension] : cases) {
    EXPECT_EQ(extension_from_content_type(type), extension) << type.value_or("(none)");
  }
}

// The last dot of the last path component decides: "archive.tar.png" is a PNG, while the dot in
// "pictures.png/band" belongs to a directory. A trailing slash or blank is ignored. ".png" is a
// name without an extension, and the byte 0xFF, which is never valid in UTF-8, makes the extension
// match nothing.
TEST(ServerContentTypes, NameThePictureType) {
  const std::vector<std::pair<std::string, Maybe>> cases{
      {"/home/u/Pictures/Band.JPG", "image/jpeg"},
      {"/home/u/Pictures/band.jpeg ", "image/jpeg"},
      {"/home/u/Pictures/band.png", "image/png"},
      {"/home/u/Pictures/band.Gif", "image/gif"},
      {"/home/u/Pictures/band.bmp", "image/bmp"},
      {"/home/u/Pictures/band.webp", "image/webp"},
      {"/home/u/Pictures/archive.tar.png", "image/png"},
      {"/home/u/Pictures/band.png/", "image/png"},
      {"/home/u/Pictures/band.tiff", std::nullopt},
      {"/home/u/Pictures/.png", std::nullopt},
      {"/home/u/Pictures/band", std::nullopt},
      {"/home/u/Pictures/band.", std::nullopt},
      {"/home/u/pictures.png/band", std::nullopt},
      {"/home/u/Pictures/band.\xFFpng", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [path, type] : cases) EXPECT_EQ(content_type_from_image_path(path), type) << path;
}

// A "//host" address takes only the scheme from the origin, and a bare query gets the root path.
// Addresses with their own scheme come back untouched, inner blank included.
TEST(AssetUrls, ResolveAgainstTheServerOrigin) {
  const std::string origin = "https://music.example.com:8443";
  const std::vector<std::pair<std::string, std::string>> cases{
      {"  /api/artist-images/7.jpg ", origin + "/api/artist-images/7.jpg"},
      {"covers/7.jpg", origin + "/covers/7.jpg"},
      {"?size=2", origin + "/?size=2"},
      {"//cdn.example/a.jpg", "https://cdn.example/a.jpg"},
      {"HTTPS://CDN.example/a b.jpg", "HTTPS://CDN.example/a b.jpg"},
      {"data:image/png;base64,AAAA", "data:image/png;base64,AAAA"},
      {"   ", ""},
  };
  for (const auto& [asset, resolved] : cases) EXPECT_EQ(resolve_backend_asset_url(origin, asset), resolved) << asset;
  // With an unusable origin the asset is still trimmed but otherwise returned as given.
  EXPECT_EQ(resolve_backend_asset_url("not an origin", " covers/7.jpg "), "covers/7.jpg");
}

}  // namespace
}  // namespace dusklane::server
