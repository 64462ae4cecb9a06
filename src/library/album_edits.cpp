// Album genre, source-tag and primary-genre edits: stored as overrides at
// once and, in "write_to_files" mode, written into the audio files by a
// background job afterwards. The job is recorded with the edit, so one that
// a killed program left unfinished is finished at the next start.

#include <dirent.h>

#include <cstdio>
#include <memory>
#include <mutex>
#include <set>
#include <unordered_set>

#include "db/album_file_jobs.hpp"
#include "db/scans.hpp"
#include "db/track_state.hpp"
#include "library/command_support.hpp"
#include "library/library_store.hpp"
#include "media/source_tags.hpp"
#include "media/tag_writer.hpp"
#include "media/to_track.hpp"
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
TextResult<void> change_listed_tracks(TrackList& tracks, const std::vector<std::string>& track_paths, Change change) {
  if (track_paths.empty()) return std::unexpected(std::string(kNoTracks));
  const std::unordered_set<std::string> listed(track_paths.begin(), track_paths.end());
  if (tracks.edit_matching([&](const Track& track) { return listed.contains(track.path); }, change) == 0) {
    return std::unexpected(std::string(kNoCachedTracks));
  }
  return {};
}

// Album file jobs run one at a time: each stores the rows it read back after
// writing, and a job that wrote earlier must not store its older reading over
// the rows of one that wrote later (e.g. a genre edit and a source-tag edit of
// the same album issued together).
std::mutex& album_file_jobs() {
  static std::mutex jobs;
  return jobs;
}

// The recorded jobs that this process runs or is about to run. A recorded
// job nobody claimed was left by an earlier run of the program.
struct ClaimedJobs {
  std::mutex mutex;
  std::set<std::int64_t> ids;
};

ClaimedJobs& claimed_jobs() {
  static ClaimedJobs claimed;
  return claimed;
}

// Where the user hears of files that kept their old value.
struct Notices {
  std::mutex mutex;
  std::function<void(const std::string&)> sink;  // jobs of this run
  std::optional<std::string> at_start;           // jobs an interrupted run left, until the page takes it
};

Notices& notices() {
  static Notices notices;
  return notices;
}

void send_notice(const std::string& message) {
  std::function<void(const std::string&)> sink;
  {
    std::lock_guard lock(notices().mutex);
    sink = notices().sink;
  }
  if (sink) sink(message);
}

bool is_genre_job(const db::AlbumFileJob& job) { return job.kind == db::AlbumFileJobKind::genre; }

Result<media::FileTrack> write_job_value(const db::AlbumFileJob& job, const std::string& path) {
  return is_genre_job(job) ? media::write_track_genre(path, job.genre)
                           : media::write_track_source_tags(path, job.source_tags);
}

bool shows_job_value(const db::AlbumFileJob& job, const media::FileTrack& file) {
  return is_genre_job(job) ? file.genre == job.genre : file.source_tags == job.source_tags;
}

// What a job leaves to tell: the files that kept their old value and why the
// first of them could not be written.
struct FilesKept {
  std::vector<std::string> paths;
  std::optional<Error> first_failure;
};

// "Unable to write the album genre into 2 files, which keep their old genre:
// /m/a.flac, /m/b.flac" (worded as a failure, so the page keeps it shown).
std::string files_kept_notice(const db::AlbumFileJob& job, const std::vector<std::string>& paths) {
  constexpr std::size_t kNamed = 5;
  const std::string what = is_genre_job(job) ? "genre" : "source tags";
  const bool one = paths.size() == 1;
  std::string text = "Unable to write the album " + what + " into " + std::to_string(paths.size()) +
                     (one ? " file, which keeps its old " : " files, which keep their old ") + what + ": ";
  for (std::size_t i = 0; i < paths.size() && i < kNamed; ++i) text += (i == 0 ? "" : ", ") + paths[i];
  if (paths.size() > kNamed) text += ", and " + std::to_string(paths.size() - kNamed) + " more";
  return text;
}

// Writes the job into each of its files and brings the store up to date: the
// rows of the written files take their tags; the override goes where the
// file now shows the value, and also where the file could not be written, so
// that what is shown is what the file holds. Then the job's record goes. A
// file that cannot be written does not stop the others.
Result<FilesKept> run_album_file_job(const std::filesystem::path& db_path, const db::AlbumFileJob& job) {
  FilesKept kept;
  std::vector<media::FileTrack> reread;
  std::vector<std::string> clear;
  for (const std::string& path : job.track_paths) {
    Result<media::FileTrack> written = write_job_value(job, path);
    if (!written) {
      if (!kept.first_failure) kept.first_failure = std::move(written.error());
      kept.paths.push_back(path);
      clear.push_back(path);
      continue;
    }
    if (shows_job_value(job, *written)) clear.push_back(path);
    reread.push_back(std::move(*written));
  }
  TRY(db::sync_tracks_from_files(db_path, media::to_tracks(std::move(reread))));
  TRY(is_genre_job(job) ? db::clear_album_genre_override_if_matching(db_path, clear, job.genre)
                        : db::clear_album_source_tags_override_if_matching(db_path, clear, job.source_tags));
  if (job.id != 0) TRY(db::remove_album_file_job(db_path, job.id));
  // Last, and after the record is gone: a blank album fails here every time.
  if (is_genre_job(job)) TRY(db::set_album_primary_genre(db_path, job.album, job.album_artist, std::nullopt));
  return kept;
}

