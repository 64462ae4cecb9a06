/*
 * Connects the collection screen to the server operations. Each command wraps its arguments in a
 * lambda and gives it to with_settings_and_client, which loads the settings, makes a client, runs
 * the lambda and turns a failure into text. No settings or client are kept between calls, so a
 * changed address or login takes effect with the next command.
 */
#include "server/collection_commands.hpp"

#include <type_traits>

#include "db/settings.hpp"
#include "net/http/backend_clients.hpp"
#include "server/collection.hpp"
#include "server/collection_lookups.hpp"

namespace dusklane::server {
namespace {

using net::http::Client;

// Loads the settings, builds the standard client and runs `operation` with
// both; the outermost message of a failure is the answer.
template <class Operation>
auto with_settings_and_client(const std::filesystem::path& db_path, secret::SecretStore& secrets,
                              Operation&& operation) {
  using Answer = std::invoke_result_t<Operation, const AppSettings&, const Client&>;
  // The inner lambda gives TRY a function to return from whose type is the operation's own Result.
  // Failures of the settings, the client and the operation thus leave by one path and are turned
  // into text once, below. The return type has to be spelled out, since the TRY exits and the
  // final return need one common type.
  auto run = [&]() -> Answer {
    // Settings and client are locals that last until the operation returns. An operation must
    // finish its work before returning and keep no reference to either.
    const AppSettings settings = TRY(db::load_settings(db_path, secrets));
    const Client client = TRY(net::http::make_client(net::http::ClientKind::standard));
    return operation(settings, client);
  };
  return as_text(run());
}

}  // namespace

TextResult<CollectionItemsResponse> get_tessan_collection_items(
    const std::filesystem::path& db_path, secret::SecretStore& secrets, std::uint64_t limit,
    const std::optional<std::uint64_t>& offset, const std::optional<std::string>& barcode,
    const std::optional<CollectionOwnedFormat>& owned_format,
    const std::optional<CollectionArchiveStatus>& archive_status,
    const std::optional<CollectionReleaseStatus>& release_status) {
  // Filled by position, so the order must follow the fields of CollectionPageQuery, and a field
  // added in the middle there needs its place here. The limit is the caller's; the struct's
  // default of 50 does not apply.
  const CollectionPageQuery query{limit, offset, barcode, owned_format, archive_status, release_status};
  // Capturing by reference is enough, because the lambda runs before with_settings_and_client
  // returns.
  return with_settings_and_client(db_path, secrets, [&](const AppSettings& settings, const Client& client) {
    return list_collection_items(settings, query, client);
  });
}

TextResult<CollectionItem> get_tessan_collection_item(const std::filesystem::path& db_path,
                                                      secret::SecretStore& secrets, const std::string& item_id) {
  // The id is checked inside the operation, after the settings are loaded and the client is made,
  // so a failure of either is reported ahead of a bad id.
  return with_settings_and_client(db_path, secrets, [&](const AppSettings& settings, const Client& client) {
    return get_collection_item(settings, item_id, client);
  });
}

TextResult<CollectionItem> save_tessan_collection_item(const std::filesystem::path& db_path,
                                                       secret::SecretStore& secrets,
                                                       const CollectionItemPayload& payload) {
  // The answer is the record the server sent back, not the payload, so values the server filled in
  // or altered reach the page.
  return with_settings_and_client(db_path, secrets, [&](const AppSettings& settings, const Client& client) {
    return save_collection_item(settings, payload, client);
  });
}

TextResult<CollectionItem> update_tessan_collection_item(const std::filesystem::path& db_path,
                                                         secret::SecretStore& secrets, const std::string& item_id,
                                                         const CollectionItemPayload& payload) {
  // Id and payload travel separately: the id picks the route, the payload is the body.
  return with_settings_and_client(db_path, secrets, [&](const AppSettings& settings, const Client& client) {
    return update_collection_item(settings, item_id, payload, client);
  });
}

TextResult<CollectionBarcodeLookupResult> lookup_tessan_collection_barcode(const std::filesystem::path& db_path,
                                                                           secret::SecretStore& secrets,
                                                                           const std::string& barcode, bool force,
                                                                           CollectionLookupMode lookup_mode) {
  // The flag and the mode are passed through untouched; neither changes anything on this side.
  return with_settings_and_client(db_path, secrets, [&](const AppSettings& settings, const Client& client) {
    return lookup_collection_barcode(settings, barcode, force, lookup_mode, client);
  });
}

TextResult<CollectionBarcodeLookupResult> lookup_tessan_collection_discogs_release(const std::filesystem::path& db_path,
                                                                                   secret::SecretStore& secrets,
                                                                                   const std::string& release) {
  // The release text is not parsed here, so a malformed reference costs a request and comes back
  // as the server's answer.
  return with_settings_and_client(db_path, secrets, [&](const AppSettings& settings, const Client& client) {
    return lookup_collection_discogs_release(settings, release, client);
  });
}

}  // namespace dusklane::server
