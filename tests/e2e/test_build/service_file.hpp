#pragma once

// The file through which an end-to-end test hands the addresses of its fake
// metadata services to the test build of the program: written into the
// program's HOME before it starts, read once at its start. One "key=value"
// line per field of info::ServiceEndpoints, the time-out in milliseconds.

#include <filesystem>

#include "info/services/endpoints.hpp"
#include "platform/error.hpp"

namespace dusklane::e2e {

inline constexpr const char* kServiceFileName = "fake-services.conf";

Status write_service_file(const std::filesystem::path& home, const info::ServiceEndpoints& endpoints);

// Fails when the file is missing or lacks a field: a test build must never
// fall back to the real services.
Result<info::ServiceEndpoints> read_service_file(const std::filesystem::path& home);

}  // namespace dusklane::e2e
