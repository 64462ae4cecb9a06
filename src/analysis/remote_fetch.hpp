#pragma once

// Fetching a server track's audio for tempo analysis: the streaming client
// with the user's Authorization value, the checks on the stream address, and
// the classification of a failed request into "this track" or "the whole
// server" (which stops the run, so a wrong password or a throttling server is
// not asked again for every remaining track).

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "analysis/ffmpeg.hpp"
#include "net/http/client.hpp"
#include "platform/error.hpp"

namespace dusklane::analysis {

enum class RemoteFetchFailureKind { track, authentication, configuration, throttled, transport };

struct RemoteFetchError {
  std::string message;
  RemoteFetchFailureKind kind = RemoteFetchFailureKind::track;
  bool operator==(const RemoteFetchError&) const = default;
};

// Why one server track could not be analysed. `stops_run` is set for a
// failure that concerns the whole server; every other failure (this track's
// status, its decoding, a run already stopping) lets the run go on.
struct RemoteTrackFailure {
  std::string message;
  bool stops_run = false;

  RemoteTrackFailure(std::string text, bool stops) : message(std::move(text)), stops_run(stops) {}
  RemoteTrackFailure(RemoteFetchError error)  // NOLINT: every fetch error is a track failure
      : message(std::move(error.message)), stops_run(error.kind != RemoteFetchFailureKind::track) {}
  RemoteTrackFailure(const Error& error) : message(error_text(error)) {}  // NOLINT: plain failures never stop
};

template <class T>
using RemoteResult = std::expected<T, RemoteTrackFailure>;

inline constexpr std::string_view kRemoteCancelled = "BPM analysis stopped after another backend stream request failed";
inline constexpr std::string_view kRemoteUserAgent = "TessanDesktop/1.0";
inline constexpr std::size_t kRemoteBufferBytes = 65536;

// The streaming client's fixed options and the Authorization value, shared
// read-only by a run's workers. Each request gets a client of its own whose
// total time-out is the time left to its track.
struct RemoteHttpContext {
  net::http::ClientOptions options;
  std::string authorization;  // never logged or quoted
};

// Fails with "Tessan backend authorization is required for BPM analysis"
// (blank), "... contains invalid HTTP header characters" (a control
// character other than tab) or "Unable to create the Tessan backend BPM
// streaming client".
Result<RemoteHttpContext> remote_http_context(std::string authorization);

RemoteFetchError remote_timed_out(std::string_view label,
                                  RemoteFetchFailureKind kind = RemoteFetchFailureKind::transport);
RemoteTrackFailure remote_cancelled();

// Nothing while the run goes on and the track has time left; else the
// cancellation or the time-out.
RemoteResult<void> ensure_remote_analysis_active(const std::atomic<bool>& stop, Clock::time_point deadline,
                                                 std::string_view label);
// The same while the body of an accepted answer is read: the server answered
// for this track, so a body that stalls past the deadline fails this track
// only and the run goes on.
RemoteResult<void> ensure_remote_body_active(const std::atomic<bool>& stop, Clock::time_point deadline,
                                             std::string_view label);

// " (Retry-After=N)" for a header of decimal digits (N clamped to 1..3600),
// else "".
std::string retry_after_suffix(std::optional<std::string_view> header);

// GET of `address` with the Authorization value, the body left unread. An
// address with credentials, one that does not parse, or one that is not
// http or https is refused before anything is sent.
std::expected<net::http::Response, RemoteFetchError> fetch_remote_audio(const RemoteHttpContext& context,
                                                                        std::string_view address,
                                                                        std::string_view label,
                                                                        Clock::time_point deadline);

}  // namespace dusklane::analysis
