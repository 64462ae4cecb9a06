#pragma once

// The physical collection, which lives on the library server: one page of
// items, one item, a new item, a changed item. Nothing is cached here; each
// call is one request on the caller's client and the server's record comes
// back as it was read.
//
// The collection is reached whenever a server address is saved, whatever
// the library source.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "models/collection.hpp"
#include "models/settings.hpp"
#include "net/http/client.hpp"
#include "platform/error.hpp"

namespace dusklane::server {

// The origin of the saved server address, in either library mode: a missing
// or blank address is "not configured"; any other goes through the address
// rules with their own message.
Result<std::string> collection_backend_origin(const AppSettings& settings);

// An item id goes into the item route as one encoded segment. An id that is
// empty, "." or ".." (which would name another route) or holds a control
// character is refused before anything is sent.
Status check_collection_item_id(std::string_view item_id);

struct CollectionPageQuery {
  std::uint64_t limit = 50;
  std::optional<std::uint64_t> offset;
  std::optional<std::string> barcode;  // sent trimmed; left out when blank
  std::optional<CollectionOwnedFormat> owned_format;
  std::optional<CollectionArchiveStatus> archive_status;
  std::optional<CollectionReleaseStatus> release_status;
};

// "limit=..&offset=..&barcode=..&ownedFormat=..&archiveStatus=..&releaseStatus=..",
// form-encoded, with only the values given.
std::string collection_page_query_text(const CollectionPageQuery& query);

Result<CollectionItemsResponse> list_collection_items(const AppSettings& settings, const CollectionPageQuery& query,
                                                      const net::http::Client& client);
Result<CollectionItem> get_collection_item(const AppSettings& settings, std::string_view item_id,
                                           const net::http::Client& client);
Result<CollectionItem> save_collection_item(const AppSettings& settings, const CollectionItemPayload& payload,
                                            const net::http::Client& client);
// PATCH only: a server that refuses it answers with its error, no PUT follows.
Result<CollectionItem> update_collection_item(const AppSettings& settings, std::string_view item_id,
                                              const CollectionItemPayload& payload, const net::http::Client& client);

}  // namespace dusklane::server
