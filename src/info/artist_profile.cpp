/*
 * Turns an artist's name into a MusicBrainz profile and follows its links to Wikipedia, Wikidata
 * and Commons. lookup_profile searches, lets pick_artist_id choose a hit, then fetches that artist
 * for its gender and relations. The relations are what the other steps feed on: they give a
 * Wikipedia article directly, or a Wikidata id whose entity names one. The remaining functions
 * build addresses or read fields without sending anything. A failed request comes back as an
 * error, while a missing link or field is an empty result.
 */
#include "info/artist_profile.hpp"

#include <unicode/uchar.h>

#include <tuple>

#include "info/candidates.hpp"
#include "info/services/musicbrainz_gate.hpp"
#include "json/record.hpp"
#include "platform/text.hpp"

namespace dusklane::info {
namespace {

using Kind = json::Value::Kind;

// Each set holds the error texts for a request that fails, a status outside 2xx and an answer that
// cannot be read, in that order.
constexpr RequestTexts kSearchTexts{"musicbrainz search failed", "musicbrainz search returned non-2xx",
                                    "musicbrainz search response invalid"};
constexpr RequestTexts kLookupTexts{"musicbrainz lookup failed", "musicbrainz lookup returned non-2xx",
                                    "musicbrainz lookup response invalid"};
constexpr RequestTexts kSummaryTexts{"wikipedia summary fetch failed", "wikipedia summary returned non-2xx",
                                     "wikipedia summary invalid"};
constexpr RequestTexts kWikidataTexts{"wikidata lookup failed", "wikidata lookup returned non-2xx",
                                      "wikidata response invalid"};

// A member of another type, null included, counts as missing, so callers need no type checks of
// their own.
std::optional<std::string> text_member(const json::Value& object, std::string_view key) {
  const json::Value* at = object.find(key);
  if (!at || at->kind() != Kind::string) return std::nullopt;
  return at->as_string();
}

// Lower is better. A type not listed gets 4, ahead of "character" at 5 and of a hit with no type
// at 6.
unsigned type_rank(const json::Value& hit) {
  const std::optional<std::string> type = text_member(hit, "type");
  if (!type) return 6;
  const std::string lower = text::ascii_lower(*type);
  if (lower == "person") return 0;
  if (lower == "group") return 1;
  if (lower == "orchestra") return 2;
  if (lower == "choir") return 3;
  if (lower == "character") return 5;
  return 4;
}

// Returns the first link of this type that has an address; one without it is skipped and does not
// end the search. A relation with no type compares unequal and is skipped too.
std::optional<std::string> resource_of(const std::vector<json::Value>& relations, std::string_view type) {
  for (const json::Value& relation : relations) {
    if (text_member(relation, "type") != type) continue;
    if (std::optional<std::string> resource = json_text_at(relation, {"url", "resource"})) return resource;
  }
  return std::nullopt;
}

// Wikipedia paths write spaces as underscores. This has to happen before encoding, which would
// otherwise escape the spaces.
std::string underscored(std::string_view title) {
  std::string out(title);
  for (char& c : out) {
    if (c == ' ') c = '_';
  }
  return out;
}

}  // namespace

// Case and surrounding space do not matter. An unknown value gives none, so a new MusicBrainz term
// shows as no gender and not as a wrong one.
std::optional<ArtistGender> gender_from_musicbrainz(std::string_view value) {
  const std::string lower = text::ascii_lower(text::trim(value));
  if (lower == "female") return ArtistGender::female;
  if (lower == "male") return ArtistGender::male;
  if (lower == "non-binary" || lower == "non binary") return ArtistGender::non_binary;
  if (lower == "other") return ArtistGender::other;
  if (lower == "not applicable" || lower == "not_applicable") return ArtistGender::not_applicable;
  return std::nullopt;
}

// Makes names comparable by keeping letters and digits, lowercased, and turning each run of other
// characters into one space. "AC/DC" becomes "ac dc", and so does " ac - dc! ". The space is added
// only when another letter or digit follows, so none is left at either end.
std::string normalized_artist_name(std::string_view name) {
  std::string out;
  bool gap = false;
  for (char32_t c : text::to_code_points(name)) {
    if (u_isalnum(static_cast<UChar32>(c))) {
      if (gap && !out.empty()) out += ' ';
      gap = false;
      std::string one;
      text::append_utf8(one, c);
      out += text::to_lower_each_char(one);
    } else {
      gap = true;
    }
  }
  return std::string(text::trim(out));
}

std::optional<std::string> pick_artist_id(const std::vector<json::Value>& hits, std::string_view name) {
  const std::string wanted = normalized_artist_name(name);
  // A name made only of signs, such as "!!!", normalises to nothing. Without this stop it would
  // equal any other name made of signs.
  if (wanted.empty()) return std::nullopt;
  auto matches = [&](const std::optional<std::string>& text) {
    return text && normalized_artist_name(*text) == wanted;
  };
  std::optional<std::tuple<bool, bool, int, std::int64_t>> best;
  std::optional<std::string> best_id;
  for (const json::Value& hit : hits) {
    const std::optional<std::string> id = text_member(hit, "id");
    if (!id || !is_musicbrainz_id(*id)) continue;
    const json::Value* score = hit.find("score");
    if (!score || !score->is_integer()) continue;
    // The sign is tested before as_u64 reads the value, and the upper bound keeps the later cast
    // to a signed number from overflowing. Scores under 75 take no part, even with an exact name.
    if (score->kind() == Kind::negative_integer || score->as_u64() < 75 ||
        score->as_u64() > static_cast<std::uint64_t>(INT64_MAX)) {
      continue;
    }
    const bool name_match = matches(text_member(hit, "name"));
    // The sort name counts as an alias, so "Bowie, David" can match a search written that way. The
    // alias list is walked only when the sort name differs.
    bool alias_match = matches(text_member(hit, "sort-name"));
    if (!alias_match) {
      if (const json::Value* aliases = hit.find("aliases"); aliases && aliases->kind() == Kind::array) {
        for (const json::Value& alias : aliases->as_array()) {
          if (matches(text_member(alias, "name"))) {
            alias_match = true;
            break;
          }
        }
      }
    }
    if (!name_match && !alias_match) continue;
    // Compared from left to right: name match, alias match, type, score. The rank is negated so
    // that a better type is larger: a person (0) scoring 80 beats a group (-1) scoring 100 when
    // the matches are equal, and the score decides only between hits alike in everything else.
    const std::tuple<bool, bool, int, std::int64_t> key{name_match, alias_match, -static_cast<int>(type_rank(hit)),
                                                        static_cast<std::int64_t>(score->as_u64())};
    // Because of >=, the later of two equal hits wins.
    if (!best || key >= *best) {
      best = key;
      best_id = id;
    }
  }
  return best_id;
}

// The MusicBrainz requests of this class go through here. The pass looks unused but must stay a
// named variable: it is held until the fetch has returned.
Result<json::Value> ArtistServices::musicbrainz(const std::string& url, const RequestTexts& texts) const {
  const MusicBrainzPass pass = musicbrainz_pass();
  return fetch_service_json(client_, url, texts);
}

Result<std::optional<ArtistProfileLookup>> ArtistServices::lookup_profile(std::string_view name) const {
  const std::string_view trimmed = text::trim(name);
  if (trimmed.empty()) return std::optional<ArtistProfileLookup>();
  std::optional<std::string> id;
  // Candidates are tried in order until one yields an id, each costing a request. Hits are
  // compared with the candidate that was searched, not with the full name, or a part of a
  // collaboration could not match.
  for (const std::string& candidate : collaboration_artist_candidates(trimmed)) {
    const json::Value answer = TRY(musicbrainz(endpoints_.musicbrainz + "/ws/2/artist/?query=" +
                                                   encode_component("artist:" + quoted_search_phrase(candidate)) +
                                                   "&fmt=json&limit=10",
                                               kSearchTexts));
    const json::Value* artists = answer.find("artists");
    // An answer without an artists array counts as no hits, and the next candidate gets its turn.
    id = pick_artist_id(artists && artists->kind() == Kind::array ? artists->as_array() : std::vector<json::Value>(),
                        candidate);
    if (id) break;
  }
  if (!id) return std::optional<ArtistProfileLookup>();
  // The second request is needed for the links: inc=url-rels asks MusicBrainz to include the
  // relations to web addresses.
  const json::Value artist = TRY(musicbrainz(
      endpoints_.musicbrainz + "/ws/2/artist/" + encode_component(*id) + "?inc=url-rels&fmt=json", kLookupTexts));
  ArtistProfileLookup profile;
  // Missing relations or gender leave that part empty; the profile is still returned, since the
  // artist was found.
  if (const json::Value* relations = artist.find("relations"); relations && relations->kind() == Kind::array) {
    profile.relations = relations->as_array();
  }
  if (const std::optional<std::string> gender = text_member(artist, "gender")) {
    profile.gender = gender_from_musicbrainz(*gender);
  }
  return std::optional<ArtistProfileLookup>(std::move(profile));
}

Result<json::Value> ArtistServices::wikipedia_summary(const WikipediaArticle& article) const {
  return fetch_service_json(
      client_, wikipedia_summary_url(wikipedia_origin(endpoints_, article.language), article.title), kSummaryTexts);
}

Result<std::optional<WikipediaArticle>> ArtistServices::wikipedia_article(
    const std::vector<json::Value>& relations) const {
  // A Wikipedia link settles the matter: Wikidata is not asked, whatever the address yields.
  if (const std::optional<std::string> wikipedia = resource_of(relations, "wikipedia")) {
    return std::optional<WikipediaArticle>(wikipedia_article_from_url(*wikipedia));
  }
  const std::optional<std::string> qid = wikidata_qid_from_relations(relations);
  if (!qid) return std::optional<WikipediaArticle>();
  const std::optional<json::Value> entity = TRY(wikidata_entity(*qid));
  if (!entity) return std::optional<WikipediaArticle>();
  // Only the English sitelink is read, which is why the language below is fixed to "en". An item
  // without an English article gives none.
  std::optional<std::string> title = json_text_at(*entity, {"entities", *qid, "sitelinks", "enwiki", "title"});
  if (!title) return std::optional<WikipediaArticle>();
  return std::optional<WikipediaArticle>(WikipediaArticle{"en", std::move(*title)});
}

Result<std::optional<json::Value>> ArtistServices::wikidata_entity(std::string_view qid) const {
  // The id is cut from the end of a link and may be anything, so it is checked before it goes into
  // a request. A malformed one is an empty result, not an error.
  if (!is_wikidata_id(qid)) return std::optional<json::Value>();
  return std::optional<json::Value>(TRY(fetch_service_json(
      client_, endpoints_.wikidata + "/wiki/Special:EntityData/" + encode_component(qid) + ".json", kWikidataTexts)));
}

std::string ArtistServices::wikipedia_page_url(const WikipediaArticle& article) const {
  return wikipedia_origin(endpoints_, article.language) + "/wiki/" + encode_component(underscored(article.title));
}

std::optional<std::string> ArtistServices::commons_thumbnail_from_page(std::string_view page) const {
  constexpr std::string_view kFile = "/wiki/File:";
  // Only the part after "File:" is used, and the address is rebuilt on the Commons endpoint:
  // "/wiki/File:Abba.jpg" becomes "/wiki/Special:FilePath/Abba.jpg?width=480". Encoding it again
  // would turn a "%20" into "%2520".
  if (const std::size_t at = page.find(kFile); at != std::string_view::npos) {
    // The file part is taken as the page wrote it, already encoded.
    return endpoints_.commons + "/wiki/Special:FilePath/" + std::string(page.substr(at + kFile.size())) + "?width=480";
  }
  // Another address on Commons is passed on unchanged. The added slash keeps a longer host name
  // that merely begins the same from matching.
  if (page.starts_with(endpoints_.commons + "/")) return std::string(page);
  return std::nullopt;
}

// Takes a plain file name, as Wikidata stores it, and so encodes it, unlike
// commons_thumbnail_from_page.
std::string ArtistServices::commons_file_url(std::string_view file_name) const {
  return endpoints_.commons + "/wiki/Special:FilePath/" + encode_component(file_name) + "?width=480";
}

std::optional<std::string> wikidata_qid_from_relations(const std::vector<json::Value>& relations) {
  const std::optional<std::string> resource = resource_of(relations, "wikidata");
  if (!resource) return std::nullopt;
  // Takes what follows the last slash: "/wiki/Q42" gives "Q42". Without a slash, rfind returns
  // npos, adding 1 wraps to 0 and the whole text is kept. wikidata_entity checks the form later.
  return resource->substr(resource->rfind('/') + 1);
}

std::optional<std::string> wikipedia_image_url(const json::Value& summary) {
  // The smaller thumbnail is preferred; the original image serves only when there is none.
  if (std::optional<std::string> thumbnail = json_text_at(summary, {"thumbnail", "source"})) return thumbnail;
  return json_text_at(summary, {"originalimage", "source"});
}

bool is_wikipedia_disambiguation(const json::Value& summary) {
  const std::optional<std::string> type = text_member(summary, "type");
  return type && text::ascii_iequals(*type, "disambiguation");
}

// The order is the order of trial: the linked article, then the English article named like the
// artist. For "Queen" linked to "Queen (band)" both are listed; a linked title equal to the name,
// ASCII case aside, stands alone. The list is never empty, which fetch_artist_image relies on.
std::vector<WikipediaArticle> wikipedia_candidates(const std::optional<WikipediaArticle>& linked,
                                                   std::string_view name) {
  std::vector<WikipediaArticle> titles;
  if (linked) titles.push_back(*linked);
  if (!linked || !text::ascii_iequals(linked->title, name)) titles.push_back(WikipediaArticle{"en", std::string(name)});
  return titles;
}

}  // namespace dusklane::info
