#pragma once

// The physical-collection records exchanged with the library server and the
// web UI (camelCase keys).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/codec.hpp"
#include "models/enums.hpp"

namespace dusklane {

struct CollectionReleaseTrack {
  std::optional<std::string> position;  // a label such as "A1", never sorted on
  std::string title;
  std::optional<std::uint64_t> duration_seconds;

  bool operator==(const CollectionReleaseTrack&) const = default;
};

// A release as identified, without its track list. An item carries one of
// its own beside the candidate in "release"; the two are never compared or
// copied into each other.
struct CollectionReleaseSummary {
  CollectionReleaseSource source = CollectionReleaseSource::discogs;
  std::string source_id;
  std::optional<std::string> source_url;
  std::optional<std::string> title;
  std::optional<std::string> artist;
  std::optional<std::int64_t> year;
  std::optional<std::string> country;
  std::vector<std::string> formats;
  std::vector<std::string> catalog_numbers;
  std::vector<std::string> pressing_identifiers;
  std::optional<std::uint64_t> track_count;
  std::optional<std::string> thumb_url;

  bool operator==(const CollectionReleaseSummary&) const = default;
};

struct CollectionReleaseCandidate : CollectionReleaseSummary {
  std::vector<CollectionReleaseTrack> tracks;

  bool operator==(const CollectionReleaseCandidate&) const = default;
};

// Written flat: "id" and "barcode", the summary's members, then the rest.
struct CollectionItem : CollectionReleaseSummary {
  std::string id;
  std::optional<std::string> barcode;
  CollectionReleaseCandidate release;
  CollectionOwnedFormat owned_format = CollectionOwnedFormat::vinyl;
  CollectionArchiveStatus archive_status = CollectionArchiveStatus::unknown;
  CollectionReleaseStatus release_status = CollectionReleaseStatus::unresolved;
  std::optional<std::string> shelf_location;
  std::optional<std::string> notes;
  std::string created_at;
  std::string updated_at;

  bool operator==(const CollectionItem&) const = default;
};

// The part of an item the user edits; also the body of create/update requests.
struct CollectionItemPayload {
  std::optional<std::string> barcode;
  CollectionReleaseCandidate release;
  CollectionOwnedFormat owned_format = CollectionOwnedFormat::vinyl;
  CollectionArchiveStatus archive_status = CollectionArchiveStatus::unknown;
  std::optional<CollectionReleaseStatus> release_status;
  std::optional<std::string> shelf_location;
  std::optional<std::string> notes;

  bool operator==(const CollectionItemPayload&) const = default;
};

struct CollectionItemsResponse {
  std::vector<CollectionItem> items;
  std::uint64_t total = 0;
  std::uint64_t limit = 0;
  std::uint64_t offset = 0;

  bool operator==(const CollectionItemsResponse&) const = default;
};

struct CollectionBarcodeLookupResult {
  std::string barcode;
  CollectionLookupMode lookup_mode = CollectionLookupMode::discogs_first;
  CollectionLookupStatus status = CollectionLookupStatus::not_found;
  std::optional<CollectionReleaseCandidate> selected;
  std::vector<CollectionReleaseCandidate> candidates;
  bool cached = false;
  std::string fetched_at;
  std::optional<std::string> message;

  bool operator==(const CollectionBarcodeLookupResult&) const = default;
};

}  // namespace dusklane

namespace dusklane::json {
template <>
struct Codec<CollectionReleaseTrack> : RecordCodec<CollectionReleaseTrack> {};
extern template struct RecordCodec<CollectionReleaseTrack>;
template <>
struct Codec<CollectionReleaseCandidate> : RecordCodec<CollectionReleaseCandidate> {};
extern template struct RecordCodec<CollectionReleaseCandidate>;
template <>
struct Codec<CollectionItem> : RecordCodec<CollectionItem> {};
extern template struct RecordCodec<CollectionItem>;
template <>
struct Codec<CollectionItemPayload> : RecordCodec<CollectionItemPayload> {};
extern template struct RecordCodec<CollectionItemPayload>;
template <>
struct Codec<CollectionItemsResponse> : RecordCodec<CollectionItemsResponse> {};
extern template struct RecordCodec<CollectionItemsResponse>;
template <>
struct Codec<CollectionBarcodeLookupResult> : RecordCodec<CollectionBarcodeLookupResult> {};
extern template struct RecordCodec<CollectionBarcodeLookupResult>;
}  // namespace dusklane::json
