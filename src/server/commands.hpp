#pragma once

// The library server's commands, as plain functions of the database path and
// their decoded arguments; each answers its result or the error text the
// page receives.

#include <filesystem>
#include <optional>
#include <string>

#include "models/server.hpp"
#include "platform/error.hpp"

namespace dusklane::server {

// The server's status at `backend_url` (null or blank: the saved address,
// in server mode only), with the saved credentials. Changes nothing.
TextResult<TessanBackendStatus> get_tessan_backend_status(const std::filesystem::path& db_path,
                                                          const std::optional<std::string>& backend_url);

}  // namespace dusklane::server
