#pragma once

// The local library's commands, as plain functions of the database path and
// their decoded arguments. Each answers its result or the error text the
// page receives. The command table wraps them with the shared state.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/bootstrap.hpp"
#include "models/enums.hpp"
#include "models/library.hpp"
#include "models/library_access.hpp"
#include "models/playlist.hpp"

namespace dusklane::library {


// --- Library roots -------------------------------------------------------------

TextResult<BootstrapPayload> scan_library(const std::filesystem::path& db_path, const std::string& folder);
TextResult<BootstrapPayload> remove_library_root(const std::filesystem::path& db_path, const std::string& folder);
TextResult<std::vector<std::string>> get_missing_library_roots(const std::filesystem::path& db_path);

// --- Maintenance -----------------------------------------------------------------

// Runs the maintenance job on the blocking pool and waits for it; the job reports its progress as "maintenance-log" events.
TextResult<BootstrapPayload> run_maintenance(const std::filesystem::path& db_path, const EventSink& events);
// The job itself, on the calling thread.
TextResult<BootstrapPayload> run_maintenance_job(const std::filesystem::path& db_path, const EventSink& events);

// --- Play records, ratings, favourites ---------------------------------------------

TextResult<void> record_play(const std::filesystem::path& db_path, const std::string& path);
TextResult<BootstrapPayload> set_track_rating(const std::filesystem::path& db_path, const std::string& path,
                                              std::optional<std::int64_t> rating);
TextResult<BootstrapPayload> set_track_favorite(const std::filesystem::path& db_path, const std::string& path,
                                                bool favorite);

// --- Playlists -----------------------------------------------------------------------

TextResult<BootstrapPayload> create_playlist(const std::filesystem::path& db_path, const std::string& name,
                                             const std::vector<std::string>& track_paths,
                                             const std::optional<SavedPlaylistRule>& rule);
TextResult<BootstrapPayload> rename_playlist(const std::filesystem::path& db_path, const std::string& playlist_id,
                                             const std::string& name);
TextResult<BootstrapPayload> delete_playlist(const std::filesystem::path& db_path, const std::string& playlist_id);
TextResult<BootstrapPayload> append_tracks_to_playlist(const std::filesystem::path& db_path,
                                                       const std::string& playlist_id,
                                                       const std::vector<std::string>& track_paths);
TextResult<BootstrapPayload> remove_playlist_track(const std::filesystem::path& db_path, const std::string& playlist_id,
                                                   std::uint64_t index);
TextResult<BootstrapPayload> move_playlist_track(const std::filesystem::path& db_path, const std::string& playlist_id,
                                                 std::uint64_t from_index, std::uint64_t to_index);
TextResult<BootstrapPayload> replace_playlist_tracks(const std::filesystem::path& db_path,
                                                     const std::string& playlist_id,
                                                     const std::vector<std::string>& track_paths);

// --- Album edits ---------------------------------------------------------------------

TextResult<BootstrapPayload> save_album_genre(const std::filesystem::path& db_path, const std::string& album,
                                              const std::optional<std::string>& album_artist,
                                              const std::vector<std::string>& track_paths,
                                              const std::optional<std::string>& genre, MetadataEditMode mode);
TextResult<BootstrapPayload> save_album_source_tags(const std::filesystem::path& db_path, const std::string& album,
                                                    const std::optional<std::string>& album_artist,
                                                    const std::vector<std::string>& track_paths,
                                                    const std::vector<std::string>& source_tags, MetadataEditMode mode);
TextResult<BootstrapPayload> set_album_primary_genre(const std::filesystem::path& db_path, const std::string& album,
                                                     const std::optional<std::string>& album_artist,
                                                     const std::optional<std::string>& primary_genre);

// Shows an album edit in an already loaded track list (tracks matched by path).
TextResult<void> apply_album_genre_to_bootstrap_tracks(TrackList& tracks, const std::vector<std::string>& track_paths,
                                                       const std::optional<std::string>& genre);
TextResult<void> apply_album_source_tags_to_bootstrap_tracks(TrackList& tracks,
                                                             const std::vector<std::string>& track_paths,
                                                             const std::vector<std::string>& source_tags);

// The background file writes of a "write_to_files" album edit. Each returns
// at once. A file that cannot be written keeps its old value and loses its
// override, so the library shows what the file holds; the first such failure
// is one line on standard error and the files are named to the user through
// the notice sink. `on_done`, when given, runs when the job has ended (for
// tests and callers that must wait).
void schedule_album_genre_file_write(std::filesystem::path db_path, std::string album,
                                     std::optional<std::string> album_artist, std::vector<std::string> track_paths,
                                     std::optional<std::string> genre, std::function<void()> on_done = {});
void schedule_album_source_tags_file_write(std::filesystem::path db_path, std::vector<std::string> track_paths,
                                           std::vector<std::string> source_tags, std::function<void()> on_done = {});

// Where a background album file job tells the user which files kept their
// old value (set once the window exists; until then nobody is told).
void set_album_file_job_notice_sink(std::function<void(const std::string&)> sink);

// Finishes the album file jobs that an earlier run of the program recorded
// but did not finish (it was killed mid-write, say): removes the temporary
// copies its writes left in their folders, writes the files and brings the
// store up to date. Run at start, before the library is first loaded; what
// the user must be told waits for take_album_file_job_notice().
void finish_interrupted_album_file_jobs(const std::filesystem::path& db_path);
std::optional<std::string> take_album_file_job_notice();

}  // namespace dusklane::library
