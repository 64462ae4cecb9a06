#pragma once

// Album genre and source-tag edits reach the server in the background: the
// page already has its answer from the cached library. Write-backs of one
// album run one after another in the order they were made (so the server
// ends with the last edit); different albums go side by side. After each
// accepted write the server's library is loaded again and cached, unless a
// load started later was stored first, so the cache ends with the newest.
//
// A write the server refuses (or that never reaches it) is printed on stderr
// and told to the page as a notice; the server's own library is then loaded
// and cached so the view returns to what the server holds.
// A write the server took whose reload or caching failed is still saved: it
// is printed on stderr and told to the page as saved, naming what failed.

#include <filesystem>
#include <functional>
#include <memory>

#include "models/settings.hpp"
#include "server/album_edits.hpp"
#include "server/backend_access.hpp"
#include "server/edit_target.hpp"

namespace dusklane::server {

struct AlbumWriteBack {
  std::filesystem::path db_path;
  AppSettings settings;  // as they were at the edit
  AlbumEdit edit;
  LoadCoordination loads;
  std::shared_ptr<const EditClients> clients;  // the program's own when none
};

// Queues the write-back and returns at once. `on_done`, when given, runs
// after it has ended, whatever its outcome (tests wait on it).
void schedule_album_write_back(AlbumWriteBack job, std::function<void()> on_done = {});

}  // namespace dusklane::server
