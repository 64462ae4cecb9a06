#pragma once

// The "offline-download-progress" event: what a download or removal run
// tells the page as it goes. Byte counts of one track are sent at most about
// ten times a second, so a large album does not flood the page.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "json/codec.hpp"
#include "models/library_access.hpp"

namespace dusklane::server {

enum class OfflineDownloadOperation { download, remove };
enum class OfflineDownloadStatus { running, completed, error };

struct OfflineDownloadProgress {
  OfflineDownloadOperation operation = OfflineDownloadOperation::download;
  OfflineDownloadStatus status = OfflineDownloadStatus::running;
  std::uint64_t total_tracks = 0;
  std::uint64_t completed_tracks = 0;
  std::optional<std::string> current_track_path;
  std::optional<std::uint64_t> current_track_downloaded_bytes;
  std::optional<std::uint64_t> current_track_total_bytes;
  std::optional<std::string> error_message;
};

inline constexpr std::string_view kOfflineProgressEvent = "offline-download-progress";

// Sends one run's events; a run without a sink sends nothing.
class OfflineProgressReporter {
 public:
  static constexpr std::chrono::milliseconds kByteInterval{100};

  OfflineProgressReporter(const EventSink& events, OfflineDownloadOperation operation, std::uint64_t total_tracks)
      : events_(events), operation_(operation), total_(total_tracks) {}

  // A "running" event for the track, without byte counts.
  void track(std::uint64_t completed, const std::string& path);
  // A "running" event with byte counts (both present once the file is open).
  void track_bytes(std::uint64_t completed, const std::string& path, std::uint64_t downloaded,
                   std::optional<std::uint64_t> expected);
  // The same, dropped when one was sent for this track less than the interval
  // ago; the first one of each track always goes.
  void throttled_bytes(std::uint64_t completed, const std::string& path, std::uint64_t downloaded,
                       std::optional<std::uint64_t> expected);
  // A "running" event for a track that could not be downloaded: counted as
  // done, carrying its error text (the run goes on).
  void failed_track(std::uint64_t completed, const std::string& path, std::string error_message);
  // The "error" event that ends a run; no path once the run is past its tracks.
  void failed(std::uint64_t completed, std::optional<std::string> path, std::string error_message);
  void finished();

 private:
  void send(OfflineDownloadProgress progress);

  const EventSink& events_;
  OfflineDownloadOperation operation_;
  std::uint64_t total_;
  std::string throttled_path_;
  std::chrono::steady_clock::time_point last_bytes_sent_{};
};

}  // namespace dusklane::server

namespace dusklane::json {
using namespace std::string_view_literals;
template <>
struct EnumTraits<server::OfflineDownloadOperation> {
  static constexpr std::array names{"download"sv, "remove"sv};
};
template <>
struct EnumTraits<server::OfflineDownloadStatus> {
  static constexpr std::array names{"running"sv, "completed"sv, "error"sv};
};
template <>
struct Codec<server::OfflineDownloadProgress> : RecordCodec<server::OfflineDownloadProgress> {};
extern template struct RecordCodec<server::OfflineDownloadProgress>;
}  // namespace dusklane::json
