/*
 * Decides whether a picture answer may be shown: a header naming a type outside the list ends it,
 * otherwise the bytes decide.
 */
#include "server/picture_answers.hpp"

#include "media/image_data.hpp"
#include "platform/text.hpp"

namespace dusklane::server {

bool is_allowed_image_type(std::string_view content_type) {
  // Cutting at the semicolon comes before trimming, so "Image/PNG ; q=1" becomes "image/png".
  const std::string type = text::ascii_lower(text::trim(content_type.substr(0, content_type.find(';'))));
  return type == "image/png" || type == "image/jpeg" || type == "image/gif" || type == "image/webp" ||
         type == "image/bmp";
}

std::optional<std::string> backend_picture_data_url(const std::optional<std::string>& content_type,
                                                    std::string_view bytes) {
  if (content_type && !text::is_blank(*content_type) && !is_allowed_image_type(*content_type)) return std::nullopt;
  return media::image_data_url(bytes);
}

}  // namespace dusklane::server
