/*
 * Turns the steps of a download or removal run into JSON events for the page. Each public method
 * fills one progress record and passes it to send, which serialises it and calls the sink. The
 * reporter remembers only the last byte event it let through; the completed count comes from the
 * caller each time.
 */
#include "server/offline_progress.hpp"

#include "json/json.hpp"
#include "json/record.hpp"

namespace dusklane::json {

template <>
struct RecordTraits<server::OfflineDownloadProgress> {
  using R = server::OfflineDownloadProgress;
  static constexpr std::string_view name = "OfflineDownloadProgress";
  static constexpr auto members = std::tuple{
      required("operation", &R::operation),
      required("status", &R::status),
      required("total_tracks", &R::total_tracks),
      required("completed_tracks", &R::completed_tracks),
      optional("current_track_path", &R::current_track_path),
      optional("current_track_downloaded_bytes", &R::current_track_downloaded_bytes),
      optional("current_track_total_bytes", &R::current_track_total_bytes),
      optional("error_message", &R::error_message),
  };
};

// The header declares this instantiation extern, so linking needs it here, after the member list
// it uses.
template struct RecordCodec<server::OfflineDownloadProgress>;

}  // namespace dusklane::json

namespace dusklane::server {


void OfflineProgressReporter::track(std::uint64_t completed, const std::string& path) {
  send({operation_, OfflineDownloadStatus::running, total_, completed, path, std::nullopt, std::nullopt, std::nullopt});
}

void OfflineProgressReporter::track_bytes(std::uint64_t completed, const std::string& path, std::uint64_t downloaded,
                                          std::optional<std::uint64_t> expected) {
  send({operation_, OfflineDownloadStatus::running, total_, completed, path, downloaded, expected, std::nullopt});
}

void OfflineProgressReporter::throttled_bytes(std::uint64_t completed, const std::string& path,
                                              std::uint64_t downloaded, std::optional<std::uint64_t> expected) {
  const auto now = std::chrono::steady_clock::now();
  // Both conditions must hold to drop an event, so a change of track passes at once. Calls for one
  // path at 0, 40, 90 and 120 ms send the first and the last.
  if (path == throttled_path_ && now - last_bytes_sent_ < kByteInterval) return;
  throttled_path_ = path;
  // The time moves on only when an event goes out. Updating it for dropped calls too would silence
  // a steady stream of calls less than 100 ms apart.
  last_bytes_sent_ = now;
  track_bytes(completed, path, downloaded, expected);
}

void OfflineProgressReporter::failed_track(std::uint64_t completed, const std::string& path,
                                           std::string error_message) {
  // The status stays running, so only the error text sets this apart from an ordinary track event.
  send({operation_, OfflineDownloadStatus::running, total_, completed, path, std::nullopt, std::nullopt,
        std::move(error_message)});
}

void OfflineProgressReporter::failed(std::uint64_t completed, std::optional<std::string> path,
                                     std::string error_message) {
  send({operation_, OfflineDownloadStatus::error, total_, completed, std::move(path), std::nullopt, std::nullopt,
        std::move(error_message)});
}

void OfflineProgressReporter::finished() {
  // The total is sent as the completed count too, so the last event shows a full run.
  send({operation_, OfflineDownloadStatus::completed, total_, total_, std::nullopt, std::nullopt, std::nullopt,
        std::nullopt});
}

void OfflineProgressReporter::send(OfflineDownloadProgress progress) {
  // The sink is held by reference and must outlive the reporter.
  if (events_) events_(kOfflineProgressEvent, json::to_json(progress));
}

}  // namespace dusklane::server
