#pragma once

// Where one server edit goes: the server origin of the settings, the
// credentials, and the clients of the edit's own requests and of the library
// reload that follows an accepted change. Each edit opens its own target and
// drops it when done; tests hand in clients with shorter time-outs.

#include <string>

#include "models/bootstrap.hpp"
#include "models/settings.hpp"
#include "net/http/backend_auth.hpp"
#include "net/http/backend_requests.hpp"
#include "net/http/client.hpp"
#include "platform/error.hpp"
#include "server/track_reuse.hpp"

namespace dusklane::server {

struct EditClients {
  net::http::Client request;  // the edit's own requests (3 s / 30 s)
  net::http::Client probe;    // the reload's status probe
  net::http::Client library;  // the reload's whole-library request
};

// The program's clients; "Unable to create Tessan backend HTTP client: ..."
// when one cannot be built.
Result<EditClients> default_edit_clients();

class EditTarget {
 public:
  // Outside server mode, without an address or with one that does not
  // normalise: "Dusklane Audio Library backend URL is not configured", before
  // anything else is looked at.
  // Its reloads read through `reuse` when given.
  static Result<EditTarget> open(const AppSettings& settings, const EditClients& clients, TrackReuse* reuse = nullptr);

  net::http::BackendTarget server() const { return {clients_->request, credentials_, origin_}; }
  const AppSettings& settings() const { return *settings_; }
  // The whole server library loaded again (status probe first); stores nothing.
  Result<BootstrapPayload> reload() const;

 private:
  EditTarget(const AppSettings& settings, const EditClients& clients, TrackReuse* reuse, std::string origin);

  const AppSettings* settings_;
  const EditClients* clients_;
  TrackReuse* reuse_;
  net::http::Credentials credentials_;
  std::string origin_;
};

}  // namespace dusklane::server
