#pragma once

// Album genre and source-tag edits in server mode. The page's answer comes
// from the cached server library with the edit applied; the server gets the
// edit afterwards (album_writeback.hpp), sent to the album that
// album_selection.hpp picks.

#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "models/bootstrap.hpp"
#include "models/enums.hpp"
#include "models/settings.hpp"
#include "platform/error.hpp"
#include "server/edit_target.hpp"

namespace dusklane::server {

// What one album edit changes: the genre (the page's text, trimmed for the
// cached tracks and sent to the server as given) or the source-tag keys.
struct AlbumEdit {
  std::string album;
  std::optional<std::string> album_artist;
  std::vector<std::string> references;
  MetadataEditMode mode = MetadataEditMode::tessan_only;
  struct Genre {
    std::optional<std::string> genre;
  };
  struct SourceTags {
    std::vector<std::string> keys;
  };
  std::variant<Genre, SourceTags> change;
};

// The cached library of the settings' server and user, carrying the current
// settings and the local session. Fails with "Dusklane Audio Library is still
// loading the backend library cache. ..." when there is none, "... cache is
// out of date. ..." when it belongs to another server or user.
Result<BootstrapPayload> load_cached_library_for_edit(const std::filesystem::path& db_path,
                                                      const AppSettings& settings);

// Shows the edit on the listed tracks: a genre (trimmed, none when blank)
// clears their primary genre; source tags set the vinyl flag from the
// "vinyl-rip" key. Fails with "No tracks were provided for this album edit"
// or "No cached tracks were found for this album edit".
Status apply_album_edit(TrackList& tracks, const AlbumEdit& edit);

// Selects the server album, then POST /api/albums/genre or
// /api/albums/source-tags with its id and the mode. No reload.
Status send_backend_album_edit(const EditTarget& target, const AlbumEdit& edit);

// "genre" or "source tags", for messages.
const char* album_edit_kind(const AlbumEdit& edit);

}  // namespace dusklane::server
