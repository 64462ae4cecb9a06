/*
 * Ties each record of the library answers to its JSON keys, and reads a bootstrap body so that
 * unchanged tracks are reused. The RecordTraits tables pair keys with members and say which must
 * be present. The RecordCodec instantiations below them compile the code that the header's Codec
 * specializations inherit. read_desktop_bootstrap parses through those codecs with the newest
 * track texts on loan, puts the tracks in order, and only then hands the new texts to TrackReuse
 * for the next read.
 */
#include "server/library_records.hpp"

#include <memory>

#include "json/json.hpp"
#include "json/record.hpp"

namespace dusklane::json {

// Only the id must be present. or_key gives one member further spellings, so a sample rate may
// arrive as sampleRate, sample_rate or samplingRate, but not as two of them at once. duration and
// durationSeconds are separate entries, so one track may carry both.
template <>
struct RecordTraits<server::RawSubsonicTrack> {
  using R = server::RawSubsonicTrack;
  static constexpr std::string_view name = "RawSubsonicTrack";
  static constexpr auto members = std::tuple{
      required("id", &R::id),
      optional("title", &R::title),
      optional("artist", &R::artist),
      optional("album", &R::album),
      optional("albumArtist", &R::album_artist),
      optional("duration", &R::duration),
      optional("durationSeconds", &R::duration_seconds).or_key("duration_seconds"),
      optional("sampleRate", &R::sample_rate).or_key("sample_rate").or_key("samplingRate"),
      optional("bitDepth", &R::bit_depth).or_key("bit_depth").or_key("bitsPerSample"),
      optional("discNumber", &R::disc_number),
      optional("track", &R::track),
      optional("bpm", &R::bpm),
      optional("bpmOverridden", &R::bpm_overridden),
      optional("genre", &R::genre),
      optional("primaryGenre", &R::primary_genre),
      optional("sourceTags", &R::source_tags).or_key("source_tags"),
      optional("isVinylRip", &R::is_vinyl_rip),
      optional("year", &R::year),
      optional("suffix", &R::suffix),
  };
};

// name, title and album are three members and not or_key spellings of one, so an album may send
// all three and the choice between them is left to the record's user.
template <>
struct RecordTraits<server::RawSubsonicAlbum> {
  using R = server::RawSubsonicAlbum;
  static constexpr std::string_view name = "RawSubsonicAlbum";
  static constexpr auto members = std::tuple{
      required("id", &R::id),       optional("name", &R::name),     optional("title", &R::title),
      optional("album", &R::album), optional("artist", &R::artist),
  };
};

template <>
struct RecordTraits<server::RawSubsonicAlbumDetail> {
  static constexpr std::string_view name = "RawSubsonicAlbumDetail";
  // An album with no songs has to send an empty list; leaving the key out fails the answer.
  static constexpr auto members = std::tuple{required("song", &server::RawSubsonicAlbumDetail::song)};
};

template <>
struct RecordTraits<server::RawAlbumDetailPayload> {
  using R = server::RawAlbumDetailPayload;
  static constexpr std::string_view name = "RawAlbumDetailPayload";
  static constexpr auto members = std::tuple{required("album", &R::album), optional("info", &R::info)};
};

template <>
struct RecordTraits<server::RawSubsonicArtist> {
  using R = server::RawSubsonicArtist;
  static constexpr std::string_view name = "RawSubsonicArtist";
  static constexpr auto members = std::tuple{
      required("id", &R::id),
      required("name", &R::name),
      optional("artistImageUrl", &R::artist_image_url),
  };
};

template <>
struct RecordTraits<server::RawArtistDetailPayload> {
  using R = server::RawArtistDetailPayload;
  static constexpr std::string_view name = "RawArtistDetailPayload";
  static constexpr auto members = std::tuple{required("artist", &R::artist), optional("info", &R::info)};
};

template <>
struct RecordTraits<server::RawTrackGain> {
  static constexpr std::string_view name = "RawTrackGain";
  static constexpr auto members = std::tuple{required("gain_db", &server::RawTrackGain::gain_db)};
};

template <>
struct RecordTraits<server::RawBootstrapLibrary> {
  using R = server::RawBootstrapLibrary;
  // The one table whose name differs from its struct's.
  static constexpr std::string_view name = "LibraryData";
  // The counts go through UsizeCodec instead of the codec their member type would select.
  // read_desktop_bootstrap does not compare them with the length of the track list.
  static constexpr auto members = std::tuple{
      required("tracks", &R::tracks),
      required<UsizeCodec>("track_count", &R::track_count),
      required<UsizeCodec>("album_count", &R::album_count),
      required<UsizeCodec>("artist_count", &R::artist_count),
  };
};

template <>
struct RecordTraits<server::RawDesktopBootstrap> {
  using R = server::RawDesktopBootstrap;
  static constexpr std::string_view name = "RawDesktopBootstrap";
  static constexpr auto members = std::tuple{
      required("library", &R::library),
      with_default("source_tag_options", &R::source_tag_options, default_source_tag_options),
      required("playlists", &R::playlists),
      required("playback_session", &R::playback_session),
      optional("library_change", &R::library_change),
  };
};

// These match the header's extern template declarations. A record declared there without its line
// here leaves users of its codec with unresolved symbols at link time, and each line must follow
// its RecordTraits specialization.
template struct RecordCodec<server::RawSubsonicTrack>;
template struct RecordCodec<server::RawSubsonicAlbum>;
template struct RecordCodec<server::RawSubsonicAlbumDetail>;
template struct RecordCodec<server::RawAlbumDetailPayload>;
template struct RecordCodec<server::RawSubsonicArtist>;
template struct RecordCodec<server::RawArtistDetailPayload>;
template struct RecordCodec<server::RawTrackGain>;
template struct RecordCodec<server::RawBootstrapLibrary>;
template struct RecordCodec<server::RawDesktopBootstrap>;

}  // namespace dusklane::json

namespace dusklane::server {

Result<RawDesktopBootstrap> read_desktop_bootstrap(std::string_view body, TrackReuse& reuse) {
  // Holding the shared pointer keeps the old texts alive while the parse and the ordering use them
  // through a raw pointer.
  const std::shared_ptr<const TrackTexts> before = reuse.newest();
  auto after = std::make_shared<TrackTexts>();
  // The parse starts from this record and not an empty one because that is how the two pointers
  // reach Codec<RawBootstrapTracks>, which takes the reusing path only when `after` is set.
  RawDesktopBootstrap start;
  start.library.tracks.before = before.get();
  start.library.tracks.after = after.get();
  // A body that fails to read returns here, before keep, so `reuse` still holds the texts of the
  // last good read.
  RawDesktopBootstrap answer = TRY(json::from_json_text(body, std::move(start)));
  // The answer outlives this function's hold on both text sets, so the pointers are cleared before
  // they could dangle.
  answer.library.tracks.before = nullptr;
  answer.library.tracks.after = nullptr;
  // Has to precede keep: the move there may leave `after` empty.
  put_in_path_order(answer.library.tracks.list, before.get(), *after);
  reuse.keep(std::move(after));
  return answer;
}

}  // namespace dusklane::server
