#pragma once

// What the user did and decided about single tracks and albums: plays,
// ratings, favourites, tempo and genre overrides, album primary genres.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/album_file_jobs.hpp"
#include "db/records.hpp"
#include "models/enums.hpp"
#include "platform/error.hpp"

namespace dusklane::db {

// Counts one play; a path without a track row changes nothing.
Status record_play(const std::filesystem::path& db_path, std::string_view track_path);

// Sets (1 to 5) or clears the rating; fails with "Track not found" for a
// path without a track row.
Status set_track_rating(const std::filesystem::path& db_path, std::string_view track_path,
                        std::optional<std::int64_t> rating);

Status set_track_favorite(const std::filesystem::path& db_path, std::string_view track_path, bool favorite);

// Halves or doubles the tempo the user currently sees, or drops the override.
Status adjust_track_bpm(const std::filesystem::path& db_path, std::string_view track_path,
                        TrackBpmAdjustment adjustment);

// Sets the tempo override (at least 1), or clears it when `bpm` is none.
Status set_track_bpm_override(const std::filesystem::path& db_path, std::string_view track_path,
                              std::optional<std::int64_t> bpm);

// Chooses the album's primary genre, or drops the choice when the genre is
// absent or blank.
Status set_album_primary_genre(const std::filesystem::path& db_path, std::string_view album,
                               const std::optional<std::string>& album_artist,
                               const std::optional<std::string>& primary_genre);

// Sets (or clears) the genre override of the album's tracks and drops the
// album's primary-genre choice. A `file_job` is recorded in the same
// transaction (and gets its id), so the edit never stands without it.
Status set_album_genre_override(const std::filesystem::path& db_path, std::string_view album,
                                const std::optional<std::string>& album_artist,
                                const std::vector<std::string>& track_paths, const std::optional<std::string>& genre,
                                AlbumFileJob* file_job = nullptr);

// Sets the source-tag override of the given tracks, or clears it when `tags`
// is none; a `file_job` is recorded with it.
Status set_album_source_tags_override(const std::filesystem::path& db_path, const std::vector<std::string>& track_paths,
                                      const std::optional<std::vector<std::string>>& tags,
                                      AlbumFileJob* file_job = nullptr);

// Clears the genre override of those tracks whose override equals the
// trimmed `genre` (a blank or absent genre clears nothing).
Status clear_album_genre_override_if_matching(const std::filesystem::path& db_path,
                                              const std::vector<std::string>& track_paths,
                                              const std::optional<std::string>& genre);

// Clears the source-tag override of those tracks whose override equals `tags`.
Status clear_album_source_tags_override_if_matching(const std::filesystem::path& db_path,
                                                    const std::vector<std::string>& track_paths,
                                                    const std::vector<std::string>& tags);

// Writes the refresh's values for each track in one transaction: tags, ids
// and confidence replace the stored ones (absent ones too); tempo and genre
// are kept where the refresh has none; source tags and `source` are kept.
Status replace_track_metadata_overrides(const std::filesystem::path& db_path,
                                        const std::vector<TrackMetadataOverride>& overrides);

}  // namespace dusklane::db
