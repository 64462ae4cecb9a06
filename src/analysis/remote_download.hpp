#pragma once

// The fallback for a server track ffmpeg cannot decode from a pipe (its
// container needs seeking): the audio is downloaded to a private temporary
// file, which is removed as soon as the track's analysis is done with it.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include "analysis/remote_fetch.hpp"

namespace dusklane::analysis {

inline constexpr std::uint64_t kRemoteDownloadLimitBytes = std::uint64_t{512} << 20;

// "Backend audio for {label} exceeds the 512 MiB temporary-download safety limit"
std::string remote_temp_download_limit_message(std::string_view label, std::uint64_t limit = kRemoteDownloadLimitBytes);

// Owns a downloaded file; removes it when dropped.
class TemporaryAudioFile {
 public:
  explicit TemporaryAudioFile(std::filesystem::path path) : path_(std::move(path)) {}
  TemporaryAudioFile(TemporaryAudioFile&& other) noexcept : path_(std::exchange(other.path_, {})) {}
  TemporaryAudioFile& operator=(TemporaryAudioFile&&) = delete;
  TemporaryAudioFile(const TemporaryAudioFile&) = delete;
  ~TemporaryAudioFile();

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Fetches `address` into "tessan-bpm-remote-{pid}-{nanos}-{n}.audio" in the
// system temporary folder (created exclusively, 0600). More than the limit,
// declared or received, fails; so do the stop flag and the deadline. Nothing
// is left behind on failure.
RemoteResult<TemporaryAudioFile> download_remote_audio(const RemoteHttpContext& context, std::string_view address,
                                                       std::string_view label, const std::atomic<bool>& stop,
                                                       Clock::time_point deadline,
                                                       std::uint64_t limit = kRemoteDownloadLimitBytes);

}  // namespace dusklane::analysis
