#pragma once

// Release lookups for the collection, done by the library server: by the
// barcode printed on a record, or by a Discogs release reference the user
// typed. The answer comes back as the server gave it; a lookup that finds
// nothing is an answer ("not_found" with the server's message), not an error.

#include <string_view>

#include "models/collection.hpp"
#include "models/settings.hpp"
#include "net/http/client.hpp"
#include "platform/error.hpp"

namespace dusklane::server {

// The barcode is sent trimmed, as typed: what it may look like (spaces and
// dashes as printed, or nothing at all) is for the server to judge.
Result<CollectionBarcodeLookupResult> lookup_collection_barcode(const AppSettings& settings, std::string_view barcode,
                                                                bool force, CollectionLookupMode mode,
                                                                const net::http::Client& client);

// The reference goes trimmed; what it may look like is the server's business.
Result<CollectionBarcodeLookupResult> lookup_collection_discogs_release(const AppSettings& settings,
                                                                        std::string_view release,
                                                                        const net::http::Client& client);

}  // namespace dusklane::server
