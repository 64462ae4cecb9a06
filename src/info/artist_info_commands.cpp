#include "info/artist_info_commands.hpp"

#include <iostream>
#include <vector>

#include "db/caches.hpp"
#include "platform/text.hpp"
#include "server/info_requests.hpp"

namespace dusklane::info {
namespace {

using db::CacheState;

ArtistInfo from_cache(const db::CachedArtistInfo& row) {
  return ArtistInfo{row.description, row.source_url, row.gender, "cache"};
}

void store(const std::filesystem::path& db_path, const AppSettings& settings, const std::string& name,
           const std::optional<ArtistInfo>& info) {
  std::optional<db::CachedArtistInfo> row;
  if (info) row = db::CachedArtistInfo{info->description, info->source_url, info->gender};
  // A failed write only costs a later lookup.
  (void)db::cache_artist_info(db_path, name, row, cache_origin(settings));
}

Result<std::optional<ArtistInfo>> local_lookup(const ServiceEndpoints& endpoints, std::string_view name) {
  const net::http::Client client = TRY(make_service_client(endpoints));
  return fetch_artist_info(ArtistServices(endpoints, client), name);
}

Result<std::optional<ArtistInfo>> lookup(const InfoServices& services, const AppSettings& settings,
                                         std::string_view name) {
  return is_server_mode(settings) ? server::server_artist_info(settings, name) : local_lookup(services.endpoints, name);
}

}  // namespace

Result<std::optional<ArtistInfo>> fetch_artist_info(const ArtistServices& services, std::string_view name) {
  const std::optional<ArtistProfileLookup> profile = TRY(services.lookup_profile(name));
  if (!profile) return std::optional<ArtistInfo>();
  const std::optional<WikipediaArticle> linked = TRY(services.wikipedia_article(profile->relations));

  ArtistInfo info{std::nullopt, std::nullopt, profile->gender, "musicbrainz"};
  for (const WikipediaArticle& title : wikipedia_candidates(linked, name)) {
    auto summary = services.wikipedia_summary(title);
    if (!summary) {
      std::cerr << "Artist info summary lookup failed for '" << name << "' (" << title.title
                << "): " << summary.error().full_text() << '\n';
      continue;
    }
    if (is_wikipedia_disambiguation(*summary)) continue;
    info.description = json_text_at(*summary, {"extract"});
    info.source_url = json_text_at(*summary, {"content_urls", "desktop", "page"});
    if (!info.source_url) info.source_url = services.wikipedia_page_url(title);
    info.source = "wikipedia";
    break;
  }

  if (!info.description) {
    if (const std::optional<std::string> qid = wikidata_qid_from_relations(profile->relations)) {
      const std::optional<json::Value> entity = TRY(services.wikidata_entity(*qid));
      if (entity) {
        if (std::optional<std::string> description = json_text_at(*entity, {"entities", *qid, "descriptions", "en", "value"})) {
          info.description = std::move(description);
          info.source = "wikidata";
        }
      }
    }
  }

  if (!info.description && !info.source_url && !info.gender) return std::optional<ArtistInfo>();
  return std::optional<ArtistInfo>(std::move(info));
}

TextResult<std::optional<ArtistInfo>> get_artist_info(const InfoServices& services,
                                                      const std::filesystem::path& db_path, const std::string& name) {
  const std::string key(text::trim(name));
  if (key.empty()) return std::optional<ArtistInfo>();
  const AppSettings settings = TRY(load_info_settings(services, db_path));
  const db::CacheLookup<db::CachedArtistInfo> cached = TRY(as_text(db::get_artist_info(db_path, key)));
  if (cached.state == CacheState::cached) return std::optional<ArtistInfo>(from_cache(cached.info));
  if (cached.state == CacheState::recorded_miss) return std::optional<ArtistInfo>();
  std::optional<ArtistInfo> info = TRY(as_text(lookup(services, settings, key)));
  store(db_path, settings, key, info);
  return info;
}

TextResult<std::optional<ArtistInfo>> refresh_artist_info(const InfoServices& services,
                                                          const std::filesystem::path& db_path,
                                                          const std::string& name) {
  const std::string key(text::trim(name));
  if (key.empty()) return std::optional<ArtistInfo>();
  const AppSettings settings = TRY(load_info_settings(services, db_path));
  const db::CacheLookup<db::CachedArtistInfo> cached = TRY(as_text(db::get_artist_info(db_path, key)));
  std::optional<ArtistInfo> previous;
  if (cached.state == CacheState::cached) previous = from_cache(cached.info);

  const bool server = is_server_mode(settings);
  auto found = [&]() -> Result<std::optional<ArtistInfo>> {
    if (server) TRY(server::request_server_artist_info_refresh(settings, key));
    return lookup(services, settings, key);
  }();
  if (!found) {
    if (previous) return previous;
    return std::unexpected(error_text(found.error()));
  }
  std::optional<ArtistInfo> info = std::move(*found);
  if (!info) {
    if (server || !previous) store(db_path, settings, key, std::nullopt);
    return previous;
  }
  if (!server && previous) {
    // A local lookup that found less keeps what was known before.
    if (!info->description) info->description = previous->description;
    if (!info->source_url) info->source_url = previous->source_url;
    if (!info->gender) info->gender = previous->gender;
  }
  store(db_path, settings, key, info);
  return info;
}

}  // namespace dusklane::info
