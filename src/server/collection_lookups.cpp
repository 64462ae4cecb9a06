/*
 * Asks the server to look up a release by posting a small JSON body to one of two lookup routes.
 * Both functions take the same steps, origin, credentials, then post, and differ in route and
 * body. They share collection_backend_origin with the item operations, so they too work whatever
 * the library source is.
 */
#include "server/collection_lookups.hpp"

#include "net/http/backend_requests.hpp"
#include "platform/text.hpp"
#include "server/collection.hpp"
#include "server/credentials.hpp"
#include "server/request_bodies.hpp"
#include "server/routes.hpp"

namespace dusklane::server {

Result<CollectionBarcodeLookupResult> lookup_collection_barcode(const AppSettings& settings, std::string_view barcode,
                                                                bool force, CollectionLookupMode mode,
                                                                const net::http::Client& client) {
  // A missing or refused address ends the lookup here, before any request is sent.
  const std::string origin = TRY(collection_backend_origin(settings));
  const net::http::Credentials credentials = backend_credentials(settings);
  // An error from here means the request failed or its answer could not be read; "not found"
  // arrives as a normal decoded result.
  return net::http::post_json<CollectionBarcodeLookupResult>(net::http::BackendTarget{client, credentials, origin},
                                                             routes::barcode_lookup,
                                                             barcode_lookup_payload(barcode, force, mode));
}

Result<CollectionBarcodeLookupResult> lookup_collection_discogs_release(const AppSettings& settings,
                                                                        std::string_view release,
                                                                        const net::http::Client& client) {
  const std::string origin = TRY(collection_backend_origin(settings));
  const net::http::Credentials credentials = backend_credentials(settings);
  // Both lookups decode to the same result type, so the page can treat their answers alike.
  return net::http::post_json<CollectionBarcodeLookupResult>(net::http::BackendTarget{client, credentials, origin},
                                                             routes::discogs_release_lookup,
                                                             discogs_release_lookup_payload(release));
}

}  // namespace dusklane::server
