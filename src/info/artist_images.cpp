/*
 * Finds an artist's picture, reading the cached row first and asking a source when that row gives
 * no answer or a refresh is wanted. The get, refresh and peek commands pass through with_lookup,
 * which hands their bodies the trimmed name, the row and a catalogue pointer; a null pointer
 * selects the local path, where pictures are plain addresses found by fetch_artist_image. With a
 * catalogue, cache_backend_artist_image writes rows and cached_backend_artist_image reads them
 * back as data URLs. A failed lookup writes no row, so a later call can try again, and a failure
 * to save the answer does not spoil it.
 */
#include "info/artist_images.hpp"

#include "info/cache_writes.hpp"
#include "info/services/service_request.hpp"
#include "media/asset_cache.hpp"
#include "media/image_data.hpp"
#include "platform/text.hpp"

namespace dusklane::info {
namespace {

using Outcome = CachedArtistImageOutcome;

// The gate for addresses found by the local lookup or read from its rows: one that
// is_page_image_url refuses counts as no picture, so callers go on to their next source instead of
// failing.
std::optional<ArtistImage> page_image(std::optional<std::string> url, std::string source) {
  if (!url || !is_page_image_url(*url)) return std::nullopt;
  return ArtistImage{std::move(*url), std::move(source)};
}

// A local row's address as the page may be given it.
std::optional<ArtistImage> local_cached_image(const std::optional<db::CachedArtistImage>& row) {
  // No row and a row without a url both come out as none here, so a caller that must tell "never
  // looked up" from "nothing found" has to test the row itself.
  if (!row) return std::nullopt;
  return page_image(row->url, "cache");
}

// The server-mode picture a row holds, when it holds one.
std::optional<ArtistImage> previous_backend_image(const std::filesystem::path& db_path, std::string_view name,
                                                  const std::optional<db::CachedArtistImage>& row) {
  // Used only to have something to fall back on, so a row that cannot be read counts as no earlier
  // picture and does not stop the refresh. Reading may still move an inline row into a file.
  if (!row) return std::nullopt;
  auto outcome = cached_backend_artist_image(db_path, name, *row);
  if (!outcome || outcome->kind != Outcome::Kind::picture) return std::nullopt;
  return outcome->image;
}

// The client is made for this one lookup; when that fails, the error is returned before any
// request is sent.
Result<std::optional<ArtistImage>> local_lookup(const ServiceEndpoints& endpoints, std::string_view name) {
  const net::http::Client client = TRY(make_service_client(endpoints));
  return fetch_artist_image(ArtistServices(endpoints, client), name);
}

// No image becomes no url, and a row stored without a url is how a miss is remembered.
std::optional<std::string> url_of(const std::optional<ArtistImage>& image) {
  return image ? std::optional<std::string>(image->url) : std::nullopt;
}

}  // namespace

// The sources are tried from the most direct to the least, and each later one costs further
// requests. A failed profile, Wikidata or article request ends the lookup with its error, so the
// caller does not mistake an outage for an artist without a picture and remember it as a miss.
Result<std::optional<ArtistImage>> fetch_artist_image(const ArtistServices& services, std::string_view name) {
  using Found = std::optional<ArtistImage>;
  const std::optional<ArtistProfileLookup> profile = TRY(services.lookup_profile(name));
  if (!profile) return Found();

  // An artist can have several image links. One that leads to no usable Commons address is passed
  // over and the next is tried, without a request being sent from here.
  for (const json::Value& relation : profile->relations) {
    const json::Value* type = relation.find("type");
    if (!type || type->kind() != json::Value::Kind::string || type->as_string() != "image") continue;
    const std::optional<std::string> resource = json_text_at(relation, {"url", "resource"});
    if (!resource) continue;
    if (Found image = page_image(services.commons_thumbnail_from_page(*resource), "musicbrainz")) return image;
  }

  if (const std::optional<std::string> qid = wikidata_qid_from_relations(profile->relations)) {
    const std::optional<json::Value> entity = TRY(services.wikidata_entity(*qid));
    if (entity) {
      // Wikidata keeps an item's image under property P18; "0" takes the first claim. The value is
      // a bare file name, not an address, so commons_file_url has to build one from it. A missing
      // step anywhere on the path gives none and the Wikipedia step follows.
      const std::optional<std::string> file = json_text_at(
          *entity, {"entities", *qid, "claims", "P18", "0", "mainsnak", "datavalue", "value"});
      if (file) {
        if (Found image = page_image(services.commons_file_url(*file), "wikidata")) return image;
      }
    }
  }

  // Without a Wikipedia link among the relations this asks for the Wikidata entity again, to read
  // its sitelink. No linked article means no picture: the bare name is not tried alone, though
  // fetch_artist_info does so for descriptions.
  const std::optional<WikipediaArticle> linked = TRY(services.wikipedia_article(profile->relations));
  if (!linked) return Found();
  // The linked article may be on a site that has no page for it; the artist's
  // information then comes from the English article, and so does the picture.
  std::optional<Error> first_failure;
  for (const WikipediaArticle& article : wikipedia_candidates(linked, name)) {
    auto summary = services.wikipedia_summary(article);
    // The first summary that arrives decides, even if it holds no picture; later candidates stand
    // in only for a failed request. If the linked article fails and the English one answers, the
    // earlier error is dropped.
    if (summary) return page_image(wikipedia_image_url(*summary), "wikipedia");
    if (!first_failure) first_failure = std::move(summary.error());
  }
  // Reached only when every candidate failed. With a linked article the candidate list has at
  // least one entry, so first_failure is set by now; a list that could be empty would make this
  // dereference invalid.
  return fail(std::move(*first_failure));
}

// Writes one of three row shapes: nothing at all for an absence, file and content type without a
// url for a stored asset, or the url alone when the asset cache takes no file. An error while
// storing the asset returns before any row is written.
Status cache_backend_artist_image(const std::filesystem::path& db_path, std::string_view name,
                                  const std::optional<std::string>& picture) {
  constexpr auto server = db::CacheOrigin::server;
  if (!picture) return db::cache_artist_image_file(db_path, name, std::nullopt, std::nullopt, std::nullopt, server);
  const std::optional<media::CachedAsset> asset = TRY(
      media::cache_data_url_asset(db_path, kArtistCacheKind, name, *picture));
  if (asset) return db::cache_artist_image_file(db_path, name, std::nullopt, asset->file, asset->content_type, server);
  return db::cache_artist_image_file(db_path, name, picture, std::nullopt, std::nullopt, server);
}

Result<CachedArtistImageOutcome> cached_backend_artist_image(const std::filesystem::path& db_path,
                                                             std::string_view name, const db::CachedArtistImage& row) {
  if (row.file_path) {
    std::optional<std::string> url = TRY(media::cached_asset_data_url(db_path, kArtistCacheKind, *row.file_path));
    if (url) return Outcome{Outcome::Kind::picture, ArtistImage{std::move(*url), "cache"}};
  }
  if (!row.url) return Outcome{Outcome::Kind::absent};
  // A plain web address is not a picture this path can show. Unusable, unlike absent, lets
  // get_artist_image go on and ask the catalogue.
  if (!text::trim_start(*row.url).starts_with("data:")) return Outcome{Outcome::Kind::unusable};
  // An inline row: its picture is shown only when its bytes are one the page
  // may be given, re-typed by those bytes, and moved into a file on the way.
  const std::optional<media::DecodedDataUrl> decoded = media::decode_data_url(*row.url);
  std::optional<std::string> url = decoded ? media::image_data_url(decoded->bytes) : std::nullopt;
  if (!url) return Outcome{Outcome::Kind::unusable};
  // An error from the asset cache is returned, but a declined asset is not an error: the row then
  // stays inline and the picture is still handed out below.
  const std::optional<media::CachedAsset> asset = TRY(
      media::cache_data_url_asset(db_path, kArtistCacheKind, name, *url));
  if (asset) {
    // The picture is already in hand, so a failed rewrite costs only a repeat of this move at the
    // next read.
    ignore_failure(db::cache_artist_image_file(db_path, name, std::nullopt, asset->file, asset->content_type,
                                               db::CacheOrigin::server),
                   kUnsavedCacheIsFetchedAgain);
  }
  return Outcome{Outcome::Kind::picture, ArtistImage{std::move(*url), "cache"}};
}

namespace {

using Found = std::optional<ArtistImage>;
using CachedRow = std::optional<db::CachedArtistImage>;

// What every artist picture command starts from: a blank name finds nothing;
// otherwise `body` runs on the trimmed name, the catalogue chosen for this
// call (none in local mode) and the name's cached row.
template <class Body>
TextResult<Found> with_lookup(const InfoServices& services, const std::filesystem::path& db_path,
                              const std::string& name, Body body) {
  // The blank test comes before the catalogue is chosen and the store is opened, so an empty name
  // costs nothing. The bodies must use this key for their writes too, or the next read would miss
  // them. The catalogue is owned here and lives until the body returns; a body must not keep its
  // pointer.
  const std::string key(text::trim(name));
  if (key.empty()) return Found();
  const std::unique_ptr<LibraryCatalog> catalog = TRY(services.choose_catalog());
  const CachedRow row = TRY(as_text(db::get_artist_image_record(db_path, key)));
  return body(key, catalog.get(), row);
}

}  // namespace

TextResult<std::optional<ArtistImage>> get_artist_image(const InfoServices& services,
                                                        const std::filesystem::path& db_path, const std::string& name) {
  return with_lookup(
      services, db_path, name,
      [&](const std::string& key, LibraryCatalog* catalog, const CachedRow& row) -> TextResult<Found> {
        if (!catalog) {
          // Any row ends the call here, also one that yields no picture, so a remembered miss
          // sends no new requests until refresh_artist_image is called.
          if (row) return local_cached_image(row);
          Found image = TRY(as_text(local_lookup(services.endpoints, key)));
          // Only a completed lookup gets this far: "nothing found" is stored as a miss, while an
          // error has already returned and leaves the name open for another try.
          ignore_failure(db::cache_artist_image(db_path, key, url_of(image)), kUnsavedCacheIsFetchedAgain);
          return image;
        }

        if (row) {
          // A picture or a remembered absence answers at once; an unusable row falls through to
          // the catalogue, whose answer then replaces it.
          const Outcome outcome = TRY(as_text(cached_backend_artist_image(db_path, key, *row)));
          if (outcome.kind == Outcome::Kind::picture) return outcome.image;
          if (outcome.kind == Outcome::Kind::absent) return Found();
        }
        Found image = TRY(as_text(catalog->artist_image(key)));
        ignore_failure(cache_backend_artist_image(db_path, key, url_of(image)), kUnsavedCacheIsFetchedAgain);
        return image;
      });
}

TextResult<std::optional<ArtistImage>> refresh_artist_image(const InfoServices& services,
                                                            const std::filesystem::path& db_path,
                                                            const std::string& name) {
  return with_lookup(
      services, db_path, name,
      [&](const std::string& key, LibraryCatalog* catalog, const CachedRow& row) -> TextResult<Found> {
        if (!catalog) {
          const Found previous = local_cached_image(row);
          auto image = local_lookup(services.endpoints, key);
          if (!image) {
            // A refresh that fails shows the earlier picture and hides the error; the error
            // surfaces only when there is nothing to show.
            if (previous) return previous;
            return std::unexpected(error_text(image.error()));
          }
          // A miss is written only where no picture was known. With an earlier picture, an empty
          // answer leaves the row alone, so the picture outlasts the refresh.
          if (*image || !previous) {
            ignore_failure(db::cache_artist_image(db_path, key, url_of(*image)), kUnsavedCacheIsFetchedAgain);
            return *image;
          }
          return previous;
        }

        // Taken before the catalogue is asked. The picture is held in memory as a data URL, so it
        // stays usable after its row is overwritten below.
        const Found previous = previous_backend_image(db_path, key, row);
        // The lambda catches what TRY returns, so a failure of either call lands in image and can
        // still be answered with the earlier picture. The refresh must come first, since
        // artist_image reads its result.
        auto image = [&]() -> Result<Found> {
          TRY(catalog->refresh_artist_image(key));
          return catalog->artist_image(key);
        }();
        if (!image) {
          if (previous) return previous;
          return std::unexpected(error_text(image.error()));
        }
        // Unlike the local path, an empty answer is stored even over a known picture. The earlier
        // picture is returned from this call, but the row now records an absence.
        ignore_failure(cache_backend_artist_image(db_path, key, url_of(*image)), kUnsavedCacheIsFetchedAgain);
        return *image ? *image : previous;
      });
}

TextResult<std::optional<ArtistImage>> peek_artist_image(const InfoServices& services,
                                                         const std::filesystem::path& db_path,
                                                         const std::string& name) {
  return with_lookup(services, db_path, name,
                     [&](const std::string& key, LibraryCatalog* catalog, const CachedRow& row) -> TextResult<Found> {
                       // A name never looked up, a remembered absence and an unusable row look the
                       // same to the caller: no picture.
                       if (!row) return Found();
                       if (!catalog) return local_cached_image(row);
                       const Outcome outcome = TRY(as_text(cached_backend_artist_image(db_path, key, *row)));
                       return outcome.kind == Outcome::Kind::picture ? outcome.image : Found();
                     });
}

}  // namespace dusklane::info
