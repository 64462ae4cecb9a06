#include "media/image_data.hpp"

#include "platform/encoding.hpp"
#include "platform/text.hpp"

namespace dusklane::media {

std::optional<std::string_view> sniff_image_type(std::string_view bytes) {
  const auto starts = [&](std::string_view signature) { return bytes.starts_with(signature); };
  if (starts("\x89PNG\r\n\x1a\n")) return "image/png";
  if (starts("\xff\xd8\xff")) return "image/jpeg";
  if (starts("GIF87a") || starts("GIF89a")) return "image/gif";
  if (bytes.size() >= 12 && starts("RIFF") && bytes.substr(8, 4) == "WEBP") return "image/webp";
  // "BM", then the file size and two reserved words; the pixel offset and a
  // header size follow, so a short text that happens to begin with "BM" is
  // not taken for a picture.
  if (bytes.size() >= 26 && starts("BM")) return "image/bmp";
  return std::nullopt;
}

std::optional<std::string> image_data_url(std::string_view bytes) {
  if (bytes.size() > kMaxImageBytes) return std::nullopt;
  const std::optional<std::string_view> type = sniff_image_type(bytes);
  if (!type) return std::nullopt;
  std::string url = "data:";
  url += *type;
  url += ";base64,";
  url += encoding::base64_encode(bytes);
  return url;
}

std::optional<DecodedDataUrl> decode_data_url(std::string_view data_url) {
  const std::size_t comma = data_url.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  const std::string_view header = data_url.substr(0, comma);
  if (!header.starts_with("data:")) return std::nullopt;
  const std::string_view after_scheme = header.substr(5);
  const std::string_view type = after_scheme.substr(0, after_scheme.find(';'));
  if (text::is_blank(type)) return std::nullopt;
  if (text::ascii_lower(header).find(";base64") == std::string::npos) return std::nullopt;
  std::optional<std::string> bytes = encoding::base64_decode(data_url.substr(comma + 1));
  if (!bytes) return std::nullopt;
  return DecodedDataUrl{std::string(type), std::move(*bytes)};
}

}  // namespace dusklane::media
