/*
 * Both lookups reduce their input to a lower-case key and scan a small constant table for it, so
 * an unknown type or name gives an empty optional rather than an error. One takes the part of a
 * Content-Type before its parameters, the other the text after the last dot of a file name.
 */
#include "server/content_types.hpp"

#include <array>
#include <utility>

#include "platform/text.hpp"

namespace dusklane::server {
namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 11> kAudioExtensions{{
    {"audio/mpeg", "mp3"},
    {"audio/mp4", "m4a"},
    {"audio/aac", "aac"},
    {"audio/ogg", "ogg"},
    {"audio/opus", "opus"},
    {"audio/wav", "wav"},
    {"audio/x-wav", "wav"},
    {"audio/aiff", "aiff"},
    {"audio/x-aiff", "aiff"},
    {"audio/flac", "flac"},
    {"audio/x-flac", "flac"},
}};

constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kImageTypes{{
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"png", "image/png"},
    {"gif", "image/gif"},
    {"bmp", "image/bmp"},
    {"webp", "image/webp"},
}};

// Compares exactly, so callers must pass a key already trimmed and in lower case, as the tables
// are written.
template <std::size_t N>
std::optional<std::string> look_up(const std::array<std::pair<std::string_view, std::string_view>, N>& table,
                                   std::string_view key) {
  for (const auto& [from, to] : table) {
    if (from == key) return std::string(to);
  }
  return std::nullopt;
}

// The text after the last "." of the path's last component; none when the
// component has no "." or only a leading one.
std::optional<std::string_view> extension_of(std::string_view path) {
  while (path.size() > 1 && path.ends_with('/')) path.remove_suffix(1);
  // Without a "/" rfind gives npos, and npos + 1 wraps to 0, so the whole path is the name.
  const std::string_view name = path.substr(path.rfind('/') + 1);
  if (name.empty() || name == "..") return std::nullopt;
  // "live.tar.PNG" yields "PNG"; "band." yields an empty extension, which no table entry matches.
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return name.substr(dot + 1);
}

}  // namespace

std::optional<std::string> extension_from_content_type(std::optional<std::string_view> content_type) {
  if (!content_type) return std::nullopt;
  // With no ";" find gives npos, and substr then keeps the whole header value.
  const std::string essence = text::ascii_lower(text::trim(content_type->substr(0, content_type->find(';'))));
  return look_up(kAudioExtensions, essence);
}

std::optional<std::string> content_type_from_image_path(const std::filesystem::path& path) {
  const auto extension = extension_of(path.native());
  if (!extension || !text::is_valid_utf8(*extension)) return std::nullopt;
  return look_up(kImageTypes, text::ascii_lower(text::trim(*extension)));
}

}  // namespace dusklane::server
