/*
 * Builds the stream addresses used for tempo analysis, works out adjusted tempos and posts tempos
 * to the server. adjusted_backend_bpm is arithmetic alone and sends nothing; its empty result
 * means the same as an empty value given to save_backend_track_bpms, namely a cleared tempo.
 */
#include "server/track_tempo.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "net/http/backend_clients.hpp"
#include "net/http/backend_requests.hpp"
#include "server/backend_url.hpp"
#include "server/credentials.hpp"
#include "server/request_bodies.hpp"
#include "server/routes.hpp"
#include "server/stream_sources.hpp"

namespace dusklane::server {

Result<std::vector<TrackStream>> track_streams(const AppSettings& settings,
                                               const std::vector<std::string>& references) {
  std::vector<TrackStream> sources;
  sources.reserve(references.size());
  for (const std::string& reference : references) {
    // The quality is fixed, so the playback setting does not change which audio is analysed.
    sources.push_back({reference, TRY(backend_track_stream_url(settings, reference, AudioQuality::original))});
  }
  return sources;
}

Status save_backend_track_bpms(const AppSettings& settings,
                               const std::vector<std::pair<std::string, std::optional<std::int64_t>>>& values,
                               MetadataEditMode mode) {
  // Checked even for an empty list, which therefore still fails when no server is configured.
  const std::string origin = TRY(configured_backend_origin(settings));
  const net::http::Client client = TRY(net::http::make_client(net::http::ClientKind::standard));
  const net::http::Credentials credentials = backend_credentials(settings);
  const net::http::BackendTarget target{client, credentials, origin};
  for (const auto& [reference, bpm] : values) {
    // Built inside the loop: a bad reference in third place is noticed only after the first two
    // values were posted.
    const RawTrackBpmPayload body = TRY(track_bpm_payload(reference, bpm, mode));
    TRY(net::http::post_json_expect_empty(target, routes::track_bpm, body));
  }
  return {};
}

Result<std::optional<std::int64_t>> adjusted_backend_bpm(std::optional<std::int64_t> current,
                                                         TrackBpmAdjustment adjustment) {
  using Limits = std::numeric_limits<std::int64_t>;
  // Comes before the check for a tempo, so a track without one can still be reset.
  if (adjustment == TrackBpmAdjustment::reset) return std::optional<std::int64_t>();
  if (!current) return fail("No BPM available for this track");
  std::int64_t value = 0;
  if (adjustment == TrackBpmAdjustment::double_) {
    // On overflow `value` holds a wrapped number, so it is replaced by the limit on the side of
    // the sign.
    if (__builtin_mul_overflow(*current, 2, &value)) value = *current < 0 ? Limits::min() : Limits::max();
  } else {
    // Rounded with halves away from zero; half of any 64-bit value fits.
    value = static_cast<std::int64_t>(std::round(static_cast<double>(*current) * 0.5));
  }
  // Keeps the result at 1 or more: 121 halves to 60.5 and gives 61, while 0 doubled stays 0 and is
  // raised to 1, as is any negative result.
  return std::max<std::int64_t>(value, 1);
}

}  // namespace dusklane::server
