#include "library/loaded_library.hpp"

#include <algorithm>
#include <utility>

#include "db/database.hpp"
#include "db/library.hpp"
#include "db/playlists_internal.hpp"
#include "db/settings.hpp"
#include "db/track_rows.hpp"

namespace dusklane::library {
namespace {

// A process has one store; tests open many, and keep only their last few.
constexpr std::size_t kStoresKept = 4;

}  // namespace

std::shared_ptr<LoadedLibrary> LoadedLibrary::of(const std::filesystem::path& db_path) {
  static std::mutex mutex;
  static std::vector<std::shared_ptr<LoadedLibrary>> recent;  // most recently asked for last
  std::lock_guard lock(mutex);
  auto found = std::ranges::find(recent, db_path, &LoadedLibrary::db_path_);
  std::shared_ptr<LoadedLibrary> library;
  if (found != recent.end()) {
    library = std::move(*found);
    recent.erase(found);
  } else {
    library = std::make_shared<LoadedLibrary>(db_path);
    if (recent.size() == kStoresKept) recent.erase(recent.begin());
  }
  recent.push_back(library);
  return library;
}

bool LoadedLibrary::kept_is_current() const {
  return kept_ && kept_->current && kept_->synced_at.in_process == db::library_row_changes().in_process;
}

Status LoadedLibrary::load() {
  kept_.reset();
  const db::LibraryRowChanges before = db::library_row_changes();
  Kept kept;
  auto loaded = TRY(db::load_library_with_playlists(db_path_));
  kept.library = std::move(loaded.library);
  kept.playlists = std::move(loaded.playlists);
  kept.synced_at = db::library_row_changes();
  // What another thread wrote meanwhile may or may not have been read: this
  // answer shows what was read, and the next one loads again.
  kept.current = kept.synced_at.by_others_since(before) == 0;
  kept_ = std::move(kept);
  return {};
}

Status LoadedLibrary::reread_track_state(const std::vector<std::string>& paths) {
  // Worked out by the first edit, not by the load that the first screen waits for.
  TrackList& tracks = kept_->library.tracks;
  if (kept_->position_of_path.empty()) kept_->position_of_path = PathPositions(tracks);
  auto connection = TRY(db::open_database(db_path_));
  for (const std::string& path : paths) {
    const auto position = kept_->position_of_path.find(tracks, path);
    auto track = TRY(db::read_track_at_path(connection, path));
    // An edit of a track the library does not list changes nothing it shows.
    if (!position && !track) continue;
    if (!position || !track) return fail("The library changed under the edit");
    // The track read by its path keeps the place the positions know it by.
    tracks.replace(*position, std::move(*track));
  }
  return {};
}

Status LoadedLibrary::reread_playlists() {
  kept_->playlists = TRY(db::load_playlists_over(db_path_, &kept_->library.tracks));
  return {};
}

Result<BootstrapPayload> LoadedLibrary::answer() const {
  BootstrapPayload payload;
  payload.settings = TRY(db::load_settings(db_path_));
  payload.library = kept_->library;
  payload.playlists = kept_->playlists;
  payload.playback_session = TRY(db::load_playback_session(db_path_));
  return payload;
}

Result<BootstrapPayload> LoadedLibrary::bootstrap() {
  std::lock_guard lock(mutex_);
  if (!kept_is_current()) TRY(load());
  return answer();
}

Result<bool> LoadedLibrary::apply_edit(const LibraryRowsWritten& written, const std::function<Status()>& edit) {
  const bool was_current = kept_is_current();
  const db::LibraryRowChanges before = db::library_row_changes();
  if (Status edited = edit(); !edited) {
    if (db::library_row_changes().in_process != before.in_process) kept_.reset();
    return std::unexpected(std::move(edited.error()));
  }
  const db::LibraryRowChanges after = db::library_row_changes();
  if (written.tracks || !was_current || after.by_others_since(before) != 0) return false;
  // A row that cannot be read back as expected is left to a full load, which
  // reports what is wrong with the store.
  if (!reread_track_state(written.track_state) || (written.playlists && !reread_playlists())) return false;
  // What another thread commits from here on is not in the rows read back.
  kept_->synced_at = after;
  return true;
}

Status LoadedLibrary::edit(const LibraryRowsWritten& written, const std::function<Status()>& edit) {
  std::lock_guard lock(mutex_);
  // Without an answer to give, the library is read again only when one is asked for.
  if (!TRY(apply_edit(written, edit))) kept_.reset();
  return {};
}

Result<BootstrapPayload> LoadedLibrary::after_edit(const LibraryRowsWritten& written,
                                                   const std::function<Status()>& edit) {
  std::lock_guard lock(mutex_);
  if (!TRY(apply_edit(written, edit))) TRY(load());
  return answer();
}

}  // namespace dusklane::library
