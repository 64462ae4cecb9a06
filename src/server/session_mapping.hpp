#pragma once

// The shared playback session as the server keeps it (server ids) and as the
// program keeps it (track references), and the reading of a session answer.

#include <string>
#include <string_view>
#include <vector>

#include "models/playback.hpp"
#include "platform/error.hpp"
#include "server/status_records.hpp"

namespace dusklane::server {

// Each entry trimmed; blank ones dropped; "tessan-track:" put in front
// unless it is there already.
std::vector<std::string> backend_track_references_from_ids(std::vector<std::string> entries);

// The queue from the ids, or from the paths when the id list is empty; the
// base queue likewise, or the queue when that gives nothing; the index
// lowered into the queue; the position raised to 0.
PlaybackSession map_remote_playback_session(RawTessanPlaybackSession session);

// The session as it would come back from a server that kept it unchanged.
PlaybackSession normalized_session_copy(const PlaybackSession& session);

// The session of a session answer ({"playback_session": S},
// {"playbackSession": S} or S itself). Stricter than
// read_playback_session_response: the object taken as the session must name
// at least one session key, so an answer of another shape ({}, a wrapper
// holding null) is refused rather than read as an empty session.
Result<RawTessanPlaybackSession> read_shared_session_answer(std::string_view body);

}  // namespace dusklane::server
