// Album genre, source-tag and primary-genre edits: stored as overrides at
// once and, in "write_to_files" mode, written into the audio files by a
// background job afterwards.

#include <cstdio>
#include <mutex>
#include <unordered_set>

#include "db/scans.hpp"
#include "db/track_state.hpp"
#include "library/command_support.hpp"
#include "library/library_store.hpp"
#include "library/source_tags.hpp"
#include "library/tag_writer.hpp"
#include "platform/runtime.hpp"
#include "platform/text.hpp"

namespace dusklane::library {
namespace {

constexpr std::string_view kNoTracks = "No tracks were provided for this album edit";
constexpr std::string_view kNoCachedTracks = "No cached tracks were found for this album edit";

std::optional<std::string> trimmed_genre(const std::optional<std::string>& genre) {
  if (!genre || text::is_blank(*genre)) return std::nullopt;
  return std::string(text::trim(*genre));
}

// Sets `change` on every track whose path is listed; fails when none is.
template <class Change>
TextResult<void> change_listed_tracks(std::vector<Track>& tracks, const std::vector<std::string>& track_paths,
                                         Change change) {
  if (track_paths.empty()) return std::unexpected(std::string(kNoTracks));
  const std::unordered_set<std::string> listed(track_paths.begin(), track_paths.end());
  bool matched = false;
  for (Track& track : tracks) {
    if (!listed.contains(track.path)) continue;
    change(track);
    matched = true;
  }
  if (!matched) return std::unexpected(std::string(kNoCachedTracks));
  return {};
}

// Writes every file in order with `write`; the first failure ends the job.
template <class Write>
Result<std::vector<FileTrack>> write_files(const std::vector<std::string>& track_paths, Write write) {
  std::vector<FileTrack> reread;
  for (const std::string& path : track_paths) {
    Result<FileTrack> written = write(path);
    if (!written) return fail(std::move(written.error()));
    reread.push_back(std::move(*written));
  }
  return reread;
}

// The paths whose file, read again, shows the value that was written; only
// their overrides may go.
template <class Shows>
std::vector<std::string> paths_showing(const std::vector<std::string>& track_paths,
                                       const std::vector<FileTrack>& reread, Shows shows) {
  std::vector<std::string> paths;
  for (std::size_t i = 0; i < track_paths.size() && i < reread.size(); ++i) {
    if (shows(reread[i])) paths.push_back(track_paths[i]);
  }
  return paths;
}

// Album file jobs run one at a time: each stores the rows it read back after
// writing, and a job that wrote earlier must not store its older reading over
// the rows of one that wrote later (e.g. a genre edit and a source-tag edit of
// the same album issued together).
std::mutex& album_file_jobs() {
  static std::mutex jobs;
  return jobs;
}

void run_detached(std::function<Status()> job, std::string failure_prefix, std::function<void()> on_done) {
  runtime::runtime().blocking().post(
      [job = std::move(job), failure_prefix = std::move(failure_prefix), on_done = std::move(on_done)](std::stop_token) {
        std::unique_lock one_at_a_time(album_file_jobs());
        Status done = job();
        one_at_a_time.unlock();
        if (!done) {
          std::fprintf(stderr, "%s%s\n", failure_prefix.c_str(), error_text(done.error()).c_str());
        }
        if (on_done) on_done();
      });
}

}  // namespace

TextResult<void> apply_album_genre_to_bootstrap_tracks(std::vector<Track>& tracks,
                                                          const std::vector<std::string>& track_paths,
                                                          const std::optional<std::string>& genre) {
  const std::optional<std::string> value = trimmed_genre(genre);
  return change_listed_tracks(tracks, track_paths, [&](Track& track) {
    track.genre = value;
    track.primary_genre.reset();
  });
}

TextResult<void> apply_album_source_tags_to_bootstrap_tracks(std::vector<Track>& tracks,
                                                                const std::vector<std::string>& track_paths,
                                                                const std::vector<std::string>& source_tags) {
  if (track_paths.empty()) return std::unexpected(std::string(kNoTracks));
  bool vinyl = false;
  for (const std::string& tag : source_tags) vinyl = vinyl || normalize_metadata_source_tag_key(tag) == "vinyl-rip";
  return change_listed_tracks(tracks, track_paths, [&](Track& track) {
    track.source_tags = source_tags;
    track.is_vinyl_rip = vinyl;
  });
}

void schedule_album_genre_file_write(std::filesystem::path db_path, std::string album,
                                     std::optional<std::string> album_artist, std::vector<std::string> track_paths,
                                     std::optional<std::string> genre, std::function<void()> on_done) {
  auto job = [db_path = std::move(db_path), album = std::move(album), album_artist = std::move(album_artist),
              track_paths = std::move(track_paths), genre = trimmed_genre(genre)]() -> Status {
    Result<std::vector<FileTrack>> reread =
        write_files(track_paths, [&](const std::string& path) { return write_track_genre(path, genre); });
    if (!reread) return fail(std::move(reread.error()));
    if (Status synced = db::sync_tracks_from_files(db_path, to_tracks(*reread)); !synced) return synced;
    if (genre) {
      const auto written = paths_showing(track_paths, *reread, [&](const FileTrack& t) { return t.genre == genre; });
      if (Status cleared = db::clear_album_genre_override_if_matching(db_path, written, *genre); !cleared) {
        return cleared;
      }
    }
    return db::set_album_primary_genre(db_path, album, album_artist, std::nullopt);
  };
  run_detached(std::move(job), "Failed to write album genres in the background: ", std::move(on_done));
}

void schedule_album_source_tags_file_write(std::filesystem::path db_path, std::vector<std::string> track_paths,
                                           std::vector<std::string> source_tags, std::function<void()> on_done) {
  auto job = [db_path = std::move(db_path), track_paths = std::move(track_paths),
              source_tags = std::move(source_tags)]() -> Status {
    Result<std::vector<FileTrack>> reread = write_files(
        track_paths, [&](const std::string& path) { return write_track_source_tags(path, source_tags); });
    if (!reread) return fail(std::move(reread.error()));
    if (Status synced = db::sync_tracks_from_files(db_path, to_tracks(*reread)); !synced) return synced;
    const auto written =
        paths_showing(track_paths, *reread, [&](const FileTrack& t) { return t.source_tags == source_tags; });
    return db::clear_album_source_tags_override_if_matching(db_path, written, source_tags);
  };
  run_detached(std::move(job), "Failed to write album source tags in the background: ", std::move(on_done));
}

TextResult<BootstrapPayload> save_album_genre(const std::filesystem::path& db_path, const std::string& album,
                                                 const std::optional<std::string>& album_artist,
                                                 const std::vector<std::string>& track_paths,
                                                 const std::optional<std::string>& genre, MetadataEditMode mode) {
  if (track_paths.empty()) return std::unexpected(std::string(kNoTracks));
  TRY(as_text(db::set_album_genre_override(db_path, album, album_artist, track_paths, genre)));
  auto payload = load_local_bootstrap(db_path);
  if (!payload || mode == MetadataEditMode::tessan_only) return payload;
  TRY(apply_album_genre_to_bootstrap_tracks(payload->library.tracks, track_paths, genre));
  schedule_album_genre_file_write(db_path, album, album_artist, track_paths, genre);
  return payload;
}

TextResult<BootstrapPayload> save_album_source_tags(const std::filesystem::path& db_path,
                                                       const std::string& /*album*/,
                                                       const std::optional<std::string>& /*album_artist*/,
                                                       const std::vector<std::string>& track_paths,
                                                       const std::vector<std::string>& source_tags,
                                                       MetadataEditMode mode) {
  const std::vector<std::string> keys = normalize_metadata_source_tag_keys(source_tags);
  if (track_paths.empty()) return std::unexpected(std::string(kNoTracks));
  TRY(as_text(db::set_album_source_tags_override(db_path, track_paths, keys)));
  auto payload = load_local_bootstrap(db_path);
  if (!payload || mode == MetadataEditMode::tessan_only) return payload;
  TRY(apply_album_source_tags_to_bootstrap_tracks(payload->library.tracks, track_paths, keys));
  schedule_album_source_tags_file_write(db_path, track_paths, keys);
  return payload;
}

TextResult<BootstrapPayload> set_album_primary_genre(const std::filesystem::path& db_path,
                                                        const std::string& album,
                                                        const std::optional<std::string>& album_artist,
                                                        const std::optional<std::string>& primary_genre) {
  return edit_then_bootstrap(
      db_path, [&] { return db::set_album_primary_genre(db_path, album, album_artist, primary_genre); });
}

}  // namespace dusklane::library
