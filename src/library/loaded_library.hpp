#pragma once

// The local library kept in memory: loaded from the store once, then kept in
// step with it by the rows each edit wrote, so that an edit's answer costs
// what the edit changed instead of a read of the whole library. The store
// stays the truth: whenever anything else changed the library's tables (a
// scan, an analysis run, another thread's edit), the next answer loads it
// again.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "db/library_changes.hpp"
#include "library/path_positions.hpp"
#include "models/bootstrap.hpp"
#include "platform/error.hpp"

namespace dusklane::library {

// What an edit wrote among the tables the library is read from.
struct LibraryRowsWritten {
  // Tracks whose own state changed (rating, favourite, plays): nothing that
  // moves a track in the library order, changes a count or a playlist rule.
  std::vector<std::string> track_state;
  bool playlists = false;  // the playlist tables
  // Anything else of the tracks (tags, overrides, album genres, rows added
  // or removed): the library is read again.
  bool tracks = false;
};

class LoadedLibrary {
 public:
  explicit LoadedLibrary(std::filesystem::path db_path) : db_path_(std::move(db_path)) {}

  // The loaded library of the store at `db_path`, one per store in this
  // process.
  static std::shared_ptr<LoadedLibrary> of(const std::filesystem::path& db_path);

  const std::filesystem::path& db_path() const { return db_path_; }

  // The whole library answer: the kept tracks and playlists (loaded first
  // when there are none, or when they are no longer what the store holds)
  // with the settings and playback session read now.
  Result<BootstrapPayload> bootstrap();

  // Runs `edit`, which writes no more than `written`, and updates the kept
  // library by those rows alone.
  Status edit(const LibraryRowsWritten& written, const std::function<Status()>& edit);
  // The same, answered as bootstrap() does.
  Result<BootstrapPayload> after_edit(const LibraryRowsWritten& written, const std::function<Status()>& edit);

 private:
  struct Kept {
    LibraryData library;
    std::vector<SavedPlaylist> playlists;
    PathPositions position_of_path;   // empty until an edit needs it
    db::LibraryRowChanges synced_at;  // the changes it includes
    bool current = true;              // false: the store may have changed while it was read
  };

  // The private steps are called with the lock held.
  Status load();
  // Runs `edit` and updates the kept library by what it wrote; false when
  // that cannot be done (nothing current was kept, or something else wrote
  // the store meanwhile) and the library has to be read again.
  Result<bool> apply_edit(const LibraryRowsWritten& written, const std::function<Status()>& edit);
  // Whether nothing but this thread's own loads and edits changed the
  // library's tables since the kept library was read.
  bool kept_is_current() const;
  Status reread_track_state(const std::vector<std::string>& paths);
  Status reread_playlists();
  Result<BootstrapPayload> answer() const;

  const std::filesystem::path db_path_;
  std::mutex mutex_;  // one load or edit at a time
  std::optional<Kept> kept_;
};

}  // namespace dusklane::library
