/*
 * Each operation first opens a session of client, credentials and origin, then either posts a
 * refresh request or looks a name up in one of the server's lists. The first matching entry
 * decides, and its id leads to the detail route where more is needed. A picture's address comes
 * from the list or the detail, is resolved against the origin, and ends as a data URL, or as the
 * plain address when the fetch fails.
 */
#include "server/info_requests.hpp"

#include <charconv>
#include <vector>

#include "media/image_data.hpp"
#include "net/http/backend_clients.hpp"
#include "net/http/backend_requests.hpp"
#include "net/http/transport_error.hpp"
#include "platform/text.hpp"
#include "server/album_selection.hpp"
#include "server/backend_url.hpp"
#include "server/credentials.hpp"
#include "server/picture_answers.hpp"
#include "server/request_bodies.hpp"
#include "server/routes.hpp"

namespace dusklane::server {
namespace {

namespace http = net::http;

// Only ASCII letters are folded: " Muse" equals "MUSE ", but names that differ in the case of an
// accented letter stay different.
bool same_trimmed_ascii_iequal(std::string_view a, std::string_view b) {
  return text::ascii_iequals(text::trim(a), text::trim(b));
}

// One client, the credentials and the origin, for the requests of one step.
struct BackendSession {
  http::Client client;
  http::Credentials credentials;
  std::string origin;

