/*
 * Finds a description for an album in public services. Title candidates are tried in turn: a
 * MusicBrainz search picks a release group, whose link relations lead to a Wikipedia article,
 * directly or by way of Wikidata, and the article's summary becomes the description. Where there
 * is no article or its summary is empty, a sentence is built from the search hit itself. A failed
 * request ends the whole lookup with its error, while an unsuitable answer only moves it on to the
 * next query, title or fallback.
 */
#include "info/album_lookup.hpp"

#include <tuple>

#include "info/candidates.hpp"
#include "info/services/musicbrainz_gate.hpp"
#include "info/services/service_request.hpp"
#include "platform/text.hpp"

namespace dusklane::info {
namespace {

using Kind = json::Value::Kind;

constexpr RequestTexts kSearchTexts{"MusicBrainz release-group search failed",
                                    "MusicBrainz release-group search non-2xx",
                                    "MusicBrainz release-group search invalid JSON"};
constexpr RequestTexts kLookupTexts{"MusicBrainz release-group lookup failed",
                                    "MusicBrainz release-group lookup non-2xx",
                                    "MusicBrainz release-group lookup invalid JSON"};
constexpr RequestTexts kWikidataTexts{"Wikidata lookup failed", "Wikidata non-2xx", "Wikidata invalid JSON"};
constexpr RequestTexts kSummaryTexts{"Wikipedia summary fetch failed", "Wikipedia summary non-2xx",
                                     "Wikipedia summary invalid JSON"};

// array_under returns a reference, so its empty answer needs an object that outlives the call.
const std::vector<json::Value> kNoValues;

// The result points into `document` or to kNoValues, so the document must stay alive while the
// array is used.
const std::vector<json::Value>& array_under(const json::Value& document, std::string_view key) {
  const json::Value* at = document.find(key);
  return at && at->kind() == Kind::array ? at->as_array() : kNoValues;
}

std::optional<std::string> text_member(const json::Value& object, std::string_view key) {
  const json::Value* at = object.find(key);
  if (!at || at->kind() != Kind::string) return std::nullopt;
  return at->as_string();
}

// Lower ranks are preferred by pick_release_group_id. A type outside the list ranks 7, and a group
// without any type comes last with 8.
int type_rank(const json::Value& group) {
  const std::optional<std::string> type = text_member(group, "primary-type");
  if (!type) return 8;
  const std::string lower = text::ascii_lower(*type);
  constexpr std::string_view ranked[] = {"album", "ep", "soundtrack", "compilation", "live", "remix", "single"};
  for (int rank = 0; rank < 7; ++rank) {
    if (lower == ranked[rank]) return rank;
  }
  return 7;
}

// Goes from narrow to broad: one query per artist candidate, then the title alone. Two artists
// give three queries, and no artists leave just the last.
std::vector<std::string> search_queries(const std::string& title, const std::vector<std::string>& artists) {
  std::vector<std::string> queries;
  for (const std::string& artist : artists) {
    queries.push_back("releasegroup:" + quoted_search_phrase(title) + " AND artist:" + quoted_search_phrase(artist));
  }
  queries.push_back("releasegroup:" + quoted_search_phrase(title));
  return queries;
}

// The secondary type "live" alters the word for albums, EPs, singles and unlisted types;
// soundtracks and compilations keep theirs.
std::string_view kind_word(const json::Value& group) {
  const std::string type = text::ascii_lower(text_member(group, "primary-type").value_or(""));
  bool live = false;
  for (const json::Value& secondary : array_under(group, "secondary-types")) {
    if (secondary.kind() == Kind::string && text::ascii_lower(secondary.as_string()) == "live") live = true;
  }
  if (type == "album") return live ? "live album" : "album";
  if (type == "ep") return live ? "live EP" : "EP";
  if (type == "single") return live ? "live single" : "single";
  if (type == "soundtrack") return "soundtrack";
  if (type == "compilation") return "compilation";
  return live ? "live release" : "release";
}

// Joins the credited names with their join phrases, so "A" with the phrase " & " followed by "B"
// gives "A & B". The name on the credit goes before the artist's own. One entry without either
// name voids the whole text, as a partial credit would mislead.
std::optional<std::string> credit_text(const json::Value& group) {
  const json::Value* credits = group.find("artist-credit");
  if (!credits || credits->kind() != Kind::array) return std::nullopt;
  std::string joined;
  for (const json::Value& credit : credits->as_array()) {
    std::optional<std::string> name = text_member(credit, "name");
    if (!name) {
      if (const json::Value* artist = credit.find("artist")) name = text_member(*artist, "name");
    }
    if (!name) return std::nullopt;
    joined += *name;
    joined += text_member(credit, "joinphrase").value_or("");
  }
  std::string trimmed(text::trim(joined));
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

// Takes the first four characters if all are digits: "1997-05-12" gives "1997", while a date
// shorter than four characters gives none.
std::optional<std::string> release_year(const json::Value& group) {
  const std::optional<std::string> date = text_member(group, "first-release-date");
  if (!date || date->size() < 4) return std::nullopt;
  for (char c : date->substr(0, 4)) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  return date->substr(0, 4);
}

// Holds references only, so the endpoints and the client must outlive it; fetch_album_info keeps
// both for the length of its loop.
struct Lookup {
  const ServiceEndpoints& endpoints;
  const net::http::Client& client;

  Result<json::Value> musicbrainz(const std::string& url, const RequestTexts& texts) const {
    // Named so that it lives until the fetch has returned; an unnamed temporary would be gone
    // before the request starts.
    const MusicBrainzPass pass = musicbrainz_pass();
    return fetch_service_json(client, url, texts);
  }

  // The chosen hit of the first query that chooses one.
  Result<std::optional<json::Value>> search(const std::string& title, const std::vector<std::string>& artists) const {
    for (const std::string& query : search_queries(title, artists)) {
      const json::Value answer = TRY(musicbrainz(
          endpoints.musicbrainz + "/ws/2/release-group/?query=" + encode_component(query) + "&fmt=json&limit=5",
          kSearchTexts));
      const std::vector<json::Value>& hits = array_under(answer, "release-groups");
      const std::optional<std::string> id = pick_release_group_id(hits, title);
      if (!id) continue;
      for (const json::Value& hit : hits) {
        // Returns a copy, because `hits` points into `answer`, which ends with this round of the
        // loop.
        if (text_member(hit, "id") == id) return std::optional<json::Value>(hit);
      }
    }
    return std::optional<json::Value>();
  }

  Result<std::optional<std::string>> wikidata_enwiki_title(const std::string& qid) const {
    const json::Value entity = TRY(fetch_service_json(
        client, endpoints.wikidata + "/wiki/Special:EntityData/" + encode_component(qid) + ".json", kWikidataTexts));
    return json_text_at(entity, {"entities", qid, "sitelinks", "enwiki", "title"});
  }

  // The article the relations link to, directly or through Wikidata.
  Result<std::optional<WikipediaArticle>> article(const std::vector<json::Value>& relations) const {
    auto resource_of = [&](std::string_view type) -> std::optional<std::string> {
      for (const json::Value& relation : relations) {
        if (text_member(relation, "type") != type) continue;
        // A relation of the right type but without a resource is passed over, and the search goes
        // on to the next one.
        if (std::optional<std::string> resource = json_text_at(relation, {"url", "resource"})) return resource;
      }
      return std::nullopt;
    };
    // A direct Wikipedia link decides the result alone, and Wikidata is then not asked.
    if (const std::optional<std::string> wikipedia = resource_of("wikipedia")) {
      return std::optional<WikipediaArticle>(wikipedia_article_from_url(*wikipedia));
    }
    const std::optional<std::string> wikidata = resource_of("wikidata");
    if (!wikidata) return std::optional<WikipediaArticle>();
    // Keeps what follows the last slash, so a link ending in "/wiki/Q42" gives "Q42". Without a
    // slash, rfind returns npos, adding 1 wraps to 0, and the whole text goes to the check below.
    const std::string qid = wikidata->substr(wikidata->rfind('/') + 1);
    if (!is_wikidata_id(qid)) return std::optional<WikipediaArticle>();
    std::optional<std::string> title = TRY(wikidata_enwiki_title(qid));
    if (!title) return std::optional<WikipediaArticle>();
    return std::optional<WikipediaArticle>(WikipediaArticle{"en", std::move(*title)});
  }

  Result<std::optional<AlbumInfo>> describe(const json::Value& hit) const {
    // Dereferenced without a check because `hit` must come from search, which returns only hits
    // whose id is present.
    const std::string id = *text_member(hit, "id");
    const json::Value group = TRY(
        musicbrainz(endpoints.musicbrainz + "/ws/2/release-group/" + encode_component(id) + "?inc=url-rels&fmt=json",
                    kLookupTexts));
    const std::optional<WikipediaArticle> article = TRY(this->article(array_under(group, "relations")));
    if (article) {
      const json::Value summary = TRY(fetch_service_json(
          client, wikipedia_summary_url(wikipedia_origin(endpoints, article->language), article->title),
          kSummaryTexts));
      AlbumInfo info{text_member(summary, "extract"), json_text_at(summary, {"content_urls", "desktop", "page"}),
                     "wikipedia"};
      // Either part is enough. A summary with neither falls through to the sentence built from
      // `hit`, since the lookup above asked for link relations only.
      if (info.description || info.source_url) return std::optional<AlbumInfo>(std::move(info));
    }
    return musicbrainz_fallback_info(endpoints, hit);
  }
};

}  // namespace

// Considers only hits with an unsigned score of at least 80 and a valid id, and gives nothing when
// none is left. An exact title outweighs everything else: an exact single with score 85 has the
// key (true, -6, 85) and beats an inexact album with score 100 and the key (false, 0, 100).
std::optional<std::string> pick_release_group_id(const std::vector<json::Value>& hits, std::string_view title) {
  const std::string wanted = text::ascii_lower(text::trim(title));
  std::optional<std::tuple<bool, int, std::uint64_t>> best;
  std::optional<std::string> best_id;
  for (const json::Value& hit : hits) {
    const json::Value* score = hit.find("score");
    if (!score || score->kind() != Kind::unsigned_integer || score->as_u64() < 80) continue;
    const std::optional<std::string> id = text_member(hit, "id");
    if (!id || !is_musicbrainz_id(*id)) continue;
    const bool exact = text::ascii_lower(text::trim(text_member(hit, "title").value_or(""))) == wanted;
    // Greater is better: exact, then a lower rank, then a higher score.
    const std::tuple<bool, int, std::uint64_t> key{exact, -type_rank(hit), score->as_u64()};
    // With equal keys the later hit replaces the earlier one.
    if (!best || key >= *best) {
      best = key;
      best_id = id;
    }
  }
  return best_id;
}

// Needs a title that is not blank and an id. The artist and the year are optional, and their part
// of the sentence is left out when unknown.
std::optional<AlbumInfo> musicbrainz_fallback_info(const ServiceEndpoints& endpoints, const json::Value& group) {
  const std::optional<std::string> raw_title = text_member(group, "title");
  const std::string title(text::trim(raw_title.value_or("")));
  if (title.empty()) return std::nullopt;
  const std::optional<std::string> raw_id = text_member(group, "id");
  if (!raw_id) return std::nullopt;
  const std::string id(text::trim(*raw_id));
  const std::string_view kind = kind_word(group);
  const std::optional<std::string> artist = credit_text(group);
  const std::optional<std::string> year = release_year(group);

  std::string sentence = title + " is a " + std::string(kind);
  if (artist) sentence += " by " + *artist;
  if (year) sentence += ", first released in " + *year;
  sentence += ".";
  return AlbumInfo{std::move(sentence), endpoints.musicbrainz_site + "/release-group/" + encode_component(id),
                   "musicbrainz"};
}

Result<std::optional<AlbumInfo>> fetch_album_info(const ServiceEndpoints& endpoints, std::string_view album,
                                                  const std::optional<std::string>& artist) {
  const std::vector<std::string> titles = lookup_title_candidates(album);
  if (titles.empty()) return std::optional<AlbumInfo>();
  const net::http::Client client = TRY(make_service_client(endpoints));
  const std::vector<std::string> artists = artist && !text::is_blank(*artist) ? collaboration_artist_candidates(*artist)
                                                                              : std::vector<std::string>();
  const Lookup lookup{endpoints, client};
  // All artist queries for one title are tried before the next title. A hit that yields no
  // description does not end the loop.
  for (const std::string& title : titles) {
    const std::optional<json::Value> hit = TRY(lookup.search(title, artists));
    if (!hit) continue;
    std::optional<AlbumInfo> info = TRY(lookup.describe(*hit));
    if (info) return info;
  }
  return std::optional<AlbumInfo>();
}

}  // namespace dusklane::info
