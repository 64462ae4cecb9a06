/*
 * Resolves the server origin first and yields a target only if that succeeds; the target then
 * serves the edit's own requests and the reload after it. It holds plain pointers to the settings,
 * the clients and the reuse store, so these must outlive it.
 */
#include "server/edit_target.hpp"

#include "net/http/backend_clients.hpp"
#include "server/backend_url.hpp"
#include "server/credentials.hpp"
#include "server/library_load.hpp"

namespace dusklane::server {

Result<EditClients> default_edit_clients() {
  using net::http::ClientKind;
  using net::http::make_client;
  return EditClients{TRY(make_client(ClientKind::standard)), TRY(make_client(ClientKind::status_probe)),
                     TRY(make_client(ClientKind::library_load))};
}

EditTarget::EditTarget(const AppSettings& settings, const EditClients& clients, TrackReuse* reuse, std::string origin)
    : settings_(&settings),
      clients_(&clients),
      reuse_(reuse),
      credentials_(backend_credentials(settings)),
      origin_(std::move(origin)) {}

Result<EditTarget> EditTarget::open(const AppSettings& settings, const EditClients& clients, TrackReuse* reuse) {
  return EditTarget(settings, clients, reuse, TRY(configured_backend_origin(settings)));
}

// The load takes its settings by value, so the ones this target points to stay intact.
Result<BootstrapPayload> EditTarget::reload() const {
  return load_backend_bootstrap(*settings_, clients_->probe, clients_->library, reuse_);
}

}  // namespace dusklane::server
