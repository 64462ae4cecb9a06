#pragma once

// The files the controller writes next to its socket, and the checks on the
// files it hands to the player.

#include <filesystem>
#include <string_view>

#include "platform/error.hpp"

namespace dusklane::mpv {

// Writes `bytes` as the whole file, creating or truncating it; the error
// carries the system's reason.
Status write_whole_file(const std::filesystem::path& path, std::string_view bytes);

// Whether the playlist file can carry `source` unchanged. The player reads it
// one source per line, strips white space at both ends of a line and skips
// empty lines and lines starting with "#"; other sources are loaded one by
// one instead.
bool fits_playlist_file(std::string_view source);

// A local file the player may be given on its own: an absolute path to an
// existing regular file (links followed), not a directory, a device, a pipe
// or a socket, and not a file of the kernel's own file systems (/proc,
// /sys), whose reads never end or reveal this process. Missing files fail
// with "Audio file does not exist".
Status check_local_audio_file(std::string_view path);

}  // namespace dusklane::mpv