// Runs the job in its turn; answers the notice for the user, if any, after
// printing its failure.
std::optional<std::string> run_in_turn(const std::filesystem::path& db_path, const db::AlbumFileJob& job) {
  std::unique_lock one_at_a_time(album_file_jobs());
  Result<FilesKept> ran = run_album_file_job(db_path, job);
  one_at_a_time.unlock();
  const char* prefix = is_genre_job(job) ? "Failed to write album genres in the background: "
                                         : "Failed to write album source tags in the background: ";
  if (!ran) {
    // The record stays: the next start tries again.
    std::fprintf(stderr, "%s%s\n", prefix, error_text(ran.error()).c_str());
    return std::nullopt;
  }
  if (ran->paths.empty()) return std::nullopt;
  std::fprintf(stderr, "%s%s\n", prefix, error_text(*ran->first_failure).c_str());
  return files_kept_notice(job, ran->paths);
}

void schedule_album_file_job(std::filesystem::path db_path, db::AlbumFileJob job, std::function<void()> on_done) {
  runtime::runtime().blocking().post(
      [db_path = std::move(db_path), job = std::move(job), on_done = std::move(on_done)](std::stop_token) {
        if (std::optional<std::string> notice = run_in_turn(db_path, job)) send_notice(*notice);
        if (on_done) on_done();
      });
}

// Stores the override edit with the job that writes it into the files,
// claimed by this process, and starts the job once the edit is shown.
template <class StoreEdit, class Show>
TextResult<BootstrapPayload> edit_with_file_job(const std::filesystem::path& db_path, db::AlbumFileJob job,
                                                StoreEdit store_edit, Show show) {
  {
    ClaimedJobs& claimed = claimed_jobs();
    std::lock_guard claim(claimed.mutex);
    TRY(as_text(store_edit(&job)));
    claimed.ids.insert(job.id);
  }
  auto payload = load_local_bootstrap(db_path);
  TextResult<void> shown = payload ? show(*payload) : TextResult<void>(std::unexpected(payload.error()));
  if (!shown) {
    // No job starts; the edit itself stays.
    (void)db::remove_album_file_job(db_path, job.id);
    return std::unexpected(shown.error());
  }
  schedule_album_file_job(db_path, std::move(job), {});
  return payload;
}

// Removes the temporary copies that killed writes left in the jobs' folders.
void remove_abandoned_copies(const std::vector<db::AlbumFileJob>& jobs) {
  std::set<std::string> folders;
  for (const db::AlbumFileJob& job : jobs) {
    for (const std::string& path : job.track_paths) {
      const std::size_t slash = path.rfind('/');
      if (slash != std::string::npos) folders.insert(path.substr(0, slash + 1));
    }
  }
  for (const std::string& folder : folders) {
    std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(folder.c_str()), &::closedir);
    if (!listing) continue;
    while (const dirent* entry = ::readdir(listing.get())) {
      media::remove_abandoned_write_copy(::dirfd(listing.get()), entry->d_name);
    }
  }
}

}  // namespace

TextResult<void> apply_album_genre_to_bootstrap_tracks(TrackList& tracks, const std::vector<std::string>& track_paths,
                                                       const std::optional<std::string>& genre) {
  const std::optional<std::string> value = trimmed_genre(genre);
  return change_listed_tracks(tracks, track_paths, [&](Track& track) {
    track.genre = value;
    track.primary_genre.reset();
  });
}

TextResult<void> apply_album_source_tags_to_bootstrap_tracks(TrackList& tracks,
                                                             const std::vector<std::string>& track_paths,
                                                             const std::vector<std::string>& source_tags) {
  if (track_paths.empty()) return std::unexpected(std::string(kNoTracks));
  bool vinyl = false;
  for (const std::string& tag : source_tags)
    vinyl = vinyl || media::normalize_metadata_source_tag_key(tag) == "vinyl-rip";
  return change_listed_tracks(tracks, track_paths, [&](Track& track) {
    track.source_tags = source_tags;
    track.is_vinyl_rip = vinyl;
  });
}

void schedule_album_genre_file_write(std::filesystem::path db_path, std::string album,
                                     std::optional<std::string> album_artist, std::vector<std::string> track_paths,
                                     std::optional<std::string> genre, std::function<void()> on_done) {
  db::AlbumFileJob job{.kind = db::AlbumFileJobKind::genre,
                       .album = std::move(album),
                       .album_artist = std::move(album_artist),
                       .genre = trimmed_genre(genre),
                       .track_paths = std::move(track_paths)};
  schedule_album_file_job(std::move(db_path), std::move(job), std::move(on_done));
}

