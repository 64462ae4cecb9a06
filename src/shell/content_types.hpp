#pragma once

#include <string_view>

namespace dusklane::shell {

// The content type served for a file name, chosen by its extension
// (ASCII case-insensitive). Unknown extensions are served as bytes.
std::string_view content_type_for_path(std::string_view path);

}  // namespace dusklane::shell
