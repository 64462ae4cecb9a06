#pragma once

// The files the controller writes next to its socket.

#include <filesystem>
#include <string_view>

#include "platform/error.hpp"

namespace dusklane::mpv {

// Writes `bytes` as the whole file, creating or truncating it; the error
// carries the system's reason.
Status write_whole_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace dusklane::mpv
