#pragma once

// Which server album an album edit means. The program names an album by its
// title and album artist and its tracks by server references; the server
// names it by its own id. Only the tracks make the choice safe: titles
// repeat (two "Greatest Hits" of one artist), so an edit goes to the album
// that holds one of the listed tracks, and without listed tracks only to a
// title that is unique. Anything else is refused rather than guessed.

#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/error.hpp"
#include "server/edit_target.hpp"
#include "server/library_records.hpp"

namespace dusklane::server {

// The server ids of the references that are "tessan-track:<id>" with a
// non-blank id (kept untrimmed); anything else is skipped.
std::unordered_set<std::string> collect_backend_track_id_set(const std::vector<std::string>& references);

// The album's title (the first of "name", "title", "album" present, else "")
// equals `title`, both trimmed, ASCII letters compared without case; and when
// `artist` is given and not blank, the album's artist equals it likewise.
bool album_matches(const RawSubsonicAlbum& album, std::string_view title, const std::optional<std::string>& artist);

// GET /api/albums, then GET /api/album/{id} of each match in the server's
// order until one holds a listed track. Fails with "Album not found in Tessan
// backend" when no album matches the title and artist, and with a text naming
// the album when the tracks are in none of the matches, or when no tracks are
// listed and several albums match.
Result<RawSubsonicAlbum> select_backend_album(const EditTarget& target, std::string_view title,
                                              const std::optional<std::string>& artist,
                                              const std::vector<std::string>& references);

}  // namespace dusklane::server
