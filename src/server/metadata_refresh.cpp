/*
 * Fetches one album's tracks from the library server and posts metadata overrides back to it.
 * Loading makes two requests, the album list and then the detail of the first match, whose songs
 * are mapped into Track. Sending first turns the overrides into a payload, replacing each prefixed
 * track path with the bare server id. Both directions take origin and credentials from the
 * settings and join them with a client in a BackendTarget.
 */
#include "server/metadata_refresh.hpp"

#include "net/http/backend_clients.hpp"
#include "net/http/backend_requests.hpp"
#include "platform/text.hpp"
#include "server/album_selection.hpp"
#include "server/backend_url.hpp"
#include "server/credentials.hpp"
#include "server/library_load.hpp"
#include "server/library_records.hpp"
#include "server/routes.hpp"

namespace dusklane::server {
namespace {

namespace http = net::http;

constexpr const char* kAlbumNotFound = "Album not found in Tessan backend";
constexpr const char* kInvalidReference = "Invalid backend track reference in metadata refresh";

}  // namespace

Result<std::vector<Track>> load_backend_album_tracks(const AppSettings& settings, const std::string& album,
                                                     const std::optional<std::string>& album_artist) {
  const std::string origin = TRY(configured_backend_origin(settings));
  const http::Client client = TRY(http::make_client(http::ClientKind::standard));
  const http::Credentials credentials = backend_credentials(settings);
  const http::BackendTarget target{client, credentials, origin};
  const auto albums = TRY(http::get_json<std::vector<RawSubsonicAlbum>>(target, routes::albums));
  for (const RawSubsonicAlbum& candidate : albums) {
    // The first match in list order decides. If its route or detail then fails, that error is
    // returned and no later candidate is tried.
    if (!album_matches(candidate, album, album_artist)) continue;
    const std::string route = TRY(album_route(candidate.id));
    RawAlbumDetailPayload detail = TRY(http::get_json<RawAlbumDetailPayload>(target, route));
    std::vector<Track> tracks;
    tracks.reserve(detail.album.song.size());
    // Moves each song out of `detail`, whose songs must not be read afterwards.
    for (RawSubsonicTrack& song : detail.album.song) tracks.push_back(map_backend_track(std::move(song)));
    return tracks;
  }
  return fail(kAlbumNotFound);
}

// All or nothing: one bad path fails the whole payload. An empty list gives an empty payload,
// which the sender still posts.
Result<RawMetadataRefreshPayload> metadata_refresh_payload(const std::vector<db::TrackMetadataOverride>& overrides) {
  RawMetadataRefreshPayload payload;
  for (const db::TrackMetadataOverride& entry : overrides) {
    std::string_view reference = entry.track_path;
    if (!reference.starts_with(kBackendTrackPrefix)) return fail(kInvalidReference);
    reference.remove_prefix(kBackendTrackPrefix.size());
    // A path that is only the prefix would otherwise send a blank id. With the prefix followed by
    // 42, the id sent is "42".
    if (text::is_blank(reference)) return fail(kInvalidReference);
    RawMetadataRefreshOverride& sent = payload.overrides.emplace_back();
    // Assigning through the base copies just the override values; the id is set separately from
    // the stripped path.
    static_cast<MetadataOverrideValues&>(sent) = entry;
    sent.id = std::string(reference);
  }
  return payload;
}

Status send_backend_metadata_refresh(const AppSettings& settings,
                                     const std::vector<db::TrackMetadataOverride>& overrides) {
  const std::string origin = TRY(configured_backend_origin(settings));
  // Comes after the origin check, so when the address is missing and a reference is bad, the
  // missing address is the error reported.
  const RawMetadataRefreshPayload payload = TRY(metadata_refresh_payload(overrides));
  const http::Client client = TRY(http::make_client(http::ClientKind::standard));
  const http::Credentials credentials = backend_credentials(settings);
  return http::post_json_expect_empty(http::BackendTarget{client, credentials, origin}, routes::album_metadata_refresh,
                                      payload);
}

}  // namespace dusklane::server
