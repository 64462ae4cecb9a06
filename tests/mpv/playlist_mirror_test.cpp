// The controller's copy of the playlist's entry ids.

#include <gtest/gtest.h>

#include "json_values.hpp"
#include "mpv/playlist_mirror.hpp"

namespace dusklane::mpv {
namespace {

using Ids = std::vector<std::uint64_t>;

// Checks a list of playlist entry ids that is worked out from the player's load replies. A reply
// gives the first id and a count, and the ids run on from there: loaded(10, 3) stands for 10 11
// 12. Edits are then repeated on the list, and as soon as one cannot be followed exactly, ids()
// gives nothing instead of a list that may be wrong.
json::Value loaded(std::uint64_t first, std::uint64_t count) {
  return json::Value::Object{{"playlist_entry_id", integer(first)}, {"num_entries", integer(count)}};
}

TEST(PlaylistMirror, FollowsLoadsMovesAndRemovals) {
  PlaylistMirror mirror;
  EXPECT_EQ(mirror.ids(), Ids{});
  mirror.replace(loaded(10, 3));    // 10 11 12
  mirror.append(loaded(13, 1));     // 10 11 12 13
  mirror.insert(1, loaded(14, 2));  // 10 14 15 11 12 13
  EXPECT_EQ(mirror.ids(), (Ids{10, 14, 15, 11, 12, 13}));
  // The target is counted before the entry is taken out, so 15 lands at index 4, just before 13.
  // Moving up, as in move(4, 1), the target is the final index.
  mirror.move(2, 5);  // in front of index 5
  EXPECT_EQ(mirror.ids(), (Ids{10, 14, 11, 12, 15, 13}));
  mirror.move(4, 1);
  EXPECT_EQ(mirror.ids(), (Ids{10, 15, 14, 11, 12, 13}));
  mirror.move(4, 6);  // target = length: last
  EXPECT_EQ(mirror.ids(), (Ids{10, 15, 14, 11, 13, 12}));
  mirror.remove(0);
  mirror.insert(99, loaded(16, 1));
  EXPECT_EQ(mirror.ids(), (Ids{15, 14, 11, 13, 12, 16}));
  mirror.replace(parse_json(R"({"playlist_entry_id":20})"));  // a single loadfile
  EXPECT_EQ(mirror.ids(), (Ids{20}));
}

TEST(PlaylistMirror, AnythingUncertainForgetsTheCopy) {
  // The replies lack a usable first id, and the two indices lie outside a list of two entries.
  const std::vector<std::function<void(PlaylistMirror&)>> uncertain = {
      [](PlaylistMirror& m) { m.append(json::Value()); },
      [](PlaylistMirror& m) { m.append(parse_json(R"({"num_entries":2})")); },
      [](PlaylistMirror& m) { m.append(parse_json(R"({"playlist_entry_id":-1,"num_entries":1})")); },
      [](PlaylistMirror& m) { m.move(5, 0); },
      [](PlaylistMirror& m) { m.remove(5); },
  };
  for (const auto& change : uncertain) {
    PlaylistMirror mirror;
    mirror.replace(loaded(1, 2));
    change(mirror);
    EXPECT_FALSE(mirror.ids());
    mirror.append(loaded(3, 1));  // stays unknown until set again
    EXPECT_FALSE(mirror.ids());
  }
  PlaylistMirror mirror;
  // No entries means no first id is needed, so the list stays known and empty.
  mirror.append(parse_json(R"({"num_entries":0})"));  // an empty batch
  EXPECT_EQ(mirror.ids(), Ids{});
}

}  // namespace
}  // namespace dusklane::mpv
