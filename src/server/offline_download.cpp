/*
 * Fetches one track from the server and turns it into a finished file plus the entry describing
 * it. The request is sent and its status checked before the folder is touched. The body then flows
 * chunk by chunk into a PartialFile, whose destructor deletes it on every early return. Only a
 * body matching the announced length is committed to the final name.
 */
#include "server/offline_download.hpp"

#include <algorithm>
#include <string>
#include <system_error>

#include "net/http/backend_clients.hpp"
#include "net/http/backend_requests.hpp"
#include "platform/text.hpp"
#include "platform/time_text.hpp"
#include "server/backend_url.hpp"
#include "server/content_types.hpp"
#include "server/credentials.hpp"
#include "server/offline_files.hpp"
#include "server/routes.hpp"

namespace dusklane::server {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kStreamRouteLabel = "/api/stream/:id";
constexpr const char* kReadFailure = "Unable to read downloaded track bytes from Tessan backend";

// The byte is compared unsigned, so 0xC3 reads as 195 and fails the upper bound of 0x7E. Empty
// text passes.
bool is_visible_ascii_or_tab(std::string_view value) {
  return std::all_of(value.begin(), value.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte == '\t' || (byte >= 0x20 && byte <= 0x7E);
  });
}

// With 1000 announced and 600 received the text ends in "sent 600". An excess says only "more",
// because reading stops at the first chunk too many and the real total stays unknown.
std::string length_mismatch(std::uint64_t received, std::uint64_t announced) {
  return "the server announced " + std::to_string(announced) + " bytes and sent " +
         (received > announced ? "more" : std::to_string(received));
}

}  // namespace

Result<db::OfflineDownloadEntry> download_backend_track(const AppSettings& settings, std::string_view reference,
                                                        const fs::path& folder, const DownloadProgress& progress) {
  std::string origin = TRY(configured_backend_origin(settings));
  while (origin.ends_with('/')) origin.pop_back();
  const std::string id = TRY(backend_track_id(reference));
  const net::http::Client client = TRY(net::http::make_client(net::http::ClientKind::download));
  const std::string route = TRY(stream_route(id, settings.download_quality));

  net::http::Request request{.url = origin + route};
  request.headers.push_back(TRY(net::http::backend_authorization(backend_credentials(settings))));
  net::http::Response sent = TRY(with_context(client.send(request), "Unable to download track data from " + origin));
  net::http::Response response = TRY(net::http::ensure_backend_success(std::move(sent), kStreamRouteLabel));

  std::optional<std::string> content_type;
  if (const auto type = response.header("Content-Type"); type && is_visible_ascii_or_tab(*type)) {
    // Copied out because reading the body consumes the response, while the entry needs the type
    // afterwards.
    content_type = std::string(*type);
  }
  const std::optional<std::uint64_t> announced = response.content_length();
  const std::string extension = extension_from_content_type(content_type).value_or("audio");

  std::error_code error;
  fs::create_directories(folder, error);
  if (error)
    return fail(Error::from_errno(error.value(), "Unable to create offline cache directory at " + folder.string()));
  const std::optional<BackendAccount> account = backend_account(settings);
  if (!account) return fail(kBackendUrlNotConfigured);
  // For id "7" and extension "mp3" the name is 16 hexadecimal digits, "-" and "7.mp3".
  const fs::path final_path = folder / (offline_account_prefix(*account) + offline_file_stem(id) + "." + extension);
  PartialFile file = TRY(PartialFile::create(final_path));
  progress(0, announced);

  // Holds the real cause when the callback stops the transfer; the status it returns merely ends
  // the reading.
  std::optional<Error> write_failure;
  Status read = std::move(response).read_body_to([&](std::string_view chunk) -> Status {
    // Tested before writing, so the excess never reaches the file: at 900 of 1000 bytes, a chunk
    // of 200 is refused whole.
    if (announced && file.size() + chunk.size() > *announced) {
      write_failure = Error(length_mismatch(file.size() + chunk.size(), *announced)).context(kReadFailure);
      return fail("more bytes than announced");
    }
    if (Status written = file.write(chunk); !written) {
      write_failure = std::move(written.error());
      return fail("write failed");
    }
    progress(file.size(), announced);
    return {};
  });
  // Comes before the check of `read`, which fails as well when the callback refuses a chunk and
  // would hide the cause.
  if (write_failure) return fail(std::move(*write_failure));
  if (!read) return fail(std::move(read.error()).context(kReadFailure));
  // Catches a body that ended early without a read error. Without an announced length there is
  // nothing to compare.
  if (announced && file.size() != *announced)
    return fail(Error(length_mismatch(file.size(), *announced)).context(kReadFailure));

  TRY(file.commit(final_path));
  return db::OfflineDownloadEntry{
      .track_path = std::string(reference),
      .local_path = text::from_utf8_lossy(final_path.string()),
      .content_type = std::move(content_type),
      .quality = settings.download_quality,
      .file_size = file.size(),
      .downloaded_at = time_text::now_utc_millis(),
  };
}

}  // namespace dusklane::server
