#pragma once

// Why a server track failed to play: one ranged request for the first byte
// of its stream, judged by the answer's status.

#include <optional>
#include <string>

#include "models/settings.hpp"
#include "net/http/client.hpp"
#include "platform/error.hpp"

namespace dusklane::server {

inline constexpr const char* kStreamingFileUnavailable =
    "Streaming file unavailable. Select Original Quality in Settings.";

// None outside server mode, for a track that is not a server reference and
// when the stream answers 2xx; the advice text for 409; the server error
// text for any other status. Fails when no answer comes.
Result<std::optional<std::string>> diagnose_backend_stream_failure(const AppSettings& settings,
                                                                   const std::string& track);
// The same on a client the caller made (tests shorten its time-outs).
Result<std::optional<std::string>> diagnose_backend_stream_failure(const AppSettings& settings,
                                                                   const std::string& track,
                                                                   const net::http::Client& client);

}  // namespace dusklane::server
