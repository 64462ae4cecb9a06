/*
 * Resolves an album's title and artist to one server album in two stages. The name comparison
 * narrows the server's list to candidates, then the track ids taken from the references decide
 * between them, at the cost of one detail request per candidate tried. Without usable ids a single
 * candidate is accepted as it is.
 */
#include "server/album_selection.hpp"

#include "platform/text.hpp"
#include "server/routes.hpp"

namespace dusklane::server {
namespace {

bool same_trimmed_ascii(std::string_view a, std::string_view b) {
  return text::ascii_iequals(text::trim(a), text::trim(b));
}

// Used in failure messages only: title " Hits " with artist "Ann" gives "Hits" by "Ann", and a
// blank artist drops the second half.
std::string quoted_album(std::string_view title, const std::optional<std::string>& artist) {
  std::string named = "\"" + std::string(text::trim(title)) + "\"";
  if (artist && !text::is_blank(*artist)) named += " by \"" + std::string(text::trim(*artist)) + "\"";
  return named;
}

}  // namespace

std::unordered_set<std::string> collect_backend_track_id_set(const std::vector<std::string>& references) {
  const std::vector<std::string> ids = backend_track_ids_from_paths(references);
  return {ids.begin(), ids.end()};
}

bool album_matches(const RawSubsonicAlbum& album, std::string_view title, const std::optional<std::string>& artist) {
  // Because the last choice is a literal, the whole expression yields a temporary string, which
  // this reference keeps alive until the function returns.
  const std::string& album_title = album.name    ? *album.name
                                   : album.title ? *album.title
                                   : album.album ? *album.album
                                                 : "";
  if (!same_trimmed_ascii(album_title, title)) return false;
  if (!artist || text::is_blank(*artist)) return true;
  // An album that has no artist does not match once an artist was asked for.
  return album.artist && same_trimmed_ascii(*album.artist, *artist);
}

Result<RawSubsonicAlbum> select_backend_album(const EditTarget& target, std::string_view title,
                                              const std::optional<std::string>& artist,
                                              const std::vector<std::string>& references) {
  const std::unordered_set<std::string> ids = collect_backend_track_id_set(references);
  auto albums = TRY(net::http::get_json<std::vector<RawSubsonicAlbum>>(target.server(), routes::albums));
  // These pointers refer to elements of the list above, which must not grow or be reordered while
  // they are in use.
  std::vector<RawSubsonicAlbum*> matches;
  for (RawSubsonicAlbum& album : albums) {
    if (album_matches(album, title, artist)) matches.push_back(&album);
  }
  if (matches.empty()) return fail("Album not found in Tessan backend");
  // This also covers references that were given but held no server id, not just an empty list.
  if (ids.empty()) {
    if (matches.size() == 1) return std::move(*matches.front());
    return fail("Several Tessan backend albums are named " + quoted_album(title, artist) +
                "; edit the album from its tracks so the right one is changed");
  }
  // Even a single candidate is checked against the tracks when ids are known. A failed detail
  // request ends the whole selection instead of moving on to the next candidate.
  for (RawSubsonicAlbum* album : matches) {
    const std::string route = TRY(album_route(album->id));
    const auto detail = TRY(net::http::get_json<RawAlbumDetailPayload>(target.server(), route));
    for (const RawSubsonicTrack& song : detail.album.song) {
      // One shared track is enough, so the first candidate in server order that holds any listed
      // id wins.
      if (ids.contains(song.id)) return std::move(*album);
    }
  }
  return fail("No Tessan backend album named " + quoted_album(title, artist) + " holds the edited tracks");
}

}  // namespace dusklane::server
