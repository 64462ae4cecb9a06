#pragma once

// One consistent picture of the player, read over one IPC connection.

#include <vector>

#include "models/playback.hpp"
#include "mpv/ipc.hpp"
#include "platform/error.hpp"

namespace dusklane::mpv {

// The output devices the player offers, "auto" first when it did not list it.
Result<std::vector<AudioDevice>> read_audio_devices(IpcConnection& connection);

// Reads the state properties one after another. The player moves between files
// while they are read, so the picture is settled: an entry whose file is still
// opening is named by its playlist entry, and an idle player holds no file.
Result<PlaybackState> read_playback_snapshot(IpcConnection& connection);

}  // namespace dusklane::mpv
