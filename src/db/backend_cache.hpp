#pragma once

// The last library loaded from the server, kept as JSON text so the program
// can answer from it (and work offline). It never holds the password.

#include <filesystem>
#include <optional>

#include "models/bootstrap.hpp"
#include "platform/error.hpp"

namespace dusklane::db {

// Stores a copy of `payload` whose settings carry no password.
Status save_backend_bootstrap_cache(const std::filesystem::path& db_path,
                                    const BootstrapPayload& payload);

// None when nothing is cached; stored text that does not read is an error.
Result<std::optional<BootstrapPayload>> load_backend_bootstrap_cache(
    const std::filesystem::path& db_path);

}  // namespace dusklane::db
