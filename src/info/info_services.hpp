#pragma once

// What the information commands are handed besides the database path: the
// public services' addresses, and the choice of the library source's own
// catalogue (made when a command needs it, from the settings as they are).

#include "db/caches.hpp"
#include "info/services/endpoints.hpp"
#include "models/library_catalog.hpp"

namespace dusklane::info {

struct InfoServices {
  const ServiceEndpoints& endpoints;
  CatalogChoice choose_catalog;
};

// Cache rows that hold a catalogue's answers are the library source's, not
// local state.
inline db::CacheOrigin cache_origin(const LibraryCatalog* catalog) {
  return catalog ? db::CacheOrigin::server : db::CacheOrigin::local;
}

}  // namespace dusklane::info
