/*
 * Describes the artwork and information records to the JSON layer and instantiates their codecs.
 * Each one requires a source, while descriptions and their links may be absent.
 */
#include "models/info.hpp"

#include "json/record.hpp"

namespace dusklane::json {

template <>
struct RecordTraits<ArtistImage> {
  static constexpr std::string_view name = "ArtistImage";
  static constexpr auto members = std::tuple{
      required("url", &ArtistImage::url),
      required("source", &ArtistImage::source),
  };
};

template <>
struct RecordTraits<AlbumInfo> {
  static constexpr std::string_view name = "AlbumInfo";
  // Keys here are snake_case with no second spelling, so renaming one changes the format for
  // whoever exchanges it.
  static constexpr auto members = std::tuple{
      optional("description", &AlbumInfo::description),
      optional("source_url", &AlbumInfo::source_url),
      required("source", &AlbumInfo::source),
  };
};

template <>
struct RecordTraits<ArtistInfo> {
  static constexpr std::string_view name = "ArtistInfo";
  // gender is the enum, not free text, so its JSON values come from the names listed in
  // EnumTraits.
  static constexpr auto members = std::tuple{
      optional("description", &ArtistInfo::description),
      optional("source_url", &ArtistInfo::source_url),
      optional("gender", &ArtistInfo::gender),
      required("source", &ArtistInfo::source),
  };
};

template <>
struct RecordTraits<CoverArt> {
  static constexpr std::string_view name = "CoverArt";
  static constexpr auto members = std::tuple{
      required("data_url", &CoverArt::data_url),
      required("source", &CoverArt::source),
  };
};

// These must follow the traits above, which the codecs need when they are instantiated.
template struct RecordCodec<ArtistImage>;
template struct RecordCodec<AlbumInfo>;
template struct RecordCodec<ArtistInfo>;
template struct RecordCodec<CoverArt>;

}  // namespace dusklane::json
