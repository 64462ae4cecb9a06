/*
 * Finds the cover of a server track by trying a cache row, then the offline copy, then the library
 * server. backend_track_cover sets that order: cached_backend_cover_art either settles the answer
 * from the row or lets the search go on, and what a later step yields, a picture or none, passes
 * through cache_backend_cover_art before it is returned. A failed step leaves through TRY ahead of
 * that write, so a failed lookup is not remembered as a missing cover.
 */
#include "server/track_covers.hpp"

#include "db/offline.hpp"
#include "db/settings.hpp"
#include "media/asset_cache.hpp"
#include "media/cover_finder.hpp"
#include "media/image_data.hpp"
#include "net/http/backend_clients.hpp"
#include "net/http/backend_requests.hpp"
#include "net/http/transport_error.hpp"
#include "server/backend_url.hpp"
#include "server/credentials.hpp"
#include "server/picture_answers.hpp"
#include "server/routes.hpp"

namespace dusklane::server {
namespace fs = std::filesystem;
namespace {

using Outcome = CachedCoverOutcome;

// The picture is not passed inline here: the asset's file holds it, and the row gets that file
// with its content type.
Status write_file_row(const fs::path& db_path, std::string_view reference, const std::string& source,
                      const media::CachedAsset& asset) {
  return db::cache_cover_art(db_path, reference, CoverArt{std::string(), source}, asset.file, asset.content_type);
}

// The offline copy's file, when the row names one inside the offline folder
// and it is still there.
std::optional<std::string> offline_copy_of(const fs::path& db_path,
                                           const std::optional<db::OfflineDownloadEntry>& entry) {
  if (!entry) return std::nullopt;
  std::error_code error;
  // With an error_code, exists() answers false instead of throwing, so a path that cannot be
  // looked at counts as no copy and the search goes on.
  if (!fs::exists(entry->local_path, error)) return std::nullopt;
  // The folder is taken beside the database: for /data/app.db it is /data/offline-cache. A row
  // naming a file elsewhere is treated as having no copy, so that file is not opened for its
  // picture.
  if (!media::lies_inside(db_path.parent_path() / kOfflineCacheFolder, entry->local_path)) return std::nullopt;
  return entry->local_path;
}

}  // namespace

Status cache_backend_cover_art(const fs::path& db_path, std::string_view reference,
                               const std::optional<CoverArt>& cover) {
  // This row is what cached_backend_cover_art later answers as known_missing, which spares the
  // server a repeated question.
  if (!cover) return db::cache_cover_art(db_path, reference, std::nullopt, std::nullopt, std::nullopt);
  const std::optional<media::CachedAsset> asset = TRY(
      media::cache_data_url_asset(db_path, kCoverCacheKind, reference, cover->data_url));
  if (asset) return write_file_row(db_path, reference, cover->source, *asset);
  // No asset without a failure means the file cache did not take this data URL, so the cover stays
  // inline and the next read tries once more to move it into a file.
  return db::cache_cover_art(db_path, reference, cover, std::nullopt, std::nullopt);
}

Result<CachedCoverOutcome> cached_backend_cover_art(const fs::path& db_path, std::string_view reference,
                                                    const db::CachedCoverArt& row) {
  if (row.file_path) {
    // A file that gives no URL does not end the read: the row may still hold inline data, and
    // failing that the lookup goes further.
    std::optional<std::string> url = TRY(media::cached_asset_data_url(db_path, kCoverCacheKind, *row.file_path));
    if (url) return Outcome{Outcome::Kind::found, CoverArt{std::move(*url), row.source}};
  }
  if (!row.data_url) {
    // Only the source "missing" is final. A row with another source whose file is gone must lead
    // to a new search, or the track would lose its cover until the row expired.
    return Outcome{row.source == "missing" ? Outcome::Kind::known_missing : Outcome::Kind::look_further};
  }
  // An inline row, from before pictures were kept as files.
  const std::optional<media::DecodedDataUrl> decoded = media::decode_data_url(*row.data_url);
  std::optional<std::string> url = decoded ? media::image_data_url(decoded->bytes) : std::nullopt;
  if (!url) return Outcome{Outcome::Kind::look_further};
  const std::optional<media::CachedAsset> asset = TRY(
      media::cache_data_url_asset(db_path, kCoverCacheKind, reference, *url));
  // The picture is already in hand, so the rewrite may fail: the inline row then stays and is
  // converted at a later read.
  if (asset) (void)write_file_row(db_path, reference, row.source, *asset);
  return Outcome{Outcome::Kind::found, CoverArt{std::move(*url), row.source}};
}

Result<std::optional<CoverArt>> backend_track_cover(const fs::path& db_path, const AppSettings& settings,
                                                    std::string_view reference, secret::SecretStore& secrets) {
  if (const std::optional<db::CachedCoverArt> row = TRY(db::get_cover_art_cache(db_path, reference))) {
    const Outcome outcome = TRY(cached_backend_cover_art(db_path, reference, *row));
    if (outcome.kind == Outcome::Kind::found) return std::optional<CoverArt>(outcome.cover);
    if (outcome.kind == Outcome::Kind::known_missing) return std::optional<CoverArt>();
  }

  // Only a copy of this server's track: one of the same id from another
  // server would give another recording's picture.
  std::optional<db::OfflineDownloadEntry> entry;
  // Without an account no copy can be tied to this server, so `entry` stays empty and the offline
  // step is passed over.
  if (const std::optional<BackendAccount> account = backend_account(settings)) {
    entry = TRY(db::get_offline_download(db_path, *account, reference));
  }
  // A copy that is present has the last word: when it holds no picture, none is cached and
  // returned, and the server is not asked.
  if (const std::optional<std::string> copy = offline_copy_of(db_path, entry)) {
    std::optional<CoverArt> cover = TRY(media::find_cover_for(*copy));
    TRY(cache_backend_cover_art(db_path, reference, cover));
    return cover;
  }

  // Only now is the password needed; settings read without it fetch it here.
  const AppSettings asking = settings.tessan_backend_password ? settings : TRY(db::load_settings(db_path, secrets));
  // None comes back only for a 404, so the row written next records a real absence.
  std::optional<CoverArt> cover = TRY(fetch_backend_cover(asking, reference));
  TRY(cache_backend_cover_art(db_path, reference, cover));
  return cover;
}

Result<std::optional<CoverArt>> fetch_backend_cover(const AppSettings& settings, std::string_view reference) {
  namespace http = net::http;
  // Origin and id are settled first, so bad settings or a bad reference fail before a client is
  // made.
  const std::string origin = TRY(configured_backend_origin(settings));
  const std::string id = TRY(backend_track_id(reference));
  http::Request request;
  request.url = origin + TRY(cover_art_route(id));
  request.headers.push_back(TRY(http::backend_authorization(backend_credentials(settings))));
  // 30 s in all, no redirects, bodies capped at the largest picture shown.
  const http::Client client = TRY(http::make_client(http::ClientKind::standard));
  // For error texts only; the request keeps its full address.
  const std::string shown_url = http::without_userinfo(request.url);
  auto sent = client.send(request);
  if (!sent) return fail(std::move(sent.error()).context("Unable to load cover art from " + shown_url));
  // Tested ahead of the general status check, since a 404 here is an answer (no cover) and not a
  // failure.
  if (sent->status() == 404) return std::optional<CoverArt>();
  http::Response answer = TRY(http::ensure_backend_success(std::move(*sent), "/api/cover-art/:id"));
  // Copied out now because read_body below consumes the answer.
  const std::optional<std::string> content_type(answer.header("Content-Type"));
  const std::string bytes = TRY(with_context(std::move(answer).read_body(), "Unable to read cover-art bytes"));
  std::optional<std::string> data_url = backend_picture_data_url(content_type, bytes);
  if (!data_url) return fail("The cover art from " + shown_url + " is not a picture");
  return std::optional<CoverArt>(CoverArt{std::move(*data_url), "backend"});
}

}  // namespace dusklane::server
