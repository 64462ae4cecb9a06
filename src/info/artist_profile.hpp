#pragma once

// Who an artist is in the public services: the MusicBrainz artist chosen for
// a name, with its links and gender, and the ways from those links to a
// Wikipedia summary, a Wikidata entity and a Commons picture address. Nothing
// here caches or decides the order in which sources are tried.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "info/services/endpoints.hpp"
#include "info/services/service_request.hpp"
#include "json/codec.hpp"
#include "json/value.hpp"
#include "models/enums.hpp"
#include "models/info.hpp"
#include "net/http/client.hpp"
#include "platform/error.hpp"

namespace dusklane::info {

// A MusicBrainz "gender" text ("Female", "non-binary", "Not applicable", ...).
std::optional<ArtistGender> gender_from_musicbrainz(std::string_view text);

// The comparison form of a name: letters and digits lower-cased, every run
// of anything else one blank, trimmed ("AC/DC" -> "ac dc").
std::string normalized_artist_name(std::string_view name);

// The best hit for the wanted name: a name match, then an alias match, then
// a person before a group and so on, then the higher score; later hits win
// ties. Hits under 75, without a MusicBrainz id, or matching neither way take
// no part.
std::optional<std::string> pick_artist_id(const std::vector<json::Value>& hits, std::string_view name);

struct ArtistProfileLookup {
  std::vector<json::Value> relations;
  std::optional<ArtistGender> gender;
};

// The articles that may describe an artist, in the order they are tried: the
// one its relations link to, then the English article of its name (unless
// that is the linked title, ASCII case aside).
std::vector<WikipediaArticle> wikipedia_candidates(const std::optional<WikipediaArticle>& linked,
                                                   std::string_view name);

// The requests of one artist lookup, all through one client.
class ArtistServices {
 public:
  ArtistServices(const ServiceEndpoints& endpoints, const net::http::Client& client)
      : endpoints_(endpoints), client_(client) {}

  // Searches each candidate of the name until one chooses an artist, then
  // looks that artist up. None when no candidate chooses one.
  Result<std::optional<ArtistProfileLookup>> lookup_profile(std::string_view name) const;

  Result<json::Value> wikipedia_summary(const WikipediaArticle& article) const;
  // The article a "wikipedia" relation names, else the English one a
  // "wikidata" relation's entity names.
  Result<std::optional<WikipediaArticle>> wikipedia_article(const std::vector<json::Value>& relations) const;
  // None for an id that is not "Q" and digits (nothing is sent).
  Result<std::optional<json::Value>> wikidata_entity(std::string_view qid) const;

  // The article's address on its own language's site.
  std::string wikipedia_page_url(const WikipediaArticle& article) const;
  // The picture address for a Commons page address, or none.
  std::optional<std::string> commons_thumbnail_from_page(std::string_view page) const;
  // The Commons file-path address of a file name (encoded as one component).
  std::string commons_file_url(std::string_view file_name) const;

 private:
  Result<json::Value> musicbrainz(const std::string& url, const RequestTexts& texts) const;

  const ServiceEndpoints& endpoints_;
  const net::http::Client& client_;
};

// The part after the last "/" of the first "wikidata" relation's address.
std::optional<std::string> wikidata_qid_from_relations(const std::vector<json::Value>& relations);
// "/thumbnail/source", else "/originalimage/source".
std::optional<std::string> wikipedia_image_url(const json::Value& summary);
bool is_wikipedia_disambiguation(const json::Value& summary);

}  // namespace dusklane::info
