#pragma once

// The last library loaded from the server, kept as JSON text so the program
// can answer from it (and work offline). It never holds the password.
//
// A copy may also be stored after the caller has moved on (an edit's answer
// need not wait for tens of megabytes to reach the disk): such writes run one
// after another in the order they were asked for, each a moment after it was
// asked for, and a newer copy of the same store asked for meanwhile replaces
// it. Every read or immediate write of the cache has those still queued made
// at once and waits for them.

#include <filesystem>
#include <functional>
#include <optional>

#include "models/bootstrap.hpp"
#include "platform/error.hpp"

namespace dusklane::db {

// Stores a copy of `payload` whose settings carry no password.
Status save_backend_bootstrap_cache(const std::filesystem::path& db_path, const BootstrapPayload& payload);

// The same, written after this returns: the copy shares the payload's
// records, and its text is made and written on the writing thread. `failed` gets the error of a write that fails, on the
// writing thread and before any waiting reader goes on; it must not use the
// cache itself.
void save_backend_bootstrap_cache_later(const std::filesystem::path& db_path, const BootstrapPayload& payload,
                                        std::function<void(const Error&)> failed);

// Returns once every queued write has been made (or has failed), having them begin at once.
void wait_for_backend_bootstrap_cache_writes();

// None when nothing is cached; stored text that does not read is an error.
Result<std::optional<BootstrapPayload>> load_backend_bootstrap_cache(const std::filesystem::path& db_path);

}  // namespace dusklane::db