void schedule_album_source_tags_file_write(std::filesystem::path db_path, std::vector<std::string> track_paths,
                                           std::vector<std::string> source_tags, std::function<void()> on_done) {
  db::AlbumFileJob job{.kind = db::AlbumFileJobKind::source_tags,
                       .source_tags = std::move(source_tags),
                       .track_paths = std::move(track_paths)};
  schedule_album_file_job(std::move(db_path), std::move(job), std::move(on_done));
}

void set_album_file_job_notice_sink(std::function<void(const std::string&)> sink) {
  std::lock_guard lock(notices().mutex);
  notices().sink = std::move(sink);
}

namespace {

std::optional<std::string> finish_jobs_left(const std::filesystem::path& db_path) {
  std::vector<db::AlbumFileJob> left;
  {
    ClaimedJobs& claimed = claimed_jobs();
    std::lock_guard claim(claimed.mutex);
    auto recorded = db::load_album_file_jobs(db_path);
    if (!recorded) {
      std::fprintf(stderr, "Failed to read the unfinished album file writes: %s\n",
                   error_text(recorded.error()).c_str());
      return std::nullopt;
    }
    for (db::AlbumFileJob& job : *recorded) {
      if (claimed.ids.insert(job.id).second) left.push_back(std::move(job));
    }
  }
  if (left.empty()) return std::nullopt;
  remove_abandoned_copies(left);
  std::optional<std::string> notice;
  for (const db::AlbumFileJob& job : left) {
    if (std::optional<std::string> kept = run_in_turn(db_path, job)) {
      notice = notice ? *notice + " " + *kept : *kept;
    }
  }
  return notice;
}

}  // namespace

void finish_interrupted_album_file_jobs(const std::filesystem::path& db_path) {
  std::optional<std::string> notice = finish_jobs_left(db_path);
  if (!notice) return;
  std::lock_guard lock(notices().mutex);
  notices().at_start = std::move(notice);
}

std::optional<std::string> take_album_file_job_notice() {
  std::lock_guard lock(notices().mutex);
  return std::exchange(notices().at_start, std::nullopt);
}

TextResult<BootstrapPayload> save_album_genre(const std::filesystem::path& db_path, const std::string& album,
                                              const std::optional<std::string>& album_artist,
                                              const std::vector<std::string>& track_paths,
                                              const std::optional<std::string>& genre, MetadataEditMode mode) {
  if (track_paths.empty()) return std::unexpected(std::string(kNoTracks));
  auto store_edit = [&](db::AlbumFileJob* job) {
    return db::set_album_genre_override(db_path, album, album_artist, track_paths, genre, job);
  };
  if (mode == MetadataEditMode::tessan_only) {
    TRY(as_text(store_edit(nullptr)));
    return load_local_bootstrap(db_path);
  }
  db::AlbumFileJob job{.kind = db::AlbumFileJobKind::genre,
                       .album = album,
                       .album_artist = album_artist,
                       .genre = trimmed_genre(genre),
                       .track_paths = track_paths};
  return edit_with_file_job(db_path, std::move(job), store_edit, [&](BootstrapPayload& payload) {
    return apply_album_genre_to_bootstrap_tracks(payload.library.tracks, track_paths, genre);
  });
}

TextResult<BootstrapPayload> save_album_source_tags(const std::filesystem::path& db_path, const std::string& album,
                                                    const std::optional<std::string>& album_artist,
                                                    const std::vector<std::string>& track_paths,
                                                    const std::vector<std::string>& source_tags,
                                                    MetadataEditMode mode) {
  const std::vector<std::string> keys = media::normalize_metadata_source_tag_keys(source_tags);
  if (track_paths.empty()) return std::unexpected(std::string(kNoTracks));
  auto store_edit = [&](db::AlbumFileJob* job) {
    return db::set_album_source_tags_override(db_path, track_paths, keys, job);
  };
  if (mode == MetadataEditMode::tessan_only) {
    TRY(as_text(store_edit(nullptr)));
    return load_local_bootstrap(db_path);
  }
  db::AlbumFileJob job{.kind = db::AlbumFileJobKind::source_tags,
                       .album = album,
                       .album_artist = album_artist,
                       .source_tags = keys,
                       .track_paths = track_paths};
  return edit_with_file_job(db_path, std::move(job), store_edit, [&](BootstrapPayload& payload) {
    return apply_album_source_tags_to_bootstrap_tracks(payload.library.tracks, track_paths, keys);
  });
}

TextResult<BootstrapPayload> set_album_primary_genre(const std::filesystem::path& db_path, const std::string& album,
                                                     const std::optional<std::string>& album_artist,
                                                     const std::optional<std::string>& primary_genre) {
  return edit_then_bootstrap(db_path, {.tracks = true},
                             [&] { return db::set_album_primary_genre(db_path, album, album_artist, primary_genre); });
}

}  // namespace dusklane::library
