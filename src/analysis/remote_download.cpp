/*
 * Streams one track's response body into a newly created temporary file and hands the caller an
 * owner that deletes it. The stop flag and deadline are checked before the request and again for
 * each piece, and the size limit is tested against the declared length and then the bytes
 * received. From the moment the file exists, its owner sits in a local variable, so each early
 * return also removes it.
 */
#include "analysis/remote_download.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <system_error>

#include "platform/unique_fd.hpp"

namespace dusklane::analysis {
namespace {

constexpr int kNameAttempts = 100;
// Shared by concurrent downloads, so two that read the same clock value still get different names.
std::atomic<std::uint64_t> temporary_name_counter{0};

struct OpenedTemporary {
  TemporaryAudioFile file;
  UniqueFd fd;
};

RemoteResult<OpenedTemporary> create_temporary_audio_file() {
  std::error_code ignored;
  const std::filesystem::path folder = std::filesystem::temp_directory_path(ignored);
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const long long nanos = since_epoch.count() < 0 ? 0 : std::chrono::nanoseconds(since_epoch).count();
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    const std::uint64_t n = temporary_name_counter.fetch_add(1);
    std::filesystem::path path = folder / ("tessan-bpm-remote-" + std::to_string(::getpid()) + "-" +
                                           std::to_string(nanos) + "-" + std::to_string(n) + ".audio");
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    // The owner is made only once O_EXCL has created the file, so a name that already existed is
    // not deleted by our destructor.
    if (fd) return OpenedTemporary{TemporaryAudioFile(std::move(path)), std::move(fd)};
    // Only a taken name is worth another attempt; other errors, such as a missing folder, would
    // repeat.
    if (errno != EEXIST) {
      return std::unexpected(RemoteTrackFailure(Error::os(errno, "Unable to create a temporary audio file")));
    }
  }
  return std::unexpected(RemoteTrackFailure("Unable to allocate a unique temporary audio file", false));
}

Status write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    // A write of zero bytes sets no errno and would loop forever, so it is reported as EIO.
    if (written <= 0) return fail(Error::os(written < 0 ? errno : EIO, "write"));
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

}  // namespace

TemporaryAudioFile::~TemporaryAudioFile() {
  // A moved-from owner has an empty path and must leave the file to its new owner.
  if (path_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove(path_, ignored);
}

std::string remote_temp_download_limit_message(std::string_view label, std::uint64_t limit) {
  // Whole MiB, rounded down: 536870912 >> 20 gives 512.
  return "Backend audio for " + std::string(label) + " exceeds the " + std::to_string(limit >> 20) +
         " MiB temporary-download safety limit";
}

RemoteResult<TemporaryAudioFile> download_remote_audio(const RemoteHttpContext& context, std::string_view address,
                                                       std::string_view label, const std::atomic<bool>& stop,
                                                       Clock::time_point deadline, std::uint64_t limit) {
  TRY(ensure_remote_analysis_active(stop, deadline, label));
  net::http::Response response = TRY(fetch_remote_audio(context, address, label, deadline));
  const RemoteTrackFailure too_large(remote_temp_download_limit_message(label, limit), false);
  if (const auto declared = response.content_length(); declared && *declared > limit) {
    return std::unexpected(too_large);
  }
  OpenedTemporary opened = TRY(create_temporary_audio_file());

  // The sink stops the transfer by failing; `why` says what the failure means.
  std::optional<RemoteTrackFailure> why;
  std::uint64_t total = 0;
  const Status received = std::move(response).read_body_to([&](std::string_view piece) -> Status {
    // Failures here carry the body's meaning, so a passed deadline fails this track without
    // stopping the run.
    if (auto active = ensure_remote_body_active(stop, deadline, label); !active) {
      why = std::move(active.error());
    } else if (piece.size() > limit - total) {
      why = too_large;
    } else if (Status written = write_all(opened.fd.get(), piece); !written) {
      why = RemoteTrackFailure(Error::os(written.error().os_error().value(),
                                         "Unable to write temporary backend audio for " + std::string(label)));
    } else {
      total += piece.size();
      return {};
    }
    return fail("stopped");
  });
  // Checked before the transfer's own status, which would merely say "stopped".
  if (why) return std::unexpected(std::move(*why));
  if (!received) {
    // A stalled body delivers no pieces, so the sink's check does not run; a transfer cut off by
    // the time-out is recognised here.
    TRY(ensure_remote_body_active(stop, deadline, label));
    // The server answered for this track and then broke off: this track fails.
    return std::unexpected(RemoteTrackFailure(
        "Unable to download backend audio for " + std::string(label) + ": " + error_text(received.error()), false));
  }
  // Closing can report a delayed write error, so it is checked. release() gives up the descriptor
  // first, so that it is not closed twice.
  if (::close(opened.fd.release()) != 0) {
    return std::unexpected(
        RemoteTrackFailure(Error::os(errno, "Unable to write temporary backend audio for " + std::string(label))));
  }
  return std::move(opened.file);
}

}  // namespace dusklane::analysis
