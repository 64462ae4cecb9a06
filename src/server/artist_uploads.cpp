/*
 * Replaces or restores an artist's picture on the server and returns the picture served
 * afterwards. An upload checks the file in stages, from open and file status through size and name
 * to the bytes themselves, before anything is posted. Uploads and restores differ only in the
 * request body and share the step that posts it and fetches the result.
 */
#include "server/artist_uploads.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "media/image_data.hpp"
#include "net/http/backend_clients.hpp"
#include "net/http/backend_requests.hpp"
#include "platform/unique_fd.hpp"
#include "server/backend_url.hpp"
#include "server/content_types.hpp"
#include "server/credentials.hpp"
#include "server/info_requests.hpp"
#include "server/request_bodies.hpp"
#include "server/routes.hpp"

namespace dusklane::server {
namespace {

namespace http = net::http;

constexpr const char* kEmptyFile = "The selected artist image file was empty";
constexpr const char* kTooLarge = "The selected artist image exceeds the backend's 12 MB limit";
constexpr const char* kNotAPicture = "Please choose a JPEG, PNG, WebP, GIF, or BMP image";

// The error number is passed in by value, so callers can give errno or a code they chose
// themselves.
Error unreadable(const std::string& path, int error) {
  return Error::from_errno(error, "Unable to read artist image from " + path);
}

// At most `limit` + 1 bytes, so a file that grew since it was measured is
// still caught by the size check.
Result<std::string> read_bounded(int fd, const std::string& path, std::uint64_t limit) {
  std::string bytes;
  char buffer[64 * 1024];
  // Reading goes on at exactly the limit, because only one more read can tell a file that ends
  // there from one that is longer.
  while (bytes.size() <= limit) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    // A signal can interrupt a read before any data arrives; that is retried, not reported.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return fail(unreadable(path, errno));
    if (got == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  return bytes;
}

// Posts the change, then fetches the picture the server serves after it.
Result<std::optional<ArtistImage>> change_backend_picture(const AppSettings& settings, std::string_view key,
                                                          const RawArtistImagePayload& body) {
  const std::string origin = TRY(configured_backend_origin(settings));
  auto client = http::make_client(http::ClientKind::standard);
  if (!client) {
    // The message is built before the error is moved from on the next line; the other order would
    // read a moved-from error.
    std::string text = "Unable to create Tessan backend HTTP client: " + error_text(client.error());
    return fail(std::move(client.error()).context(std::move(text)));
  }
  const http::Credentials credentials = backend_credentials(settings);
  // The fetch below runs only if the post succeeded, so a refused change is reported as a failure
  // and not answered with the old picture.
  TRY(http::post_json_expect_empty(http::BackendTarget{*client, credentials, origin}, routes::artist_image, body));
  return backend_artist_image(settings, key);
}

}  // namespace

// The size is checked twice, first from the file status to refuse early, then from the bytes read,
// since the file can change in between.
Result<ArtistUpload> read_artist_upload(const std::string& path) {
  // Non-blocking, so that a pipe named by the path cannot hold the open up.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd) return fail(unreadable(path, errno));
  // The status is taken from the open descriptor, not the path, so it describes the same file that
  // is read later even if the path is replaced.
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return fail(unreadable(path, errno));
  // A directory can be opened for reading, so it gets this far and is reported as EISDIR; other
  // non-regular files, such as pipes, give EINVAL.
  if (!S_ISREG(info.st_mode)) return fail(unreadable(path, S_ISDIR(info.st_mode) ? EISDIR : EINVAL));
  if (info.st_size == 0) return fail(kEmptyFile);
  if (static_cast<std::uint64_t>(info.st_size) > kMaxArtistUploadBytes) return fail(kTooLarge);
  // A name without a known image type is refused before any content is read.
  if (!content_type_from_image_path(path)) return fail(kNotAPicture);

  std::string bytes = TRY(read_bounded(fd.get(), path, kMaxArtistUploadBytes));
  // Reached when the file was emptied after its size was taken.
  if (bytes.empty()) return fail(kEmptyFile);
  if (bytes.size() > kMaxArtistUploadBytes) return fail(kTooLarge);
  // The type the bytes show is the one sent: a name is only a claim.
  const std::optional<std::string_view> type = media::sniff_image_type(bytes);
  if (!type) return fail(kNotAPicture);
  return ArtistUpload{std::move(bytes), std::string(*type)};
}

Result<std::optional<ArtistImage>> upload_artist_image(const AppSettings& settings, std::string_view name,
                                                       const std::string& path) {
  // The value is dropped; the call is here so that an unusable server setting is reported before
  // the file is opened.
  TRY(configured_backend_origin(settings));
  ArtistUpload upload = TRY(read_artist_upload(path));
  return change_backend_picture(
      settings, name, artist_image_upload_payload(std::string(name), std::move(upload.content_type), upload.bytes));
}

Result<std::optional<ArtistImage>> restore_artist_image(const AppSettings& settings, std::string_view name) {
  // No file is involved, so the only checks are those of the shared step.
  return change_backend_picture(settings, name, artist_image_restore_payload(std::string(name)));
}

}  // namespace dusklane::server
