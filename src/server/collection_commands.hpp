#pragma once

// The collection screen's commands: plain functions of the database path,
// the secret store and their decoded arguments, each answering the server's
// record or the error text the page shows. They load the settings afresh and
// build one standard server client per call.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <tuple>

#include "models/collection.hpp"
#include "platform/error.hpp"
#include "platform/secret/secret_store.hpp"

namespace dusklane::server {

// What these commands take from the application state, first.
inline auto store_and_secrets = [](auto& state) {
  return std::tuple<const std::filesystem::path&, secret::SecretStore&>(state.db_path, secret::session_secret_store());
};

TextResult<CollectionItemsResponse> get_tessan_collection_items(
    const std::filesystem::path& db_path, secret::SecretStore& secrets, std::uint64_t limit,
    const std::optional<std::uint64_t>& offset, const std::optional<std::string>& barcode,
    const std::optional<CollectionOwnedFormat>& owned_format,
    const std::optional<CollectionArchiveStatus>& archive_status,
    const std::optional<CollectionReleaseStatus>& release_status);

TextResult<CollectionItem> get_tessan_collection_item(const std::filesystem::path& db_path,
                                                      secret::SecretStore& secrets, const std::string& item_id);

TextResult<CollectionItem> save_tessan_collection_item(const std::filesystem::path& db_path,
                                                       secret::SecretStore& secrets,
                                                       const CollectionItemPayload& payload);

TextResult<CollectionItem> update_tessan_collection_item(const std::filesystem::path& db_path,
                                                         secret::SecretStore& secrets, const std::string& item_id,
                                                         const CollectionItemPayload& payload);

TextResult<CollectionBarcodeLookupResult> lookup_tessan_collection_barcode(const std::filesystem::path& db_path,
                                                                           secret::SecretStore& secrets,
                                                                           const std::string& barcode, bool force,
                                                                           CollectionLookupMode lookup_mode);

TextResult<CollectionBarcodeLookupResult> lookup_tessan_collection_discogs_release(const std::filesystem::path& db_path,
                                                                                   secret::SecretStore& secrets,
                                                                                   const std::string& release);

}  // namespace dusklane::server
