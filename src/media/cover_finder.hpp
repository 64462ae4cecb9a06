#pragma once

// The cover of an audio file on disk: a picture file beside it, else the
// first picture in its tags.

#include <optional>
#include <string>

#include "models/info.hpp"
#include "platform/error.hpp"

namespace dusklane::media {

// Sidecar names, by priority: stem first ("cover", "folder", "front",
// "album", "albumart", "artwork"), then extension ("jpg", "jpeg", "png",
// "webp"), letter case ignored; then directory order. A sidecar that is no
// picture the page may be handed (see image_data.hpp) is passed over.
// Source "sidecar" or "embedded"; none when neither gives a picture. Fails
// only when the folder cannot be listed or the chosen sidecar cannot be read.
Result<std::optional<CoverArt>> find_cover_for(const std::string& audio_path);

}  // namespace dusklane::media
