#include "models/track_list.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace dusklane {
namespace {

TrackList three_tracks() {
  return {Track{.id = "1", .path = "/m/b"}, Track{.id = "2", .path = "/m/a"}, Track{.id = "3", .path = "/m/b"}};
}

TEST(TrackList, ACopySharesItsRecordsUntilOneListChangesOne) {
  TrackList kept = three_tracks();
  const TrackList answered = kept;
  for (std::size_t i = 0; i < kept.size(); ++i) EXPECT_TRUE(kept.shares(i, answered));

  kept.edit(1).rating = 4;
  kept.replace(2, Track{.id = "3", .path = "/m/b", .play_count = 1});
  EXPECT_EQ(answered[1].rating, std::nullopt);
  EXPECT_EQ(answered[2].play_count, 0);
  EXPECT_EQ(kept[1].rating, 4);
  EXPECT_TRUE(kept.shares(0, answered));
  EXPECT_FALSE(kept.shares(1, answered));

  // A record this list owns alone is changed where it is.
  const Track* owned = &kept[1];
  kept.edit(1).is_favorite = true;
  EXPECT_EQ(&kept[1], owned);
}

TEST(TrackList, RecordsReadIntoOneBlockAreChangedOneByOne) {
  // As a store read holds them: every record shares the block it was read into.
  const auto block = std::make_shared<std::vector<Track>>(std::vector<Track>{
      Track{.id = "1", .path = "/m/a"}, Track{.id = "2", .path = "/m/b"}, Track{.id = "3", .path = "/m/c"}});
  std::vector<std::shared_ptr<Track>> records;
  for (Track& track : *block) records.emplace_back(block, &track);
  TrackList kept(std::move(records));
  const TrackList answered = kept;

  kept.edit(1).rating = 5;
  EXPECT_EQ(kept[1].rating, 5);
  EXPECT_EQ(answered[1].rating, std::nullopt);
  EXPECT_EQ((*block)[1].rating, std::nullopt);
  EXPECT_TRUE(kept.shares(0, answered));
  EXPECT_TRUE(kept.shares(2, answered));
  EXPECT_FALSE(kept.shares(1, answered));
}

TEST(TrackList, ComparesByWhatTheRecordsHold) {
  const TrackList list = three_tracks();
  EXPECT_EQ(list, three_tracks());
  TrackList other = list;
  other.edit(0).title = "x";
  EXPECT_NE(list, other);
  EXPECT_NE(list, TrackList({Track{.id = "1", .path = "/m/b"}}));
}

TEST(TrackList, SortsStablyWithoutCopyingTheRecords) {
  TrackList list = three_tracks();
  const Track* first = &list[0];
  list.stable_sort([](const Track& a, const Track& b) { return a.path < b.path; });
  std::vector<std::string> ids;
  for (const Track& track : list) ids.push_back(track.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"2", "1", "3"}));
  EXPECT_EQ(&list[1], first);
}

}  // namespace
}  // namespace dusklane
