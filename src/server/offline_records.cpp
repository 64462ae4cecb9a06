/*
 * Names the JSON keys of a downloaded copy's row and instantiates its codec once, as the header's
 * extern declaration requires.
 */
#include "server/offline_records.hpp"

#include "json/record.hpp"
#include "models/enums.hpp"

namespace dusklane::json {

template <>
struct RecordTraits<db::OfflineDownloadEntry> {
  using R = db::OfflineDownloadEntry;
  static constexpr std::string_view name = "OfflineDownloadEntry";
  // The title, artist and album are optional because a copy may be listed before its names have
  // been found.
  static constexpr auto members = std::tuple{
      required("track_path", &R::track_path),
      required("local_path", &R::local_path),
      optional("content_type", &R::content_type),
      required("quality", &R::quality),
      optional("file_size", &R::file_size),
      required("downloaded_at", &R::downloaded_at),
      optional("title", &R::title),
      optional("artist", &R::artist),
      optional("album", &R::album),
  };
};

template struct RecordCodec<db::OfflineDownloadEntry>;

}  // namespace dusklane::json
