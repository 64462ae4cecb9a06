/*
 * Builds and sends the requests for collection items. Each operation works out the saved server's
 * origin and the credentials from the settings, sends one request on the caller's client and
 * decodes the JSON answer. Operations on a single item first turn the id into a route through
 * item_route, which refuses a bad id, and pass the response through item_answer, which gives a 404
 * its own wording. Listing and creating use the generic JSON helpers instead.
 */
#include "server/collection.hpp"

#include <algorithm>

#include "net/http/backend_requests.hpp"
#include "platform/encoding.hpp"
#include "platform/number_text.hpp"
#include "platform/text.hpp"
#include "server/backend_url.hpp"
#include "server/credentials.hpp"
#include "server/routes.hpp"

namespace dusklane::server {
namespace {

using net::http::BackendTarget;
using net::http::Method;

// The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be negative, count as
// below 0x20 and be refused. As unsigned it is 195 and passes.
bool is_control(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7F;
}

// The check comes before the route is built, so callers that get their route here cannot address
// another route with "." or "..".
Result<std::string> item_route(std::string_view item_id) {
  TRY(check_collection_item_id(item_id));
  return collection_item_route(item_id);
}

// A 404 means the item went away after the page listed it (another device
// removed it); say so rather than leave the user with a status code.
Result<CollectionItem> item_answer(Result<net::http::Response> sent, std::string_view item_id, std::string_view route) {
  net::http::Response response = TRY(std::move(sent));
  if (response.status() == 404) {
    // The server's own error is kept underneath and the sentence for the user is put on top as
    // context. The commands show the outermost message.
    return fail(net::http::backend_response_error(std::move(response), route)
                    .context("Collection item \"" + std::string(item_id) +
                             "\" is no longer on the Tessan backend; reload the collection"));
  }
  // Statuses other than 404 are left to the decoder along with the body.
  return net::http::decode_json_response<CollectionItem>(std::move(response), route);
}

}  // namespace

// The library source is not looked at, unlike in backend_url_from_settings, so the collection
// works while the library itself is local.
Result<std::string> collection_backend_origin(const AppSettings& settings) {
  if (!settings.tessan_backend_url || text::is_blank(*settings.tessan_backend_url)) {
    return fail(kBackendUrlNotConfigured);
  }
  return normalize_backend_url(text::trim(*settings.tessan_backend_url));
}

Status check_collection_item_id(std::string_view item_id) {
  if (item_id.empty() || item_id == "." || item_id == ".." || std::any_of(item_id.begin(), item_id.end(), is_control)) {
    return fail(
        "Invalid Tessan collection item id: an id must not be empty, \".\" or \"..\", nor hold control "
        "characters");
  }
  return {};
}

// The limit is sent in every query; the rest depend on being given. An offset of 0 is given, so it
// is sent. With limit 50, offset 100 and barcode " 0123 " the text is
// "limit=50&offset=100&barcode=0123".
std::string collection_page_query_text(const CollectionPageQuery& query) {
  encoding::FormPairs pairs{{"limit", number_text::format_integer(query.limit)}};
  if (query.offset) pairs.emplace_back("offset", number_text::format_integer(*query.offset));
  // A blank barcode means no filter here, whereas the barcode lookup passes a blank one on to the
  // server.
  if (query.barcode && !text::is_blank(*query.barcode)) pairs.emplace_back("barcode", text::trim(*query.barcode));
  if (query.owned_format) pairs.emplace_back("ownedFormat", json::wire_name(*query.owned_format));
  if (query.archive_status) pairs.emplace_back("archiveStatus", json::wire_name(*query.archive_status));
  if (query.release_status) pairs.emplace_back("releaseStatus", json::wire_name(*query.release_status));
  return encoding::form_urlencode(pairs);
}

Result<CollectionItemsResponse> list_collection_items(const AppSettings& settings, const CollectionPageQuery& query,
                                                      const net::http::Client& client) {
  const std::string origin = TRY(collection_backend_origin(settings));
  const net::http::Credentials credentials = backend_credentials(settings);
  const std::string route = std::string(routes::collection_items) + "?" + collection_page_query_text(query);
  return net::http::get_json<CollectionItemsResponse>(BackendTarget{client, credentials, origin}, route);
}

Result<CollectionItem> get_collection_item(const AppSettings& settings, std::string_view item_id,
                                           const net::http::Client& client) {
  // The id is checked before the address, so a bad id is reported as such even when no server is
  // configured.
  const std::string route = TRY(item_route(item_id));
  const std::string origin = TRY(collection_backend_origin(settings));
  const net::http::Credentials credentials = backend_credentials(settings);
  return item_answer(net::http::send_backend_request(BackendTarget{client, credentials, origin}, Method::get, route),
                     item_id, route);
}

Result<CollectionItem> save_collection_item(const AppSettings& settings, const CollectionItemPayload& payload,
                                            const net::http::Client& client) {
  const std::string origin = TRY(collection_backend_origin(settings));
  const net::http::Credentials credentials = backend_credentials(settings);
  // A new item has no id yet, so there is no route to check and no "no longer on the backend"
  // wording for a 404.
  return net::http::post_json<CollectionItem>(BackendTarget{client, credentials, origin}, routes::collection_items,
                                              payload);
}

Result<CollectionItem> update_collection_item(const AppSettings& settings, std::string_view item_id,
                                              const CollectionItemPayload& payload, const net::http::Client& client) {
  const std::string route = TRY(item_route(item_id));
  const std::string origin = TRY(collection_backend_origin(settings));
  const net::http::Credentials credentials = backend_credentials(settings);
  // The payload goes out whole as the PATCH body. A 404 here means the item was removed while it
  // was being edited, and item_answer says so.
  return item_answer(net::http::send_backend_request(BackendTarget{client, credentials, origin}, Method::patch, route,
                                                     json::to_json(payload)),
                     item_id, route);
}

}  // namespace dusklane::server
