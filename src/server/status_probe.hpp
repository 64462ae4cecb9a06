#pragma once

// The status probe: whether the library server answers, accepts the saved
// credentials and has its library mode on, and what it holds. The library
// load and the migration run it first; the page calls it for its connection
// check and as a heartbeat. Each call resolves the address, builds its
// client and asks afresh; nothing is kept.

#include <optional>
#include <string>

#include "models/backend.hpp"
#include "models/settings.hpp"
#include "net/http/client.hpp"
#include "platform/error.hpp"
#include "server/status_records.hpp"

namespace dusklane::server {

// The status as the page receives it: always reachable, never an error.
TessanBackendStatus status_from_response(std::string origin, RawTessanStatusResponse response);

// GET /api/tessan/status at the origin of `override_address` (when not
// blank) or of the settings, with the settings' credentials, on the status
// probe client (3 s to connect, 12 s in all). A server that reports itself
// disabled is still a success; the callers decide.
Result<TessanBackendStatus> fetch_backend_status(const std::optional<std::string>& override_address,
                                                 const AppSettings& settings);

// The same on a client the caller made (tests shorten its time-outs).
Result<TessanBackendStatus> fetch_backend_status(const std::optional<std::string>& override_address,
                                                 const AppSettings& settings, const net::http::Client& client);

}  // namespace dusklane::server
