/*
 * Maps each kind of client to its time limits, redirect limit and body cap, then creates a client
 * from them. Creation errors get a prefix that tells which sort of client failed.
 */
#include "net/http/backend_clients.hpp"

namespace dusklane::net::http {

using std::chrono::seconds;

ClientOptions client_options(ClientKind kind) {
  // Options that a kind does not set keep the defaults of ClientOptions; a download, for instance,
  // never assigns total_timeout.
  ClientOptions options;
  options.user_agent = kBackendUserAgent;
  options.connect_timeout = seconds(3);
  options.max_body_bytes = kAnswerBodyCap;
  switch (kind) {
    case ClientKind::standard: options.total_timeout = seconds(30); break;
    case ClientKind::status_probe: options.total_timeout = seconds(12); break;
    case ClientKind::library_load:
      options.total_timeout = seconds(90);
      options.max_body_bytes = kLibraryBodyCap;
      break;
    case ClientKind::download:
      // No total bound: a long transfer goes on while bytes keep arriving.
      options.read_timeout = seconds(30);
      break;
    case ClientKind::external_asset:
      options.total_timeout = seconds(30);
      options.max_redirects = 5;
      break;
  }
  return options;
}

Result<Client> make_client(ClientKind kind) {
  auto client = Client::create(client_options(kind));
  if (!client) {
    const char* what = kind == ClientKind::download         ? "Unable to create Tessan backend streaming HTTP client: "
                       : kind == ClientKind::external_asset ? "Unable to create external artwork HTTP client: "
                                                            : "Unable to create Tessan backend HTTP client: ";
    // The prefix is joined with the error's present outermost text, so the new context names the
    // reason by itself.
    client.error().context(what + client.error().outermost());
  }
  return client;
}

}  // namespace dusklane::net::http
