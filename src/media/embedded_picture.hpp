#pragma once

// The first picture in an audio file's tags.

#include <optional>
#include <string>

namespace dusklane::media {

// The bytes of the first picture of the file's main tag: the tag of the
// kind its format mainly uses, else the first tag it has. The file's kind
// is judged by its extension, as the library scan does. None when the file
// cannot be read, or that tag holds no picture.
std::optional<std::string> first_embedded_picture(const std::string& path);

}  // namespace dusklane::media
