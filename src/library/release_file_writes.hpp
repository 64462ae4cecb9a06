#pragma once

// An accepted release written into the album's own files, when the settings
// send edits to the files. Every file is checked before the first is
// touched, so a file that cannot be written stops the refresh with nothing
// changed. Each write goes through the library's safe tag writer (a copy
// beside the file, checked, then renamed over it), one file after another;
// a write that fails part-way stops the run, and its text names the files
// already changed and those left as they were.

#include <filesystem>
#include <optional>
#include <vector>

#include "db/records.hpp"
#include "media/track_reader.hpp"
#include "platform/error.hpp"

namespace dusklane::library {

struct ReleaseFileWrite {
  std::vector<media::FileTrack> written;  // read back, in override order
  std::optional<Error> failure;           // what stopped the run
};

// Title, artists, album, disc and track numbers and year of each override;
// an override without an artist, album artist or year leaves that item alone.
ReleaseFileWrite write_release_tags(const std::vector<db::TrackMetadataOverride>& overrides);

// Brings the store in line with the files written: their rows are re-read,
// and their overrides keep only what the files do not show (the MusicBrainz
// ids and the confidence always).
Status store_written_files(const std::filesystem::path& db_path,
                           const std::vector<db::TrackMetadataOverride>& overrides,
                           const std::vector<media::FileTrack>& written);

}  // namespace dusklane::library
