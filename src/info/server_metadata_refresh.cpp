/*
 * Reads an album's tracks from the backend and sends accepted metadata edits back to it. Loading
 * takes two requests: the album list, to find the id, then that album's detail, for its songs.
 * Sending rewrites the local override records into the backend's payload, where a track is named
 * by its bare id, and posts them in one request. Each step returns early on failure.
 */
#include "info/server_metadata_refresh.hpp"

#include "info/server_info.hpp"
#include "net/http/backend_requests.hpp"
#include "net/http/server_clients.hpp"
#include "platform/text.hpp"
#include "server/album_selection.hpp"
#include "server/credentials.hpp"
#include "server/library_load.hpp"
#include "server/library_records.hpp"
#include "server/routes.hpp"

namespace dusklane::info {
namespace {

namespace http = net::http;

constexpr const char* kAlbumNotFound = "Album not found in Tessan backend";
constexpr const char* kInvalidReference = "Invalid backend track reference in metadata refresh";

}  // namespace

Result<std::vector<Track>> load_server_album_tracks(const AppSettings& settings, const std::string& album,
                                                    const std::optional<std::string>& album_artist) {
  const std::string origin = TRY(server_origin(settings));
  const http::Client client = TRY(http::make_client(http::ClientKind::standard));
  const http::Credentials credentials = server::backend_credentials(settings);
  const http::BackendTarget target{client, credentials, origin};
  const auto albums = TRY(http::get_json<std::vector<server::RawSubsonicAlbum>>(target, server::routes::albums));
  for (const server::RawSubsonicAlbum& candidate : albums) {
    // The first match in the backend's order wins; later albums that would match as well are not
    // looked at.
    if (!server::album_matches(candidate, album, album_artist)) continue;
    const std::string route = TRY(server::album_route(candidate.id));
    server::RawAlbumDetailPayload detail = TRY(http::get_json<server::RawAlbumDetailPayload>(target, route));
    std::vector<Track> tracks;
    tracks.reserve(detail.album.song.size());
    for (server::RawSubsonicTrack& song : detail.album.song) tracks.push_back(server::map_backend_track(std::move(song)));
    return tracks;
  }
  // Reached only when the list was loaded and nothing in it matched; a failed request has returned
  // its own error before.
  return fail(kAlbumNotFound);
}

Result<server::RawMetadataRefreshPayload> metadata_refresh_payload(
    const std::vector<db::TrackMetadataOverride>& overrides) {
  server::RawMetadataRefreshPayload payload;
  for (const db::TrackMetadataOverride& entry : overrides) {
    std::string_view reference = entry.track_path;
    // One reference without the server prefix, or with nothing but blanks after it, refuses the
    // whole batch, so no partial payload is built.
    if (!reference.starts_with(kServerTrackPrefix)) return fail(kInvalidReference);
    reference.remove_prefix(kServerTrackPrefix.size());
    if (text::is_blank(reference)) return fail(kInvalidReference);
    server::RawMetadataRefreshOverride& sent = payload.overrides.emplace_back();
    // Copies just the edit values the two types share. The id is not among them and is set
    // separately, from the reference without its prefix.
    static_cast<MetadataOverrideValues&>(sent) = entry;
    sent.id = std::string(reference);
  }
  return payload;
}

Status send_server_metadata_refresh(const AppSettings& settings,
                                    const std::vector<db::TrackMetadataOverride>& overrides) {
  const std::string origin = TRY(server_origin(settings));
  // Built before the client, so an invalid reference fails before anything is sent. An empty list
  // of overrides passes and is posted as an empty payload.
  const server::RawMetadataRefreshPayload payload = TRY(metadata_refresh_payload(overrides));
  const http::Client client = TRY(http::make_client(http::ClientKind::standard));
  const http::Credentials credentials = server::backend_credentials(settings);
  return http::post_json_expect_empty(http::BackendTarget{client, credentials, origin},
                                      server::routes::album_metadata_refresh, payload);
}

}  // namespace dusklane::info
