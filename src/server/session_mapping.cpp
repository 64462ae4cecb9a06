/*
 * Turns the playback session a server sends into the program's own form.
 * read_shared_session_answer parses the body, finds the session in it and decodes it;
 * map_remote_playback_session then makes ids into track references and brings index and position
 * into range. normalized_session_copy applies the same range rules to a session already in the
 * program's form.
 */
#include "server/session_mapping.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "json/json.hpp"
#include "platform/text.hpp"
#include "server/routes.hpp"

namespace dusklane::server {
namespace {

// The size is written out, so it must change with the list: were it larger, the spare entries
// would be empty keys.
constexpr std::array<std::string_view, 19> kSessionKeys{
    "queue_track_ids",
    "queueTrackIds",
    "base_queue_track_ids",
    "baseQueueTrackIds",
    "queue_paths",
    "queuePaths",
    "base_queue_paths",
    "baseQueuePaths",
    "current_index",
    "currentIndex",
    "position_seconds",
    "positionSeconds",
    "paused",
    "repeat_mode",
    "repeatMode",
    "shuffle_enabled",
    "shuffleEnabled",
    "updated_at",
    "updatedAt",
};

bool names_a_session_key(const json::Value& value) {
  if (value.kind() != json::Value::Kind::object) return false;
  return std::any_of(kSessionKeys.begin(), kSessionKeys.end(),
                     [&](std::string_view key) { return value.find(key) != nullptr; });
}

std::uint64_t index_within(std::uint64_t index, std::size_t size) {
  // Size 0 is handled first because size - 1 would wrap to the largest value. Index 7 in a queue
  // of 3 gives 2.
  return size == 0 ? 0 : std::min<std::uint64_t>(index, size - 1);
}

double position_or_zero(double position) { return std::isfinite(position) && position > 0 ? position : 0.0; }

}  // namespace

std::vector<std::string> backend_track_references_from_ids(std::vector<std::string> entries) {
  std::vector<std::string> references;
  references.reserve(entries.size());
  for (const std::string& entry : entries) {
    const std::string_view trimmed = text::trim(entry);
    if (trimmed.empty()) continue;
    // Entries may be bare ids or full references: " 42 " becomes "tessan-track:42", while
    // "tessan-track:42" is kept and does not get the prefix twice.
    if (trimmed.starts_with(kBackendTrackPrefix)) {
      references.emplace_back(trimmed);
    } else {
      references.push_back(std::string(kBackendTrackPrefix) + std::string(trimmed));
    }
  }
  return references;
}

PlaybackSession map_remote_playback_session(RawTessanPlaybackSession session) {
  PlaybackSession mapped;
  // Ids win over paths, and the choice looks at the raw list: ids that are all blank give an empty
  // queue, not the paths.
  mapped.queue_paths = backend_track_references_from_ids(
      session.queue_track_ids.empty() ? std::move(session.queue_paths) : std::move(session.queue_track_ids));
  mapped.base_queue_paths = backend_track_references_from_ids(session.base_queue_track_ids.empty()
                                                                  ? std::move(session.base_queue_paths)
                                                                  : std::move(session.base_queue_track_ids));
  if (mapped.base_queue_paths.empty()) mapped.base_queue_paths = mapped.queue_paths;
  // The mapped queue sets the bound, as dropped blank entries can make it shorter than the
  // received one.
  mapped.current_index = index_within(session.current_index, mapped.queue_paths.size());
  mapped.position_seconds = position_or_zero(session.position_seconds);
  mapped.paused = session.paused;
  mapped.repeat_mode = session.repeat_mode;
  mapped.shuffle_enabled = session.shuffle_enabled;
  return mapped;
}

PlaybackSession normalized_session_copy(const PlaybackSession& session) {
  PlaybackSession copy = session;
  if (copy.base_queue_paths.empty()) copy.base_queue_paths = copy.queue_paths;
  copy.current_index = index_within(session.current_index, copy.queue_paths.size());
  copy.position_seconds = position_or_zero(session.position_seconds);
  return copy;
}

Result<RawTessanPlaybackSession> read_shared_session_answer(std::string_view body) {
  const json::Value answer = TRY(json::parse(body));
  // This points into `answer`, which must stay alive until the session is decoded.
  const json::Value* session = &answer;
  if (answer.kind() == json::Value::Kind::object) {
    if (const json::Value* wrapped = answer.find("playback_session")) {
      session = wrapped;
    } else if (const json::Value* wrapped_camel = answer.find("playbackSession")) {
      session = wrapped_camel;
    }
  }
  // An object with none of the session keys, such as {}, or a wrapped value that is not an object
  // fails here, before decoding. One key in either spelling is enough to pass.
  if (!names_a_session_key(*session)) return fail("the answer holds no playback session");
  return json::from_value<RawTessanPlaybackSession>(*session);
}

}  // namespace dusklane::server
