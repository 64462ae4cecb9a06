#pragma once

// Named entry points for the collection answers of the library server and
// the collection command results.

#include <string>
#include <string_view>

#include "json/json.hpp"
#include "models/collection.hpp"

namespace dusklane {

// The item-list answer body of the server, and the command result.
inline Result<CollectionItemsResponse> parse_collection_items_response(std::string_view body) {
  return json::from_json_text<CollectionItemsResponse>(body);
}
inline std::string serialize_collection_items_response(const CollectionItemsResponse& page) {
  return json::to_json(page);
}

// The barcode / release lookup answer body of the server, and the command result.
inline Result<CollectionBarcodeLookupResult> parse_collection_barcode_lookup_result(std::string_view body) {
  return json::from_json_text<CollectionBarcodeLookupResult>(body);
}
inline std::string serialize_collection_barcode_lookup_response(const CollectionBarcodeLookupResult& result) {
  return json::to_json(result);
}

}  // namespace dusklane
