/*
 * Describes the collection records to the JSON layer as tuples of key and member pointer.
 * Candidates and items share one function for the members they inherit and join it to their own
 * with tuple_cat, which keeps the JSON flat instead of nesting the summary. The explicit
 * instantiations at the end supply the codecs declared extern in the header and must follow the
 * traits.
 */
#include "models/collection.hpp"

#include "json/record.hpp"

namespace dusklane::json {

template <>
struct RecordTraits<CollectionReleaseTrack> {
  using R = CollectionReleaseTrack;
  static constexpr std::string_view name = "CollectionReleaseTrack";
  static constexpr auto members = std::tuple{
      optional("position", &R::position),
      required("title", &R::title),
      optional("durationSeconds", &R::duration_seconds),
  };
};

namespace {

// The summary's members, in the order both a candidate and an item write them.
constexpr auto release_summary_members() {
  using S = CollectionReleaseSummary;
  // The pointers are to members of the base, which apply equally to objects of either derived
  // record. A key added here therefore appears in both candidates and items.
  return std::tuple{
      required("source", &S::source),
      required("sourceId", &S::source_id),
      optional("sourceUrl", &S::source_url),
      optional("title", &S::title),
      optional("artist", &S::artist),
      optional("year", &S::year),
      optional("country", &S::country),
      with_default("formats", &S::formats),
      with_default("catalogNumbers", &S::catalog_numbers),
      with_default("pressingIdentifiers", &S::pressing_identifiers),
      optional("trackCount", &S::track_count),
      optional("thumbUrl", &S::thumb_url),
  };
}

}  // namespace

template <>
struct RecordTraits<CollectionReleaseCandidate> {
  using R = CollectionReleaseCandidate;
  static constexpr std::string_view name = "CollectionReleaseCandidate";
  // The twelve summary members come first and the track list last, thirteen in all.
  static constexpr auto members = std::tuple_cat(release_summary_members(),
                                                 std::tuple{with_default("tracks", &R::tracks)});
};

template <>
struct RecordTraits<CollectionItem> {
  using R = CollectionItem;
  static constexpr std::string_view name = "CollectionItem";
  // Two members, then the twelve of the summary, then eight more give twenty-two. The inherited
  // title and the one inside "release" are separate values, at different levels of the JSON.
  static constexpr auto members = std::tuple_cat(std::tuple{required("id", &R::id), optional("barcode", &R::barcode)},
                                                 release_summary_members(),
                                                 std::tuple{
                                                     required("release", &R::release),
                                                     required("ownedFormat", &R::owned_format),
                                                     required("archiveStatus", &R::archive_status),
                                                     required("releaseStatus", &R::release_status),
                                                     optional("shelfLocation", &R::shelf_location),
                                                     optional("notes", &R::notes),
                                                     required("createdAt", &R::created_at),
                                                     required("updatedAt", &R::updated_at),
                                                 });
};

// Has no id or timestamps, and releaseStatus is optional here although a full item requires it, so
// a request may leave the status unstated.
template <>
struct RecordTraits<CollectionItemPayload> {
  using R = CollectionItemPayload;
  static constexpr std::string_view name = "CollectionItemPayload";
  static constexpr auto members = std::tuple{
      optional("barcode", &R::barcode),
      required("release", &R::release),
      required("ownedFormat", &R::owned_format),
      required("archiveStatus", &R::archive_status),
      optional("releaseStatus", &R::release_status),
      optional("shelfLocation", &R::shelf_location),
      optional("notes", &R::notes),
  };
};

template <>
struct RecordTraits<CollectionItemsResponse> {
  using R = CollectionItemsResponse;
  static constexpr std::string_view name = "CollectionItemsResponse";
  // UsizeCodec is named explicitly for the three paging numbers, overriding the codec their type
  // would select. Nothing ties total to the size of items: a page of 50 may report a total of 200.
  static constexpr auto members = std::tuple{
      with_default("items", &R::items),
      required<UsizeCodec>("total", &R::total),
      required<UsizeCodec>("limit", &R::limit),
      required<UsizeCodec>("offset", &R::offset),
  };
};

template <>
struct RecordTraits<CollectionBarcodeLookupResult> {
  using R = CollectionBarcodeLookupResult;
  static constexpr std::string_view name = "CollectionBarcodeLookupResult";
  // The entries run left to right, row by row, despite the column layout. selected and candidates
  // are independent members; nothing here checks that the selected release is also in the list.
  static constexpr auto members = std::tuple{
      required("barcode", &R::barcode),      required("lookupMode", &R::lookup_mode),    required("status", &R::status),
      optional("selected", &R::selected),    with_default("candidates", &R::candidates), required("cached", &R::cached),
      required("fetchedAt", &R::fetched_at), optional("message", &R::message),
  };
};

// CollectionReleaseSummary has no line here because it has no codec of its own; its members are
// only reached through the two records built on it.
template struct RecordCodec<CollectionReleaseTrack>;
template struct RecordCodec<CollectionReleaseCandidate>;
template struct RecordCodec<CollectionItem>;
template struct RecordCodec<CollectionItemPayload>;
template struct RecordCodec<CollectionItemsResponse>;
template struct RecordCodec<CollectionBarcodeLookupResult>;

}  // namespace dusklane::json
