// Offline copies keep the names of their tracks, taken from the cached
// server library of their own server and user, so the copy list can name
// them in local-folder mode, where that library is not loaded.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "db/backend_cache.hpp"
#include "db/offline.hpp"
#include "json/json.hpp"
#include "server/commands.hpp"
#include "server/offline_commands.hpp"
#include "server/offline_records.hpp"
#include "server/offline_test_support.hpp"

namespace dusklane::server {
namespace {

struct Named {
  std::string reference;
  std::optional<std::string> title, artist, album;
  bool operator==(const Named&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Named& named) {
  return out << named.reference << "|" << named.title.value_or("-") << "|" << named.artist.value_or("-") << "|"
             << named.album.value_or("-");
}

class OfflineNamesTest : public testing::OfflineFixture {
 protected:
  // The server library as the page last loaded it, for `made_with`'s server and user.
  void cache(const std::vector<Named>& tracks, const AppSettings& made_with) {
    BootstrapPayload payload;
    payload.settings = made_with;
    for (const Named& named : tracks) {
      Track track;
      track.path = named.reference;
      track.title = named.title.value_or(named.reference);
      track.artist = named.artist;
      track.album = named.album;
      payload.library.tracks.push_back(std::move(track));
    }
    ASSERT_TRUE(db::save_backend_bootstrap_cache(store.db_path(), payload));
  }
  TextResult<std::vector<db::OfflineDownloadEntry>> download(const std::vector<std::string>& paths) {
    return run_offline_downloads(store.db_path(), settings, paths, log.sink(), {});
  }
  std::vector<Named> stored(const std::vector<std::string>& references) const {
    std::vector<Named> out;
    for (const std::string& reference : references) {
      const auto copy = row(reference);
      EXPECT_TRUE(copy) << reference;
      if (copy) out.push_back({reference, copy->title, copy->artist, copy->album});
    }
    return out;
  }

  testing::ProgressLog log;
};

TEST_F(OfflineNamesTest, ADownloadedCopyKeepsTheNamesTheCachedLibraryGivesItsTrack) {
  const Named night{ref(1, 0), "Night Drive", "The Band", "Late Hours"};
  const Named bare{ref(1, 1), "Untitled Sketch", std::nullopt, std::nullopt};
  cache({night, bare}, settings);
  const auto answer = download({ref(1, 0), ref(1, 1), ref(1, 2)});
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(stored({ref(1, 0), ref(1, 1), ref(1, 2)}),
            (std::vector<Named>{night, bare, {ref(1, 2), std::nullopt, std::nullopt, std::nullopt}}));

  // The page gets the names with the copies.
  for (const db::OfflineDownloadEntry& copy : *answer) {
    if (copy.track_path != night.reference) continue;
    const std::string text = json::to_json(copy);
    EXPECT_NE(text.find(R"("title":"Night Drive","artist":"The Band","album":"Late Hours")"), std::string::npos)
        << text;
  }
}

TEST_F(OfflineNamesTest, AnotherUsersCachedLibraryNamesNoCopy) {
  AppSettings someone_else = settings;
  someone_else.tessan_backend_username = "someone-else";
  cache({{ref(2, 0), "Not Yours", "Them", "Theirs"}}, someone_else);
  ASSERT_TRUE(download({ref(2, 0)}));
  EXPECT_EQ(stored({ref(2, 0)}), (std::vector<Named>{{ref(2, 0), std::nullopt, std::nullopt, std::nullopt}}));
}

// Copies made before copies kept names (or while the cache lacked their
// track) are named at the next listing, once, when the cache holds them.
TEST_F(OfflineNamesTest, TheCopyListNamesAndKeepsCopiesThatHadNoNames) {
  ASSERT_TRUE(download({ref(3, 0), ref(3, 1)}));
  const Named first{ref(3, 0), "First Light", "Early Riser", "Dawn"};
  cache({first}, settings);

  const auto listed = list_offline_downloads(store.db_path());
  ASSERT_TRUE(listed) << listed.error();
  std::vector<Named> answered;
  for (const db::OfflineDownloadEntry& copy : *listed) {
    answered.push_back({copy.track_path, copy.title, copy.artist, copy.album});
  }
  const Named unknown{ref(3, 1), std::nullopt, std::nullopt, std::nullopt};
  EXPECT_EQ(answered.size(), 2u);
  EXPECT_NE(std::find(answered.begin(), answered.end(), first), answered.end());
  EXPECT_NE(std::find(answered.begin(), answered.end(), unknown), answered.end());

  // Stored: a later cache without the track no longer matters.
  cache({}, settings);
  EXPECT_EQ(stored({ref(3, 0), ref(3, 1)}), (std::vector<Named>{first, unknown}));
  const auto again = list_offline_downloads(store.db_path());
  ASSERT_TRUE(again);
  for (const db::OfflineDownloadEntry& copy : *again) {
    if (copy.track_path == first.reference) {
      EXPECT_EQ(copy.title, first.title);
    }
  }
}

}  // namespace
}  // namespace dusklane::server
