#pragma once

#include "mpv/commands.hpp"

namespace dusklane {

// What the playback commands use of the library server. This build has no
// server client yet: every server lookup fails with one text.
const mpv::ServerPlayback& server_playback();

}  // namespace dusklane
