#pragma once

// get_artist_info and refresh_artist_info: an artist's description, source
// page and gender, kept in the store's artist cache by the trimmed name
// (letter case kept). It comes from the library source's catalogue where it
// keeps one (a library server), else from MusicBrainz, Wikipedia and Wikidata.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "info/artist_profile.hpp"
#include "info/info_services.hpp"
#include "platform/error.hpp"

namespace dusklane::info {

// The local lookup: the MusicBrainz profile gives the gender and the links,
// a Wikipedia summary that is no disambiguation page the description (a
// summary that fails is reported on stderr and the next title tried), the
// English Wikidata description stands in when Wikipedia gives none.
Result<std::optional<ArtistInfo>> fetch_artist_info(const ArtistServices& services, std::string_view name);

TextResult<std::optional<ArtistInfo>> get_artist_info(const InfoServices& services,
                                                      const std::filesystem::path& db_path, const std::string& name);
TextResult<std::optional<ArtistInfo>> refresh_artist_info(const InfoServices& services,
                                                          const std::filesystem::path& db_path,
                                                          const std::string& name);

}  // namespace dusklane::info
