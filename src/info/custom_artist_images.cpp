#include "info/custom_artist_images.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "info/artist_images.hpp"
#include "media/image_data.hpp"
#include "net/http/backend_requests.hpp"
#include "net/http/server_clients.hpp"
#include "platform/text.hpp"
#include "platform/unique_fd.hpp"
#include "server/backend_url.hpp"
#include "server/content_types.hpp"
#include "server/credentials.hpp"
#include "server/info_requests.hpp"
#include "server/request_bodies.hpp"
#include "server/routes.hpp"

namespace dusklane::info {
namespace {

namespace http = net::http;

constexpr const char* kUploadsServerOnly =
    "Custom artist photo uploads are available only in Dusklane Audio Library backend mode right now";
constexpr const char* kRestoreServerOnly =
    "Automatic artist photo restore is available only in Dusklane Audio Library backend mode right now";
constexpr const char* kEmptyFile = "The selected artist image file was empty";
constexpr const char* kTooLarge = "The selected artist image exceeds the backend's 12 MB limit";
constexpr const char* kNotAPicture = "Please choose a JPEG, PNG, WebP, GIF, or BMP image";

Error unreadable(const std::string& path, int error) {
  return Error::from_errno(error, "Unable to read artist image from " + path);
}

// At most `limit` + 1 bytes, so a file that grew since it was measured is
// still caught by the size check.
Result<std::string> read_bounded(int fd, const std::string& path, std::uint64_t limit) {
  std::string bytes;
  char buffer[64 * 1024];
  while (bytes.size() <= limit) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return fail(unreadable(path, errno));
    if (got == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  return bytes;
}

// Posts the change, then fetches the picture the server serves after it.
Result<std::optional<ArtistImage>> change_server_picture(const AppSettings& settings, std::string_view key,
                                                         const server::RawArtistImagePayload& body) {
  const std::string origin = TRY(server::configured_backend_origin(settings));
  auto client = http::make_client(http::ClientKind::standard);
  if (!client) {
    std::string text = "Unable to create Tessan backend HTTP client: " + error_text(client.error());
    return fail(std::move(client.error()).context(std::move(text)));
  }
  const http::Credentials credentials = server::backend_credentials(settings);
  TRY(http::post_json_expect_empty(http::BackendTarget{*client, credentials, origin}, server::routes::artist_image,
                                   body));
  return server::server_artist_image(settings, key);
}

TextResult<std::optional<ArtistImage>> cache_and_answer(const std::filesystem::path& db_path, const std::string& key,
                                                        Result<std::optional<ArtistImage>> image) {
  if (!image) return std::unexpected(error_text(image.error()));
  const std::optional<std::string> url = *image ? std::optional<std::string>((*image)->url) : std::nullopt;
  // A failed cache write costs only a later fetch.
  (void)cache_backend_artist_image(db_path, key, url);
  return std::move(*image);
}

}  // namespace

Result<ArtistUpload> read_artist_upload(const std::string& path) {
  // Non-blocking, so that a pipe named by the path cannot hold the open up.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd) return fail(unreadable(path, errno));
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return fail(unreadable(path, errno));
  if (!S_ISREG(info.st_mode)) return fail(unreadable(path, S_ISDIR(info.st_mode) ? EISDIR : EINVAL));
  if (info.st_size == 0) return fail(kEmptyFile);
  if (static_cast<std::uint64_t>(info.st_size) > kMaxArtistUploadBytes) return fail(kTooLarge);
  if (!server::content_type_from_image_path(path)) return fail(kNotAPicture);

  std::string bytes = TRY(read_bounded(fd.get(), path, kMaxArtistUploadBytes));
  if (bytes.empty()) return fail(kEmptyFile);
  if (bytes.size() > kMaxArtistUploadBytes) return fail(kTooLarge);
  // The type the bytes show is the one sent: a name is only a claim.
  const std::optional<std::string_view> type = media::sniff_image_type(bytes);
  if (!type) return fail(kNotAPicture);
  return ArtistUpload{std::move(bytes), std::string(*type)};
}

TextResult<std::optional<ArtistImage>> upload_custom_artist_image(const InfoServices& services,
                                                                  const std::filesystem::path& db_path,
                                                                  const std::string& name,
                                                                  const std::string& image_path) {
  const std::string key(text::trim(name));
  if (key.empty()) return std::optional<ArtistImage>();
  const std::string path(text::trim(image_path));
  if (path.empty()) return std::unexpected(std::string("Please choose an image file"));
  const AppSettings settings = TRY(load_info_settings(services, db_path));
  if (!is_server_mode(settings)) return std::unexpected(std::string(kUploadsServerOnly));

  auto image = [&]() -> Result<std::optional<ArtistImage>> {
    TRY(server::configured_backend_origin(settings));
    ArtistUpload upload = TRY(read_artist_upload(path));
    return change_server_picture(
        settings, key, server::artist_image_upload_payload(key, std::move(upload.content_type), upload.bytes));
  }();
  return cache_and_answer(db_path, key, std::move(image));
}

TextResult<std::optional<ArtistImage>> restore_automatic_artist_image(const InfoServices& services,
                                                                      const std::filesystem::path& db_path,
                                                                      const std::string& name) {
  const std::string key(text::trim(name));
  if (key.empty()) return std::optional<ArtistImage>();
  const AppSettings settings = TRY(load_info_settings(services, db_path));
  if (!is_server_mode(settings)) return std::unexpected(std::string(kRestoreServerOnly));
  return cache_and_answer(db_path, key,
                          change_server_picture(settings, key, server::artist_image_restore_payload(key)));
}

}  // namespace dusklane::info
