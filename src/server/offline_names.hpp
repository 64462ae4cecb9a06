#pragma once

// Names for offline copies: the title, artist and album of each track as the
// cached server library holds them. A copy keeps these in its row, so the
// copy list can name its tracks where the server library is not loaded.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "db/records.hpp"
#include "models/settings.hpp"

namespace dusklane::server {

class CachedTrackNames {
 public:
  // The names of the cached library when it was loaded for `account`; none
  // when nothing is cached, the cache is another server's or user's, or it
  // cannot be read (the names only label copies, so that is no failure).
  static CachedTrackNames load(const std::filesystem::path& db_path, const BackendAccount& account);

  // Gives a copy without a title the names of its track; false when the
  // copy has a title already or the cache does not hold its track.
  bool name(db::OfflineDownloadEntry& copy) const;

 private:
  struct Names {
    std::string title;
    std::optional<std::string> artist;
    std::optional<std::string> album;
  };
  std::map<std::string, Names, std::less<>> by_reference_;
};

// Names the listed copies made before copies kept their names, from the
// cached library, and stores the names found, so the cache is read for them
// once; a failed store is tried again at the next listing.
void name_unnamed_copies(const std::filesystem::path& db_path, const BackendAccount& account,
                         std::vector<db::OfflineDownloadEntry>& copies);

}  // namespace dusklane::server
