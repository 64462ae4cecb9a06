#pragma once

// Loading playlists for the library load, which evaluates playlist rules over
// the tracks it has just read instead of reading the library a second time,
// and for the export, which must not write.

#include <filesystem>
#include <vector>

#include "models/library.hpp"
#include "models/playlist.hpp"
#include "platform/error.hpp"

namespace dusklane::db {

enum class OrphanPrune {
  first,  // delete per-track rows of tracks that left the library, then read
  skip,   // read only: the export for the server changes nothing, or a look
          // made beside the library's read found nothing to delete
};

// load_playlists(), with rules evaluated over `library` (in library order)
// when it is given.
Result<std::vector<SavedPlaylist>> load_playlists_over(const std::filesystem::path& db_path, const TrackList* library,
                                                       OrphanPrune prune = OrphanPrune::first);

}  // namespace dusklane::db
