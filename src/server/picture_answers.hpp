#pragma once

// Pictures the library server answers with. The answer's Content-Type, when
// it names one, must be a type the view draws; the bytes must be such a
// picture too, and the data URL is typed by the bytes, never by the header.

#include <optional>
#include <string>
#include <string_view>

namespace dusklane::server {

// "image/png", "image/jpeg", "image/gif", "image/webp" or "image/bmp",
// parameters and letter case aside.
bool is_allowed_image_type(std::string_view content_type);

// The data URL of the answer's picture; none when the header names another
// type or the bytes are no allowed picture (or over kMaxImageBytes). A blank
// header counts as none.
std::optional<std::string> backend_picture_data_url(const std::optional<std::string>& content_type,
                                                    std::string_view bytes);

}  // namespace dusklane::server
