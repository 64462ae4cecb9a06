#pragma once

// Album and artist descriptions, artist pictures and track covers that a
// library source keeps of its own. A library server keeps them; a library of
// local folders keeps none, and the information commands then ask the public
// metadata services and the files. Like the library source, the catalogue is
// chosen per command from the settings as they are when it runs.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "models/info.hpp"
#include "platform/error.hpp"

namespace dusklane {

class LibraryCatalog {
 public:
  virtual ~LibraryCatalog() = default;

  // The catalogue's description of the album; none when it has none.
  virtual Result<std::optional<AlbumInfo>> album_info(std::string_view album,
                                                      const std::optional<std::string>& artist) = 0;
  // Asks the catalogue to look the album's description up again.
  virtual Status refresh_album_info(std::string_view album, const std::optional<std::string>& artist) = 0;

  virtual Result<std::optional<ArtistInfo>> artist_info(std::string_view name) = 0;
  virtual Status refresh_artist_info(std::string_view name) = 0;

  // The artist's picture as the page may be handed it; none when the
  // catalogue has none.
  virtual Result<std::optional<ArtistImage>> artist_image(std::string_view name) = 0;
  virtual Status refresh_artist_image(std::string_view name) = 0;
  // The user's own picture, from the file at `path`, or dropped again for
  // the automatic one; each answers the picture the catalogue then has.
  virtual Result<std::optional<ArtistImage>> upload_artist_image(std::string_view name, const std::string& path) = 0;
  virtual Result<std::optional<ArtistImage>> restore_artist_image(std::string_view name) = 0;

  // The cover of one of the catalogue's own tracks; none when it has none.
  virtual Result<std::optional<CoverArt>> track_cover(std::string_view reference) = 0;
};

// Chooses the catalogue for one command: none where the library source keeps
// none. A failure is the text the command answers.
using CatalogChoice = std::function<TextResult<std::unique_ptr<LibraryCatalog>>()>;

}  // namespace dusklane
