/*
 * Checks how TrackList shares records between copies. A copy starts out with the same records as
 * its source, and changing a place in one list separates that place alone. The tests keep a copy
 * aside, change the other list, then use shares() and record addresses to tell a shared record
 * from one that merely compares equal.
 */
#include "models/track_list.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace dusklane {
namespace {

// Tracks "1" and "3" have the same path, which gives the stable sort a tie whose order it must
// keep.
TrackList three_tracks() {
  return {Track{.id = "1", .path = "/m/b"}, Track{.id = "2", .path = "/m/a"}, Track{.id = "3", .path = "/m/b"}};
}

TEST(TrackList, ACopySharesItsRecordsUntilOneListChangesOne) {
  TrackList kept = three_tracks();
  const TrackList answered = kept;
  for (std::size_t i = 0; i < kept.size(); ++i) EXPECT_TRUE(kept.shares(i, answered));

  // The copy still holds this record, so edit() has to give kept its own before the rating is
  // written.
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
  // Each pointer aims at one element but shares ownership of the whole block, so the use count
  // covers the block and not the single record.
  for (Track& track : *block) records.emplace_back(block, &track);
  TrackList kept(std::move(records));
  const TrackList answered = kept;

  kept.edit(1).rating = 5;
  EXPECT_EQ(kept[1].rating, 5);
  EXPECT_EQ(answered[1].rating, std::nullopt);
  // The block itself must stay unchanged too, as the other list still reads from it.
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
  // Sorting by path puts "2" (/m/a) first and leaves "1" before "3", so record "1" moves to place
  // 1 at its old address.
  list.stable_sort([](const Track& a, const Track& b) { return a.path < b.path; });
  std::vector<std::string> ids;
  for (const Track& track : list) ids.push_back(track.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"2", "1", "3"}));
  EXPECT_EQ(&list[1], first);
}

TEST(TrackList, AListOfManyChunksChangesOnePlaceInOneCopyAlone) {
  // Enough places for several chunks and a part-filled last one.
  constexpr std::size_t kTracks = 2500;
  std::vector<Track> tracks(kTracks);
  for (std::size_t i = 0; i < kTracks; ++i)
    tracks[i] = Track{.id = std::to_string(i), .path = "/m/" + std::to_string(i)};
  TrackList kept(std::move(tracks));
  const TrackList answered = kept;
  // The added track goes into the part-filled last chunk of kept, and answered must still end at
  // 2500.
  kept.push_back(Track{.id = "last"});
  kept.replace(1024, Track{.id = "new"});
  kept.edit(2499).rating = 3;

  ASSERT_EQ(answered.size(), kTracks);
  ASSERT_EQ(kept.size(), kTracks + 1);
  EXPECT_EQ(kept.back().id, "last");
  EXPECT_EQ(kept[1024].id, "new");
  EXPECT_EQ(answered[1024].id, "1024");
  EXPECT_EQ(kept[2499].rating, 3);
  EXPECT_EQ(answered[2499].rating, std::nullopt);
  for (std::size_t i = 0; i < kTracks; ++i) EXPECT_EQ(kept.shares(i, answered), i != 1024 && i != 2499) << i;

  // Iterating crosses from chunk to chunk in order.
  std::size_t at = 0;
  for (const Track& track : answered) EXPECT_EQ(track.id, std::to_string(at++));
  EXPECT_EQ(at, kTracks);
  EXPECT_EQ((answered.end() - answered.begin()), static_cast<std::ptrdiff_t>(kTracks));
  EXPECT_EQ(answered.begin()[1500].id, "1500");

  // Reordering and sorting keep every record and leave the other copy as it was.
  TrackList reversed = answered;
  std::vector<std::uint32_t> order(kTracks);
  // Here order[0] is 2499 and order[2499] is 0, so the two ends change places.
  for (std::size_t i = 0; i < kTracks; ++i) order[i] = static_cast<std::uint32_t>(kTracks - 1 - i);
  reversed.reorder(order);
  EXPECT_EQ(reversed[0].id, "2499");
  EXPECT_EQ(reversed[kTracks - 1].id, "0");
  EXPECT_FALSE(reversed.shares(0, answered));
  // Ids are compared as numbers because text order would put "10" before "2".
  reversed.stable_sort([](const Track& a, const Track& b) { return std::stoi(a.id) < std::stoi(b.id); });
  EXPECT_EQ(reversed, answered);
  // Equality would also hold for copied records; shares() shows that the same records came through
  // both reorderings.
  for (std::size_t i = 0; i < kTracks; ++i) ASSERT_TRUE(reversed.shares(i, answered)) << i;
}

}  // namespace
}  // namespace dusklane