  http::BackendTarget target() const { return {client, credentials, origin}; }
};

// The origin is resolved before the client is built, so a missing address is the error reported
// even if the client would fail too.
Result<BackendSession> open_session(const AppSettings& settings) {
  std::string origin = TRY(configured_backend_origin(settings));
  http::Client client = TRY(http::make_client(http::ClientKind::standard));
  return BackendSession{std::move(client), backend_credentials(settings), std::move(origin)};
}

// Takes two requests: the whole artist list, then the detail of the first entry whose name
// matches. Later entries with the same name are not tried, even when the first one's detail is
// absent. No match and an absent detail both give an empty optional; other failures are passed on
// as errors.
Result<std::optional<RawArtistDetailPayload>> find_artist_detail(const BackendSession& session, std::string_view name) {
  using Detail = std::optional<RawArtistDetailPayload>;
  const auto artists = TRY(http::get_json<std::vector<RawSubsonicArtist>>(session.target(), routes::artists));
  for (const RawSubsonicArtist& artist : artists) {
    if (!same_trimmed_ascii_iequal(artist.name, name)) continue;
    const std::string route = TRY(artist_route(artist.id));
    return http::get_json_optional<RawArtistDetailPayload>(session.target(), route);
  }
  return Detail();
}

struct FetchedAsset {
  std::optional<std::string> content_type;
  std::string bytes;
  bool oversized = false;  // announced larger than a picture the page is given; not read
};

// The answer at `url`: with credentials on the server's own origin, without
// them anywhere else.
Result<FetchedAsset> fetch_asset(const BackendSession& session, const std::string& url) {
  const bool own = url.starts_with(session.origin + "/");
  std::optional<http::Response> response;
  if (own) {
    // Cutting off just the origin leaves a route that still starts with "/".
    auto sent = http::send_backend_request(session.target(), http::Method::get, url.substr(session.origin.size()));
    if (!sent)
      return fail(std::move(sent.error()).context("Unable to load backend asset from " + http::without_userinfo(url)));
    response = std::move(*sent);
  } else {
    const http::Client external = TRY(http::make_client(http::ClientKind::external_asset));
    http::Request request;
    request.url = url;
    auto sent = external.send(request);
    if (!sent)
      return fail(std::move(sent.error()).context("Unable to load backend asset from " + http::without_userinfo(url)));
    response = std::move(*sent);
  }
  // Both branches meet here, so a refused status is an error for outside addresses as well as for
  // the server's own.
  http::Response ok = TRY(http::ensure_backend_success(std::move(*response), "backend asset"));
  std::optional<std::string> type;
  if (const auto header = ok.header("Content-Type")) type = std::string(*header);
  // The announced length only serves to skip a body that is too large. A header that is absent,
  // not wholly a number ("12abc") or too big for size_t is ignored and the body is read; a length
  // of exactly the cap is read too.
  if (const auto length = ok.header("Content-Length")) {
    std::size_t announced = 0;
    const auto [end, error] = std::from_chars(length->data(), length->data() + length->size(), announced);
    if (error == std::errc() && end == length->data() + length->size() && announced > media::kMaxImageBytes) {
      return FetchedAsset{std::move(type), {}, true};
    }
  }
  // Reading the body consumes the response, which is why the content type was copied into its own
  // string beforehand.
  std::string bytes = TRY(with_context(std::move(ok).read_body(), "Unable to read backend asset bytes"));
  return FetchedAsset{std::move(type), std::move(bytes)};
}

// The picture of an artist image address the server gave.
Result<ArtistImage> backend_picture(const BackendSession& session, const std::string& url) {
  // The scheme is compared without regard to case, and substr copes with addresses shorter than
  // five characters.
  if (text::ascii_lower(url.substr(0, 5)) == "data:") {
    // A picture given inline is passed on only as a picture its bytes show, and never quoted back whole.
    const std::optional<media::DecodedDataUrl> decoded = media::decode_data_url(url);
    // Only the decoded bytes go on, so the type the inline address claims has no say in the
    // result.
    std::optional<std::string> data_url = decoded ? media::image_data_url(decoded->bytes) : std::nullopt;
    if (!data_url) return fail("The backend artist image given inline is not a picture");
    return ArtistImage{std::move(*data_url), "backend"};
  }
  if (!url.starts_with("http://") && !url.starts_with("https://")) {
    return fail("Unable to load backend asset from " + http::without_userinfo(url));
  }
  // A refused status or a body that breaks off counts as a failed fetch as much as a lost
  // connection does. An oversized answer does not: it comes back as a success and ends in the
  // error below.
  auto fetched = fetch_asset(session, url);
  // A picture that cannot be fetched here is left to the view, at its address.
  if (!fetched) return ArtistImage{url, "backend"};
  // A missing Content-Type leaves the decision to the bytes. A type that is present must be an
  // allowed one, and even then the bytes must prove to be a picture.
  const bool typed_as_picture = !fetched->oversized &&
                                (!fetched->content_type || is_allowed_image_type(*fetched->content_type));
  std::optional<std::string> data_url = typed_as_picture ? media::image_data_url(fetched->bytes) : std::nullopt;
  if (!data_url) return fail("The backend asset from " + http::without_userinfo(url) + " is not a picture");
  return ArtistImage{std::move(*data_url), "backend"};
}

}  // namespace

// Finds the album in the full list, then asks for its detail. The first match settles the answer:
// if it has no notes, the result is empty, even when it has a source address or a later album
// would match as well.
Result<std::optional<AlbumInfo>> backend_album_info(const AppSettings& settings, std::string_view album,
                                                    const std::optional<std::string>& artist) {
  const BackendSession session = TRY(open_session(settings));
  const auto albums = TRY(http::get_json<std::vector<RawSubsonicAlbum>>(session.target(), routes::albums));
  for (const RawSubsonicAlbum& candidate : albums) {
    if (!album_matches(candidate, album, artist)) continue;
    const std::string route = TRY(album_route(candidate.id));
    const auto detail = TRY(http::get_json<RawAlbumDetailPayload>(session.target(), route));
    if (!detail.info || !detail.info->notes) return std::optional<AlbumInfo>();
    return std::optional<AlbumInfo>(AlbumInfo{detail.info->notes, detail.info->source_url, "backend"});
  }
  return std::optional<AlbumInfo>();
}

// Posts the names as given, without looking the album up first, so success means the server
// accepted the request and not that new information is there.
Status request_backend_album_info_refresh(const AppSettings& settings, std::string_view album,
                                          const std::optional<std::string>& artist) {
  const BackendSession session = TRY(open_session(settings));
  return http::post_json_expect_empty(session.target(), routes::album_info_refresh,
                                      album_info_refresh_payload(std::string(album), artist));
}

Result<std::optional<ArtistInfo>> backend_artist_info(const AppSettings& settings, std::string_view name) {
  const BackendSession session = TRY(open_session(settings));
  const auto detail = TRY(find_artist_detail(session, name));
  if (!detail || !detail->info) return std::optional<ArtistInfo>();
  const RawArtistInfo& info = *detail->info;
  // An absent gender stays absent; the other fields are passed on as the server gave them, so a
  // record may be returned with no biography.
  return std::optional<ArtistInfo>(ArtistInfo{info.biography, info.source_url,
                                              info.gender ? artist_gender_from_db_str(*info.gender) : std::nullopt,
                                              "backend"});
}

Status request_backend_artist_info_refresh(const AppSettings& settings, std::string_view name) {
  const BackendSession session = TRY(open_session(settings));
  return http::post_json_expect_empty(session.target(), routes::artist_info_refresh,
                                      artist_info_refresh_payload(std::string(name)));
}

// Tries three places for the address in turn: the list entry, the artist in its detail, then the
// medium image of the detail's info. An address in the list saves the second request.
Result<std::optional<ArtistImage>> backend_artist_image(const AppSettings& settings, std::string_view name) {
  const BackendSession session = TRY(open_session(settings));
  const auto artists = TRY(http::get_json<std::vector<RawSubsonicArtist>>(session.target(), routes::artists));
  // Points into the list fetched above, which therefore has to stay alive and unchanged until the
  // function is done with it.
  const RawSubsonicArtist* artist = nullptr;
  for (const RawSubsonicArtist& candidate : artists) {
    if (same_trimmed_ascii_iequal(candidate.name, name)) {
      artist = &candidate;
      break;
    }
  }
  if (!artist) return std::optional<ArtistImage>();
  std::optional<std::string> address = artist->artist_image_url;
  if (!address) {
    const std::string route = TRY(artist_route(artist->id));
    const auto detail = TRY(http::get_json_optional<RawArtistDetailPayload>(session.target(), route));
    // An absent detail is no error here; the address simply stays empty and the answer is "no
    // picture".
    if (detail) {
      address = detail->artist.artist_image_url;
      if (!address && detail->info) address = detail->info->medium_image_url;
    }
  }
  if (!address) return std::optional<ArtistImage>();
  const std::string url = resolve_backend_asset_url(session.origin, *address);
  return std::optional<ArtistImage>(TRY(backend_picture(session, url)));
}

Status request_backend_artist_image_refresh(const AppSettings& settings, std::string_view name) {
  const BackendSession session = TRY(open_session(settings));
  return http::post_json_expect_empty(session.target(), routes::artist_image_refresh,
                                      artist_image_refresh_payload(std::string(name)));
}

}  // namespace dusklane::server
