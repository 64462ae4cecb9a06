/*
 * Writes release values into audio files and then brings the database in line with what those
 * files now show. write_release_tags checks access to the whole list first, then writes in list
 * order and stops at the first failure, so its result can hold both written files and a failure.
 * store_written_files takes that same list and the written files, and pairs them by index. The
 * overrides must therefore reach both calls in the same order.
 */
#include "library/release_file_writes.hpp"

#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "db/scans.hpp"
#include "db/track_state.hpp"
#include "media/tag_writer.hpp"
#include "media/to_track.hpp"

namespace dusklane::library {
namespace {

using media::ItemKey;
using media::TagAccess;

// Joins the paths of the half-open range from..to, so one index can split a list in two without
// overlap. An empty range gives "none", which keeps the failure text readable when the first file
// is the one that fails.
std::string joined_paths(const std::vector<db::TrackMetadataOverride>& overrides, std::size_t from, std::size_t to) {
  if (from >= to) return "none";
  std::string list;
  for (std::size_t i = from; i < to; ++i) {
    if (!list.empty()) list += ", ";
    list += overrides[i].track_path;
  }
  return list;
}

// An absent value returns before the remove, so the tag keeps what it had. A value that is present
// but empty still goes through both steps.
void replace_text(TagAccess& tag, ItemKey key, const std::optional<std::string>& value) {
  if (!value) return;
  tag.remove(key);
  tag.insert_text(key, {}, *value);
}

void replace_number(TagAccess& tag, ItemKey key, const std::optional<std::int64_t>& value) {
  if (!value) return;
  replace_text(tag, key, std::to_string(*value));
}

void apply_release(TagAccess& tag, const db::TrackMetadataOverride& values) {
  replace_text(tag, ItemKey::title, values.title);
  replace_text(tag, ItemKey::artist, values.artist);
  replace_text(tag, ItemKey::album, values.album);
  replace_text(tag, ItemKey::album_artist, values.album_artist);
  replace_number(tag, ItemKey::disc_number, values.disc_number);
  replace_number(tag, ItemKey::track_number, values.track_number);
  if (values.year) {
    // One year, where the format keeps it: its year item, else the date.
    tag.remove(ItemKey::year);
    // Both items go before either is written, so an old date cannot stay beside a new year. With
    // 1997, the text "1997" goes to the year item, or to the recording date if the first insert
    // returns false.
    tag.remove(ItemKey::recording_date);
    const std::string year = std::to_string(*values.year);
    if (!tag.insert_text(ItemKey::year, {}, year)) tag.insert_text(ItemKey::recording_date, {}, year);
  }
}

// The files that cannot be written, named together so the user can fix them
// all at once.
Status check_writable(const std::vector<db::TrackMetadataOverride>& overrides) {
  std::string refused;
  for (const db::TrackMetadataOverride& entry : overrides) {
    if (::access(entry.track_path.c_str(), W_OK) == 0) continue;
    // errno is saved at once, because the string work that follows may change it.
    const int error = errno;
    if (!refused.empty()) refused += ", ";
    refused += entry.track_path + " (" + std::generic_category().message(error) + ")";
  }
  if (refused.empty()) return {};
  return fail("Metadata refresh changed no file because these files cannot be written: " + refused);
}

// Keeps a wanted value only where the file shows something else. Wanted 1997 against 1997 in the
// file gives nothing, while 1997 against 1996 stays 1997. An absent wanted value stays absent
// whatever the file shows.
template <class T>
std::optional<T> unless_shown(const std::optional<T>& wanted, const std::optional<T>& shown) {
  return wanted == shown ? std::nullopt : wanted;
}

}  // namespace

ReleaseFileWrite write_release_tags(const std::vector<db::TrackMetadataOverride>& overrides) {
  ReleaseFileWrite run;
  if (Status writable = check_writable(overrides); !writable) {
    run.failure = std::move(writable.error());
    return run;
  }
  for (std::size_t i = 0; i < overrides.size(); ++i) {
    const db::TrackMetadataOverride& values = overrides[i];
    auto written = media::write_track_tags(values.track_path, [&](TagAccess& tag) { apply_release(tag, values); });
    if (!written) {
      // File i counts as not changed, because its write failed. If the third of five fails, i is
      // 2: places 0 and 1 are listed as changed and 2 to 4 as not changed. The text is built
      // before the error is moved from on the next statement.
      std::string stopped = "Metadata refresh stopped at " + values.track_path + ": " + error_text(written.error()) +
                            ". Changed: " + joined_paths(overrides, 0, i) +
                            ". Not changed: " + joined_paths(overrides, i, overrides.size()) + ".";
      run.failure = std::move(written.error()).context(std::move(stopped));
      return run;
    }
    run.written.push_back(std::move(*written));
  }
  return run;
}

Status store_written_files(const std::filesystem::path& db_path,
                           const std::vector<db::TrackMetadataOverride>& overrides,
                           const std::vector<media::FileTrack>& written) {
  if (written.empty()) return {};
  // The rows are synced before the overrides are reduced. If the sync fails, TRY returns here and
  // the overrides are not touched.
  TRY(db::sync_tracks_from_files(db_path, media::to_tracks(written)));
  std::vector<db::TrackMetadataOverride> remaining;
  // A run that stopped early wrote a prefix of the overrides, so index i means the same file in
  // both lists. With 12 overrides and 5 files written, the first 5 are handled and the other 7 are
  // left out.
  for (std::size_t i = 0; i < written.size() && i < overrides.size(); ++i) {
    const media::FileTrack& file = written[i];
    db::TrackMetadataOverride entry = overrides[i];
    entry.title = unless_shown(entry.title, std::optional<std::string>(file.title));
    entry.artist = unless_shown(entry.artist, file.artist);
    entry.album = unless_shown(entry.album, file.album);
    entry.album_artist = unless_shown(entry.album_artist, file.album_artist);
    entry.disc_number = unless_shown(entry.disc_number, file.disc_number);
    entry.track_number = unless_shown(entry.track_number, file.track_number);
    entry.year = unless_shown(entry.year, file.year);
    remaining.push_back(std::move(entry));
  }
  return db::replace_track_metadata_overrides(db_path, remaining);
}

}  // namespace dusklane::library
