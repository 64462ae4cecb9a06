#pragma once

// The upload of the desktop's own state to the library server: playlists,
// caches, primary genres, overrides, loudness, every track's favourite,
// rating and play counts, and the saved playback session, with the root
// mappings the server translates the local paths through.
//
// Building it only reads the local store: nothing is pruned or deleted.
// Override and loudness rows of tracks that have left the library stay in
// the store (a later rescan may bring the files back) but are not sent.

#include <filesystem>
#include <vector>

#include "models/backend.hpp"
#include "platform/error.hpp"

namespace dusklane::server {

// Fails with the first store read that fails; there is no partial upload.
Result<DesktopStateImportPayload> build_import_payload(const std::filesystem::path& db_path,
                                                       std::vector<RootPathMapping> mappings);

}  // namespace dusklane::server
