/*
 * Serves an artist's description, source page and gender from the cache, or looks them up and
 * stores the outcome. Both commands trim the name, choose a catalogue and read the row before
 * lookup sends the question to that catalogue or, when it is null, to fetch_artist_info. A miss is
 * stored as well as a find, so the cache has three states: known, known to be missing, and never
 * asked. Errors are not stored. A refresh weighs the new answer against the old row, and does so
 * differently for a catalogue and for the public services.
 */
#include "info/artist_info_commands.hpp"

#include <iostream>
#include <vector>

#include "db/caches.hpp"
#include "info/cache_writes.hpp"
#include "platform/text.hpp"

namespace dusklane::info {
namespace {

using db::CacheState;

// The row does not keep which service the text came from, so the source becomes "cache".
ArtistInfo from_cache(const db::CachedArtistInfo& row) {
  return ArtistInfo{row.description, row.source_url, row.gender, "cache"};
}

// An empty info is passed on as an empty row, which is what get_artist_info later sees as a
// recorded miss. The row is also marked with the origin that belongs to the catalogue, or to its
// absence.
void store(const std::filesystem::path& db_path, const LibraryCatalog* catalog, const std::string& name,
           const std::optional<ArtistInfo>& info) {
  std::optional<db::CachedArtistInfo> row;
  if (info) row = db::CachedArtistInfo{info->description, info->source_url, info->gender};
  ignore_failure(db::cache_artist_info(db_path, name, row, cache_origin(catalog)), kUnsavedCacheIsFetchedAgain);
}

Result<std::optional<ArtistInfo>> local_lookup(const ServiceEndpoints& endpoints, std::string_view name) {
  const net::http::Client client = TRY(make_service_client(endpoints));
  return fetch_artist_info(ArtistServices(endpoints, client), name);
}

Result<std::optional<ArtistInfo>> lookup(const InfoServices& services, LibraryCatalog* catalog, std::string_view name) {
  return catalog ? catalog->artist_info(name) : local_lookup(services.endpoints, name);
}

}  // namespace

Result<std::optional<ArtistInfo>> fetch_artist_info(const ArtistServices& services, std::string_view name) {
  const std::optional<ArtistProfileLookup> profile = TRY(services.lookup_profile(name));
  if (!profile) return std::optional<ArtistInfo>();
  const std::optional<WikipediaArticle> linked = TRY(services.wikipedia_article(profile->relations));

  // Starts as a MusicBrainz answer carrying the gender alone; the source changes only when a later
  // service contributes.
  ArtistInfo info{std::nullopt, std::nullopt, profile->gender, "musicbrainz"};
  // With no linked article the list still holds the artist's own name, so an English article of
  // that title is tried.
  for (const WikipediaArticle& title : wikipedia_candidates(linked, name)) {
    auto summary = services.wikipedia_summary(title);
    if (!summary) {
      std::cerr << "Artist info summary lookup failed for '" << name << "' (" << title.title
                << "): " << summary.error().full_text() << '\n';
      continue;
    }
    if (is_wikipedia_disambiguation(*summary)) continue;
    // The first summary that is not a disambiguation page ends the search, even without an
    // extract. Its page address is then kept while the description is still sought on Wikidata.
    info.description = json_text_at(*summary, {"extract"});
    info.source_url = json_text_at(*summary, {"content_urls", "desktop", "page"});
    if (!info.source_url) info.source_url = services.wikipedia_page_url(title);
    info.source = "wikipedia";
    break;
  }

  if (!info.description) {
    if (const std::optional<std::string> qid = wikidata_qid_from_relations(profile->relations)) {
      // Unlike a failed summary, a failed Wikidata request ends the lookup, and the gender or page
      // found so far is not returned.
      const std::optional<json::Value> entity = TRY(services.wikidata_entity(*qid));
      if (entity) {
        if (std::optional<std::string> description = json_text_at(*entity,
                                                                  {"entities", *qid, "descriptions", "en", "value"})) {
          info.description = std::move(description);
          // Names the origin of the description only: source_url may still be the Wikipedia page
          // found above, or be empty.
          info.source = "wikidata";
        }
      }
    }
  }

  // A known artist about whom nothing can be shown counts as not found, so it is cached as a miss
  // and not as an empty entry.
  if (!info.description && !info.source_url && !info.gender) return std::optional<ArtistInfo>();
  return std::optional<ArtistInfo>(std::move(info));
}

TextResult<std::optional<ArtistInfo>> get_artist_info(const InfoServices& services,
                                                      const std::filesystem::path& db_path, const std::string& name) {
  const std::string key(text::trim(name));
  if (key.empty()) return std::optional<ArtistInfo>();
  const std::unique_ptr<LibraryCatalog> catalog = TRY(services.choose_catalog());
  const db::CacheLookup<db::CachedArtistInfo> cached = TRY(as_text(db::get_artist_info(db_path, key)));
  // Cached and recorded_miss both answer without a request; any other state goes on to the lookup.
  if (cached.state == CacheState::cached) return std::optional<ArtistInfo>(from_cache(cached.info));
  if (cached.state == CacheState::recorded_miss) return std::optional<ArtistInfo>();
  // An error returns here, before store, so an outage is not remembered as a miss.
  std::optional<ArtistInfo> info = TRY(as_text(lookup(services, catalog.get(), key)));
  store(db_path, catalog.get(), key, info);
  return info;
}

TextResult<std::optional<ArtistInfo>> refresh_artist_info(const InfoServices& services,
                                                          const std::filesystem::path& db_path,
                                                          const std::string& name) {
  const std::string key(text::trim(name));
  if (key.empty()) return std::optional<ArtistInfo>();
  const std::unique_ptr<LibraryCatalog> catalog = TRY(services.choose_catalog());
  const db::CacheLookup<db::CachedArtistInfo> cached = TRY(as_text(db::get_artist_info(db_path, key)));
  std::optional<ArtistInfo> previous;
  if (cached.state == CacheState::cached) previous = from_cache(cached.info);

  // Runs as a lambda so that a failure of the catalogue's refresh or of the lookup ends up in
  // found and can be weighed against the previous entry.
  auto found = [&]() -> Result<std::optional<ArtistInfo>> {
    if (catalog) TRY(catalog->refresh_artist_info(key));
    return lookup(services, catalog.get(), key);
  }();
  if (!found) {
    if (previous) return previous;
    return std::unexpected(error_text(found.error()));
  }
  std::optional<ArtistInfo> info = std::move(*found);
  if (!info) {
    // A catalogue's answer replaces what was known; the public services'
    // miss only where nothing was.
    if (catalog || !previous) store(db_path, catalog.get(), key, std::nullopt);
    // With a catalogue the row is a recorded miss by now, so the old entry is returned this once
    // and the next get finds nothing.
    return previous;
  }
  // Gaps are filled field by field: a new gender with no description keeps the old description
  // beside it. The source stays that of the new lookup. A catalogue's answer is taken whole, so a
  // field it dropped disappears.
  if (!catalog && previous) {
    // A local lookup that found less keeps what was known before.
    if (!info->description) info->description = previous->description;
    if (!info->source_url) info->source_url = previous->source_url;
    if (!info->gender) info->gender = previous->gender;
  }
  // The merged entry is stored, not the bare answer, so the kept fields survive the next refresh
  // too.
  store(db_path, catalog.get(), key, info);
  return info;
}

}  // namespace dusklane::info
