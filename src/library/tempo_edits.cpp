/*
 * Puts a tempo either in the store as an override or in the audio file's tag, as the edit mode
 * says. File mode goes in three steps that must keep their order: write the tag and read it back,
 * sync the rows from what was read, then clear the overrides. Each step runs only if the one
 * before it succeeded, so a failed sync leaves the overrides standing.
 */
#include "library/tempo_edits.hpp"

#include <algorithm>

#include "db/cover_cache.hpp"
#include "db/scans.hpp"
#include "db/track_state.hpp"
#include "media/tag_writer.hpp"
#include "media/to_track.hpp"

namespace dusklane::library {
namespace {

// Writes the tempo into a library track's file, updates its row from the
// file read back, and drops the override once the file shows the value.
Status write_bpm_to_file(const std::string& path, std::int64_t bpm, std::vector<Track>& reread,
                         std::vector<std::string>& showing) {
  media::FileTrack written = TRY(media::write_track_bpm(path, bpm));
  // The value compared is the one read back, not the one sent: if 128 was written and the file
  // shows 127, the path stays out of the list and its override survives.
  if (written.bpm == bpm) showing.push_back(path);
  reread.push_back(media::to_track(std::move(written)));
  return {};
}

}  // namespace

Status save_detected_bpms(const std::filesystem::path& db_path,
                          const std::vector<std::pair<std::string, std::int64_t>>& detected, MetadataEditMode mode) {
  if (detected.empty()) return {};
  if (mode == MetadataEditMode::tessan_only) {
    for (const auto& [path, bpm] : detected) {
      TRY(db::set_track_bpm_override(db_path, path, std::max<std::int64_t>(bpm, 1)));
    }
    return {};
  }
  std::vector<Track> reread;
  std::vector<std::string> showing;
  for (const auto& [path, bpm] : detected) {
    Status written = write_bpm_to_file(path, std::max<std::int64_t>(bpm, 1), reread, showing);
    if (!written) {
      // Copied out first, because the next statement moves the error away.
      const std::string failure = error_text(written.error());
      return fail(std::move(written.error()).context("Failed to write BPM for " + path + ": " + failure));
    }
  }
  TRY(db::sync_tracks_from_files(db_path, reread));
  for (const std::string& path : showing) TRY(db::set_track_bpm_override(db_path, path, std::nullopt));
  return {};
}

Status save_typed_bpm(const std::filesystem::path& db_path, const std::string& path, std::int64_t bpm,
                      MetadataEditMode mode) {
  if (mode == MetadataEditMode::tessan_only) return db::set_track_bpm_override(db_path, path, bpm);
  // Checked before the write, so a path the library does not hold never has its tags touched.
  if (!TRY(db::is_library_track(db_path, path))) return fail("Track not found");
  std::vector<Track> reread;
  std::vector<std::string> showing;
  TRY(write_bpm_to_file(path, bpm, reread, showing));
  TRY(db::sync_tracks_from_files(db_path, reread));
  if (!showing.empty()) TRY(db::set_track_bpm_override(db_path, path, std::nullopt));
  return {};
}

}  // namespace dusklane::library
