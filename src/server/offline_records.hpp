#pragma once

// The JSON form of a downloaded copy as the page lists it.

#include "db/records.hpp"
#include "json/codec.hpp"

namespace dusklane::json {
template <>
struct Codec<db::OfflineDownloadEntry> : RecordCodec<db::OfflineDownloadEntry> {};
extern template struct RecordCodec<db::OfflineDownloadEntry>;
}  // namespace dusklane::json
