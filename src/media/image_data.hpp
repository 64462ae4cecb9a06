#pragma once

// Pictures handed to the page as data URLs. The page is told the type the
// picture's own bytes show, from a short list of formats the web view draws
// without scripts (PNG, JPEG, GIF, WebP, BMP); a type named by a tag, a file
// name, a stored row or a server header is never passed on. Anything else,
// or a picture over kMaxImageBytes, is not shown.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace dusklane::media {

// The largest picture handed to the page (its data URL is a third larger).
inline constexpr std::size_t kMaxImageBytes = 16 * 1024 * 1024;

// "image/png", "image/jpeg", "image/gif", "image/webp" or "image/bmp" by the
// bytes' signature; none for anything else.
std::optional<std::string_view> sniff_image_type(std::string_view bytes);

// "data:{type};base64,{bytes}" with the sniffed type; none when the bytes are
// no allowed picture or are larger than kMaxImageBytes.
std::optional<std::string> image_data_url(std::string_view bytes);

// The parts of a base64 data URL: "data:" (lower case) at the start, a
// header up to the first comma that contains ";base64" in any case, a type
// (the header text up to its first ";") that is not blank, and a payload of
// canonical standard base64.
struct DecodedDataUrl {
  std::string content_type;  // as written in the header
  std::string bytes;
};
std::optional<DecodedDataUrl> decode_data_url(std::string_view data_url);

}  // namespace dusklane::media
